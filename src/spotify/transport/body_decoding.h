#pragma once

#include <string>
#include <string_view>

namespace tb {

// The charset parameter of a Content-Type value, lower-cased; empty when none.
std::string charsetOf(std::string_view contentType);

// A body as text, in the charset its Content-Type names, else UTF-8. ISO-8859-1, US-ASCII,
// Windows-1252 and UTF-16 are read here, any other charset by the system's converter (bytes it
// cannot read become U+FFFD); a charset the system does not know is read as UTF-8.
std::u16string decodeBody(std::string_view body, std::string_view contentType);

} // namespace tb
