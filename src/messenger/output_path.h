// The paths of the files for streaming software as people type them: "~/now.txt" on Linux,
// "%USERPROFILE%\now.txt" on Windows. A relative path is no path for them: the working folder
// of a program started from the desktop or at login is nobody's choice.
#pragma once

#include <optional>
#include <string>

namespace tb {

// The path to write: the home folder put in for "~" on Linux, the environment's variables on
// Windows; empty stays empty (off). Nothing for a path that is not a full one after that.
std::optional<std::u16string> expandOutputPath(const std::u16string& typed);

// The user's home folder, where a file dialog starts without a path of its own.
std::u16string userHomeFolder();

// `name` in the folder, with this system's separator.
std::u16string inFolder(const std::u16string& folder, const std::u16string& name);

} // namespace tb
