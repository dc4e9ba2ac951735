/*
 * Turns a file's bytes into UTF-16 text plus the encoding found, and turns text back into bytes
 * with the same mark in front.
 */
#include "localization/text_encoding.h"

#include "common/code_pages.h"
#include "common/utf.h"

namespace tb {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";

} // namespace

DecodedText decodeText(std::string_view bytes) {
    if (bytes.starts_with(kUtf16LeBom))
        return {fromUtf16Bytes(bytes.substr(kUtf16LeBom.size()), ByteOrder::LittleEndian),
                TextEncoding::Utf16LeBom};
    // EF BB BF is itself valid UTF-8, so this test must come before the validity test, or such a
    // file would be classed as plain Utf8.
    if (bytes.starts_with(kUtf8Bom))
        return {fromUtf8(bytes.substr(kUtf8Bom.size())), TextEncoding::Utf8Bom};
    if (isValidUtf8(bytes))
        return {fromUtf8(bytes), TextEncoding::Utf8};
    return {fromWindows1252(bytes), TextEncoding::Windows1252};
}

std::optional<std::string> encodeText(std::u16string_view text, TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf16LeBom:
        return std::string(kUtf16LeBom) + toUtf16LeBytes(text);
    case TextEncoding::Utf8Bom:
        return std::string(kUtf8Bom) + toUtf8(text);
    case TextEncoding::Utf8:
        return toUtf8(text);
    case TextEncoding::Windows1252:
        return toWindows1252(text);
    }
    // Reached only by a value outside the four enumerators.
    return std::nullopt;
}

} // namespace tb
