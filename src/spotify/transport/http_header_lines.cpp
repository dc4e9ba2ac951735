/*
 * Splits the head of an answer into name and value pairs, and checks request headers.
 * parseHeaderBlock cuts at each CRLF, drops the first line and passes the rest to addHeaderLine.
 * Lines must come in order, since a continuation extends the last entry.
 */
#include "spotify/transport/http_header_lines.h"

#include "spotify/transport/http_client.h"

namespace tb {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool breaksLine(std::string_view text) {
    // The length is given because a view made from the bare literal would end before its NUL.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

} // namespace

void addHeaderLine(HeaderFields& headers, std::string_view line) {
    if (line.empty())
        return;
    if (line.front() == ' ' || line.front() == '\t') {
        // A continuation with no header before it is dropped; back() needs a non-empty list.
        if (!headers.empty()) {
            headers.back().second += ' ';
            headers.back().second += trimmed(line);
        }
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        // Only the first colon splits: "Host: a:80" gives "Host" and "a:80".
        headers.emplace_back(std::string(line.substr(0, colon)),
                             std::string(trimmed(line.substr(colon + 1))));
    }
}

HeaderFields parseHeaderBlock(std::string_view head) {
    HeaderFields headers;
    bool statusLine = true;
    while (!head.empty()) {
        const auto end = head.find("\r\n");
        // With no CRLF left, end is npos and the line is all that remains.
        const std::string_view line = head.substr(0, end);
        head = end == std::string_view::npos ? std::string_view() : head.substr(end + 2);
        if (statusLine)
            statusLine = false;
        else
            addHeaderLine(headers, line);
    }
    return headers;
}

void requireSendableHeader(const std::string& name, const std::string& value) {
    if (name.empty() || breaksLine(name) || breaksLine(value) ||
        name.find(':') != std::string::npos) {
        throw TransportError("A request header is malformed: " +
                             (breaksLine(name) ? std::string("(unprintable)") : name));
    }
}

} // namespace tb
