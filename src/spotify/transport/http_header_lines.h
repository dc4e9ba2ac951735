// Header lines of HTTP as both HTTPS clients meet them: the answer's head, line by line or
// whole, and the caller's request headers before they go on the wire.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tb {

using HeaderFields = std::vector<std::pair<std::string, std::string>>;

// One line of an answer's head, without its line end: "Name: value" adds a header with the
// blanks around the value trimmed; a line that starts with a blank continues the header
// before it. A line without a colon adds nothing; the status line is the caller's to skip.
void addHeaderLine(HeaderFields& headers, std::string_view line);

// A whole head in one text: the status line, then one header a line, CRLF after each.
HeaderFields parseHeaderBlock(std::string_view head);

// Throws TransportError for a request header that cannot go on the wire as one line of its
// own: an empty name, a colon in the name, or a line break or NUL anywhere. The message never
// holds the value, nor a name that cannot be printed.
void requireSendableHeader(const std::string& name, const std::string& value);

} // namespace tb
