// Test data and checks shared by the JPEG decoder tests.
#pragma once

#include "spotify/web_api/jpeg_decoder.h"
#include "spotify/web_api/jpeg_stream.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tb {

using Bytes = std::vector<std::uint8_t>;

inline Bytes readJpegData(const std::string& name) {
    std::ifstream in(testDataPath("jpeg/" + name), std::ios::binary);
    Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_FALSE(bytes.empty()) << name;
    return bytes;
}

inline Bitmap decode(const Bytes& bytes) {
    return makePlatformJpegDecoder()->decode(bytes.data(), bytes.size());
}

// Passes when the decoder refuses the bytes with ImageError; the message is returned in *why.
inline ::testing::AssertionResult refused(const Bytes& bytes, std::string* why = nullptr) {
    try {
        const Bitmap bitmap = decode(bytes);
        return ::testing::AssertionFailure()
               << "decoded to " << bitmap.width << " x " << bitmap.height;
    } catch (const ImageError& e) {
        if (why != nullptr)
            *why = e.what();
        return ::testing::AssertionSuccess();
    }
}

// Offset of the first marker segment for which match(marker) holds, walking the segments after
// SOI; npos when there is none before the first scan's data.
template <class Match> std::size_t findSegment(const Bytes& jpeg, Match match) {
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const std::uint8_t marker = jpeg[at + 1];
        if (match(marker))
            return at;
        if (marker == 0xDA)
            break;
        at += 2 + (jpeg[at + 2] << 8 | jpeg[at + 3]);
    }
    return std::string::npos;
}

inline bool isStartOfFrame(std::uint8_t m) {
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

inline Bytes withDeclaredSize(Bytes jpeg, unsigned width, unsigned height) {
    const std::size_t sof = findSegment(jpeg, isStartOfFrame);
    EXPECT_NE(sof, std::string::npos);
    jpeg[sof + 5] = static_cast<std::uint8_t>(height >> 8);
    jpeg[sof + 6] = static_cast<std::uint8_t>(height);
    jpeg[sof + 7] = static_cast<std::uint8_t>(width >> 8);
    jpeg[sof + 8] = static_cast<std::uint8_t>(width);
    return jpeg;
}

} // namespace tb
