/*
 * Turns the raw bytes of an answer into UTF-16 text. decodeBody looks up the charset with
 * charsetOf, tries the encodings handled in process first, then the system's converter, and ends
 * at UTF-8 when neither applies. A leading byte order mark is dropped on the UTF-16 and UTF-8
 * paths.
 */
#include "spotify/transport/body_decoding.h"

#include "common/ascii_case.h"
#include "common/charsets.h"
#include "common/code_pages.h"
#include "common/utf.h"

#include <algorithm>

namespace tb {

namespace {

std::u16string utf16(std::string_view body, ByteOrder order) {
    std::u16string out = fromUtf16Bytes(body, order);
    if (!out.empty() && out.front() == 0xFEFF)
        out.erase(0, 1);
    return out;
}

} // namespace

std::string charsetOf(std::string_view contentType) {
    const std::string lowered = asciiLowered(contentType);
    const auto at = lowered.find("charset=");
    if (at == std::string::npos)
        return {};
    // 8 is the length of "charset=". From `text/html; Charset="UTF-8"; x=1` the steps below leave
    // utf-8.
    std::string value = lowered.substr(at + 8);
    value = value.substr(0, value.find(';'));
    value.erase(
        std::remove_if(value.begin(), value.end(),
                       [](char c) { return c == '"' || c == '\'' || c == ' ' || c == '\t'; }),
        value.end());
    return value;
}

std::u16string decodeBody(std::string_view body, std::string_view contentType) {
    const std::string charset = charsetOf(contentType);
    if (charset == "iso-8859-1" || charset == "latin1" || charset == "iso8859-1" ||
        charset == "us-ascii" || charset == "ascii")
        return fromLatin1(body);
    if (charset == "windows-1252" || charset == "cp1252")
        return fromWindows1252(body);
    if (charset == "utf-16le")
        return utf16(body, ByteOrder::LittleEndian);
    if (charset == "utf-16be")
        return utf16(body, ByteOrder::BigEndian);
    // Without a stated order the first byte decides: FF FE 41 00 is read as little-endian and
    // gives "A" once utf16() has removed the mark. Anything not starting with FF counts as
    // big-endian.
    if (charset == "utf-16")
        return utf16(body, body.size() >= 2 && static_cast<unsigned char>(body[0]) == 0xFF
                               ? ByteOrder::LittleEndian
                               : ByteOrder::BigEndian);
    if (!charset.empty() && charset != "utf-8" && charset != "utf8") {
        if (auto text = decodeCharset(charset, body))
            return std::move(*text);
    }
    if (body.size() >= 3 && body.substr(0, 3) == "\xEF\xBB\xBF")
        body.remove_prefix(3);
    return fromUtf8(body);
}

} // namespace tb
