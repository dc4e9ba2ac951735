/*
 * Converts between UTF-8, UTF-16 and raw UTF-16 bytes. The two main conversions decode one code
 * point at a time, put U+FFFD in place of what is malformed, and pass the result to writeUtf16 or
 * writeUtf8, which write through a bare pointer and return its new position. Those writers check
 * neither room nor value, so the callers size the storage and rule out bad code points first.
 * invalidUtf8At decodes by itself, since it has to report a position instead of repairing the
 * text.
 */
#include "common/utf.h"

namespace tb {

// Every Web API answer goes through both conversions on each poll (the body to text, the text
// to the JSON reader), so they write into storage sized for the longest result and cut it to
// length, instead of growing a string one character at a time.

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Above U+FFFF the code point is split into two surrogates of ten bits each: U+1F3B5 less 0x10000
// is 0xF3B5, whose upper bits 0x3C give D83C and lower bits 0x3B5 give DFB5.
char16_t* writeUtf16(char16_t* out, char32_t cp) {
    if (cp < 0x10000) {
        *out++ = static_cast<char16_t>(cp);
    } else {
        cp -= 0x10000;
        *out++ = static_cast<char16_t>(0xD800 + (cp >> 10));
        *out++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
    return out;
}

// The lead byte tells the length and each later byte carries six bits: U+20AC becomes E2 82 AC.
// The code point must be at most U+10FFFF and no surrogate, which toUtf8 sees to.
char* writeUtf8(char* out, char32_t cp) {
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

} // namespace

std::u16string fromUtf8(std::string_view in) {
    // Each step reads at least as many bytes as it writes code units, so the byte count bounds
    // the result; it is cut to length at the end.
    std::u16string out(in.size(), u'\0');
    char16_t* o = out.data();
    size_t i = 0;
    while (i < in.size()) {
        const auto b0 = static_cast<unsigned char>(in[i]);
        if (b0 < 0x80) {
            *o++ = b0;
            ++i;
            continue;
        }
        int extra = 0;
        char32_t cp = 0;
        // The smallest code point that needs this many bytes. Anything below it was written in an
        // overlong form: C0 80 decodes to 0, less than 0x80, and is refused.
        char32_t min = 0;
        if ((b0 & 0xE0) == 0xC0) {
            extra = 1, cp = b0 & 0x1F, min = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            extra = 2, cp = b0 & 0x0F, min = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            extra = 3, cp = b0 & 0x07, min = 0x10000;
        } else {
            *o++ = kReplacement;
            ++i;
            continue;
        }
        // Counts the bytes taken so far, the lead byte included. The loop stops early at the end
        // of the input or at a byte that does not continue the sequence, and that byte is left
        // unread.
        size_t j = 1;
        for (; j <= static_cast<size_t>(extra) && i + j < in.size(); ++j) {
            const auto b = static_cast<unsigned char>(in[i + j]);
            if ((b & 0xC0) != 0x80)
                break;
            cp = (cp << 6) | (b & 0x3F);
        }
        if (j != static_cast<size_t>(extra) + 1 || cp < min || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            *o++ = kReplacement;
            // Skips only the bytes that belonged to the broken sequence: E2 82 41 gives one
            // U+FFFD, and 41 is then read as the letter A. As j is at least 1, the loop always
            // moves on.
            i += j;
            continue;
        }
        o = writeUtf16(o, cp);
        i += j;
    }
    out.resize(static_cast<size_t>(o - out.data()));
    return out;
}

std::string toUtf8(std::u16string_view in) {
    // At most three bytes per code unit (a pair of surrogates takes four for two); the result
    // is cut to length at the end.
    std::string out(in.size() * 3, '\0');
    char* o = out.data();
    const size_t n = in.size();
    for (size_t i = 0; i < n; ++i) {
        char32_t cp = in[i];
        if (cp < 0x80) {
            *o++ = static_cast<char>(cp);
            continue;
        }
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            // Only a high surrogate followed directly by a low one makes a pair. A low one that
            // comes first, or a high one at the end of the text, becomes U+FFFD.
            if (cp <= 0xDBFF && i + 1 < n && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
                // The low half is used up here; without this step it would be met again as an
                // unpaired surrogate.
                ++i;
            } else {
                cp = kReplacement;
            }
        }
        o = writeUtf8(o, cp);
    }
    out.resize(static_cast<size_t>(o - out.data()));
    return out;
}

std::u16string fromAscii(std::string_view ascii) {
    // Widens each char by itself and decodes nothing, which is right only for values up to 0x7F.
    return std::u16string(ascii.begin(), ascii.end());
}

std::size_t invalidUtf8At(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        std::size_t extra;
        char32_t cp;
        if (b0 < 0x80) {
            ++i;
            continue;
        } else if (b0 >= 0xC2 && b0 <= 0xDF) {
            extra = 1, cp = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            extra = 2, cp = b0 & 0x0F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            extra = 3, cp = b0 & 0x07;
        } else {
            // No sequence starts with a continuation byte, with C0 or C1 (overlong forms only) or
            // with F5 to FF (beyond U+10FFFF).
            return i;
        }
        // The last byte of the sequence would be at i + extra, so this also guards the reads in
        // the loop below.
        if (i + extra >= bytes.size())
            return i;
        for (std::size_t j = 1; j <= extra; ++j) {
            const auto b = static_cast<unsigned char>(bytes[i + j]);
            if ((b & 0xC0) != 0x80)
                return i;
            cp = (cp << 6) | (b & 0x3F);
        }
        // Two-byte overlong forms are already ruled out by the lead byte; the minimum catches the
        // longer ones, such as E0 80 80.
        const char32_t min = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return i;
        i += extra + 1;
    }
    return std::string_view::npos;
}

std::u16string fromUtf16Bytes(std::string_view bytes, ByteOrder order) {
    std::u16string out;
    out.reserve(bytes.size() / 2);
    // The test on i + 1 leaves out an odd last byte, which has no partner. The bytes 41 00 are
    // U+0041 in little-endian order and U+4100 in big-endian order.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        out.push_back(static_cast<char16_t>(order == ByteOrder::BigEndian ? (first << 8) | second
                                                                          : (second << 8) | first));
    }
    return out;
}

std::string toUtf16LeBytes(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (char16_t c : text) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

} // namespace tb
