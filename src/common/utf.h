// Conversions between the UTF-16 texts the window works in and the UTF-8 of files,
// terminals and the network.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tb {

// Invalid UTF-8 sequences become U+FFFD; nothing is dropped silently.
std::u16string fromUtf8(std::string_view utf8);

// Unpaired surrogates become U+FFFD.
std::string toUtf8(std::u16string_view utf16);

// For ASCII literals in code: u"..." is already UTF-16, this is for std::string sources.
std::u16string fromAscii(std::string_view ascii);

// Where the first sequence that is not well-formed UTF-8 starts (overlong forms, encoded
// surrogates and sequences cut short included); npos when there is none.
std::size_t invalidUtf8At(std::string_view bytes);
inline bool isValidUtf8(std::string_view bytes) {
    return invalidUtf8At(bytes) == std::string_view::npos;
}

// UTF-16 as bytes in either order, code unit by code unit: a byte-order mark is kept as text,
// and a last odd byte is dropped.
enum class ByteOrder { LittleEndian, BigEndian };
std::u16string fromUtf16Bytes(std::string_view bytes, ByteOrder order);
std::string toUtf16LeBytes(std::u16string_view text);

} // namespace tb
