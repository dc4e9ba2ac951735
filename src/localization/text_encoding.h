// The encodings an INI file comes in, recognised from its bytes, and the way back, so a
// rewritten file keeps the encoding it had.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tb {

enum class TextEncoding {
    Utf16LeBom,  // begins with FF FE
    Utf8Bom,     // begins with EF BB BF
    Utf8,        // no byte-order mark, valid UTF-8 (pure ASCII included)
    Windows1252, // no byte-order mark and not valid UTF-8
};

struct DecodedText {
    std::u16string text;
    TextEncoding encoding;
};

DecodedText decodeText(std::string_view bytes);

// The bytes of text in that encoding, with its byte-order mark. Empty when a character
// has no place in Windows-1252.
std::optional<std::string> encodeText(std::u16string_view text, TextEncoding encoding);

} // namespace tb
