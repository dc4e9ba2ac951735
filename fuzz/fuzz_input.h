// How the answer targets read their input: a small header, then the answer's body, so the real
// bodies serve as seeds with a header in front (fuzz/make_seeds.py writes them).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tb::fuzz {

// Bytes 0-1: the status, little-endian, any value. Byte 2: the Content-Type, an index into
// kContentTypes (the charsets the body decoding reads itself, two that go to the system's
// converter, one that nothing knows, and none at all).
// The rest: the body.
struct HttpAnswerInput {
    int status = 0;
    std::string contentType;
    std::string_view rest;
};

inline constexpr std::array<const char*, 11> kContentTypes = {
    "application/json; charset=utf-8",
    "application/json",
    "application/json; charset=UTF-16",
    "text/plain; charset=ISO-8859-1",
    "text/html; charset=windows-1252",
    "application/json; charset=\"us-ascii\"",
    "application/json; charset=koi8-r",
    "text/plain;charset=utf-16le",
    "",
    "application/json; charset=Shift_JIS",
    "application/json; charset=x-made-up",
};

inline HttpAnswerInput readHttpAnswerInput(const std::uint8_t* data, std::size_t size) {
    HttpAnswerInput in;
    if (size < 3)
        return in;
    in.status = data[0] | data[1] << 8;
    in.contentType = kContentTypes[data[2] % kContentTypes.size()];
    in.rest = {reinterpret_cast<const char*>(data) + 3, size - 3};
    return in;
}

// Input bytes as UTF-16 code units, little-endian; any odd last byte is dropped. Every unit
// may come, unpaired surrogates and NULs included.
inline std::u16string utf16Units(std::string_view bytes) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                              static_cast<unsigned char>(bytes[i + 1]) << 8));
    return units;
}

} // namespace tb::fuzz
