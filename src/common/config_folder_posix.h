// The XDG rule for the configuration folder, with its inputs given, so it can be checked for
// every combination without changing the process's environment.
#pragma once

#include <functional>
#include <string>

namespace tb {

// xdgConfigHome and home as getenv gives them (null when unset). A relative or empty
// XDG_CONFIG_HOME is ignored, as the XDG Base Directory rules ask; accountHome is asked only
// when HOME is unset or empty.
std::string configFolderFor(const char* xdgConfigHome, const char* home,
                            const std::function<std::string()>& accountHome);

// The current user's home folder in the password database; empty when it has none.
std::string accountHomeFolder();

} // namespace tb
