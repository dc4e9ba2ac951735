// Conversions between the UTF-16 texts the window works in and the UTF-8 of files,
// terminals and the network.
#pragma once

#include <string>
#include <string_view>

namespace tb {

// Invalid UTF-8 sequences become U+FFFD; nothing is dropped silently.
std::u16string fromUtf8(std::string_view utf8);

// Unpaired surrogates become U+FFFD.
std::string toUtf8(std::u16string_view utf16);

// For ASCII literals in code: u"..." is already UTF-16, this is for std::string sources.
std::u16string fromAscii(std::string_view ascii);

} // namespace tb
