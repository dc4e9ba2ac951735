/*
 * Turns the raw bytes of a response body into UTF-16 text, guided by the charset named in its
 * content type. The charset is reduced to a bare lower-case name, which selects a single-byte,
 * UTF-16 or UTF-8 decoder. A missing or unrecognised charset is treated as UTF-8.
 */
#include "spotify/body_decoding.h"

#include "shell/utf.h"

#include <algorithm>
#include <cctype>

namespace tb {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // bytes from 0x80 up would be where char is signed.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Windows-1252 differs from ISO-8859-1 only in 0x80-0x9F.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Each byte becomes one code unit. Byte 0x80 gives 0x20AC with cp1252 set and 0x0080 without it.
std::u16string singleByte(std::string_view body, bool cp1252) {
    std::u16string out;
    out.reserve(body.size());
    for (unsigned char c : body)
        out.push_back(cp1252 && c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : c);
    return out;
}

std::u16string utf16(std::string_view body, bool bigEndian) {
    std::u16string out;
    // Stops before an unpaired last byte, so five bytes give two units. The bytes 0x41 0x00 make
    // 0x0041 in little-endian order.
    for (std::size_t i = 0; i + 1 < body.size(); i += 2) {
        const auto a = static_cast<unsigned char>(body[i]);
        const auto b = static_cast<unsigned char>(body[i + 1]);
        out.push_back(static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a));
    }
    if (!out.empty() && out.front() == 0xFEFF)
        out.erase(0, 1);
    return out;
}

} // namespace

// Gives an empty string when no charset is named; 'text/html; Charset="UTF-8"; x=1' gives utf-8.
std::string charsetOf(std::string_view contentType) {
    const std::string lowered = lower(contentType);
    const auto at = lowered.find("charset=");
    if (at == std::string::npos)
        return {};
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
        return singleByte(body, false);
    if (charset == "windows-1252" || charset == "cp1252")
        return singleByte(body, true);
    if (charset == "utf-16le")
        return utf16(body, false);
    if (charset == "utf-16be")
        return utf16(body, true);
    // A first byte of 0xFF is taken as the start of a little-endian byte order mark; anything
    // else, including a body without a mark, is read as big-endian.
    if (charset == "utf-16")
        return utf16(body, !(body.size() >= 2 && static_cast<unsigned char>(body[0]) == 0xFF));
    if (body.size() >= 3 && body.substr(0, 3) == "\xEF\xBB\xBF")
        body.remove_prefix(3);
    return fromUtf8(body);
}

} // namespace tb
