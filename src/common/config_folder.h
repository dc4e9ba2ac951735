// Where the program keeps the user's files: one rule for every file it reads or writes there.
#pragma once

#include <string>
#include <string_view>

namespace tb {

// The user's configuration folder, without a trailing separator. On POSIX systems
// XDG_CONFIG_HOME when it is an absolute path, else .config in the home folder (HOME, or the
// password database's entry when HOME is unset or empty); on Windows the roaming application
// data folder.
std::string userConfigFolder();

// The program's own folder in it, and a file there (settings.reg, client.ini).
std::string programConfigFolder();
std::string programConfigFile(std::string_view name);

} // namespace tb
