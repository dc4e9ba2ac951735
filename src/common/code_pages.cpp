/*
 * Converts between single bytes and UTF-16, one unit per byte. Both Windows-1252 directions share
 * one table for 0x80-0x9F, so decoding and then encoding gives the same bytes back; outside that
 * range byte and character have the same number.
 */
#include "common/code_pages.h"

#include <algorithm>
#include <iterator>

namespace tb {

namespace {

constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

std::u16string fromLatin1(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    // Going through unsigned char keeps 0xE9 at U+00E9; a signed char would be widened to U+FFE9.
    for (const char c : bytes)
        out.push_back(static_cast<unsigned char>(c));
    return out;
}

std::u16string fromWindows1252(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out.push_back(b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : char16_t{b});
    }
    return out;
}

std::optional<std::string> toWindows1252(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char16_t c : text) {
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        // The position gives the byte: U+201C is entry 19, so 0x80 + 19 = 0x93. U+0080 and
        // surrogates are not in the table and end the whole conversion.
        const auto* found = std::find(std::begin(kWindows1252High), std::end(kWindows1252High), c);
        if (found == std::end(kWindows1252High))
            return std::nullopt;
        out.push_back(static_cast<char>(0x80 + (found - std::begin(kWindows1252High))));
    }
    return out;
}

} // namespace tb
