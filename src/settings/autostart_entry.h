// The XDG autostart entry that stands for the Run value on desktops that follow the
// freedesktop.org rules: a desktop entry whose Exec line starts the program by its full path.
#pragma once

#include <string>
#include <string_view>

namespace tb {

// The Exec argument for a path: always quoted, with the escapes the desktop entry rules ask for
// inside quotes, then those of a string value, and % doubled.
std::string quoteExecArgument(std::string_view path);

// The whole entry for the program at that path (UTF-8).
std::string autostartEntry(std::string_view executable);

// The program an entry's Exec line starts (its first argument, unescaped); empty when the entry
// has no Exec line.
std::string autostartProgram(std::string_view entry);

// The program a Run value starts: the text between its enclosing double quotes, or inside its
// leading pair of them when arguments follow, or else the whole text.
std::u16string runValueProgram(std::u16string_view runValue);

} // namespace tb
