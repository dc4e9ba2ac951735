// The single-byte code pages that texts reach the program in: ISO-8859-1 (and its subset
// US-ASCII), and Windows-1252, the ANSI code page of western Windows systems.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tb {

// Each byte is the character of the same number.
std::u16string fromLatin1(std::string_view bytes);

// Windows-1252 differs from ISO-8859-1 only in 0x80-0x9F. The five bytes it leaves unassigned
// there stand for the C1 controls of the same value, as Windows converts them, so every byte
// comes back unchanged.
std::u16string fromWindows1252(std::string_view bytes);

// Nothing when a character has no place in Windows-1252.
std::optional<std::string> toWindows1252(std::u16string_view text);

} // namespace tb
