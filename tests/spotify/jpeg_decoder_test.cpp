#include "spotify/jpeg_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

namespace tb {
namespace {

struct Rgb {
    int r, g, b;
};

// Lossy compression moves colours a little, so channels are compared within a tolerance.
::testing::AssertionResult pixelNear(const Bitmap& bitmap, int x, int y, Rgb want, int tolerance) {
    const std::uint8_t* p = &bitmap.rgba[(static_cast<std::size_t>(y) * bitmap.width + x) * 4];
    if (std::abs(p[0] - want.r) <= tolerance && std::abs(p[1] - want.g) <= tolerance &&
        std::abs(p[2] - want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel (" << x << ", " << y << ") is " << int{p[0]} << "," << int{p[1]} << ","
           << int{p[2]} << ", want " << want.r << "," << want.g << "," << want.b;
}

bool allOpaque(const Bitmap& bitmap) {
    for (std::size_t i = 3; i < bitmap.rgba.size(); i += 4)
        if (bitmap.rgba[i] != 255)
            return false;
    return true;
}

const char* const kGoodFiles[] = {"baseline.jpg", "progressive.jpg", "gray.jpg", "cmyk.jpg",
                                  "ycck.jpg"};

// The colour pictures are 32 x 32 with quadrants red, green (top) and blue, grey 64 (bottom), so
// a swapped channel, a flipped row order or a mirrored row all show; in CMYK the grey is black
// ink alone.
TEST(JpegDecoder, DecodesColourPicturesToRgbaTopRowFirst) {
    for (const char* file : {"baseline.jpg", "progressive.jpg", "cmyk.jpg", "ycck.jpg"}) {
        SCOPED_TRACE(file);
        const Bitmap bitmap = decode(readJpegData(file));
        ASSERT_EQ(bitmap.width, 32);
        ASSERT_EQ(bitmap.height, 32);
        ASSERT_EQ(bitmap.rgba.size(), 32u * 32u * 4u);
        EXPECT_TRUE(pixelNear(bitmap, 8, 8, {255, 0, 0}, 6));
        EXPECT_TRUE(pixelNear(bitmap, 24, 8, {0, 255, 0}, 6));
        EXPECT_TRUE(pixelNear(bitmap, 8, 24, {0, 0, 255}, 6));
        EXPECT_TRUE(pixelNear(bitmap, 24, 24, {64, 64, 64}, 6));
        EXPECT_TRUE(allOpaque(bitmap));
    }
}

TEST(JpegDecoder, DecodesGreyscaleToEqualChannels) {
    const Bitmap bitmap = decode(readJpegData("gray.jpg")); // left half 64, right half 192
    ASSERT_EQ(bitmap.width, 32);
    ASSERT_EQ(bitmap.height, 32);
    EXPECT_TRUE(pixelNear(bitmap, 8, 16, {64, 64, 64}, 3));
    EXPECT_TRUE(pixelNear(bitmap, 24, 16, {192, 192, 192}, 3));
    for (std::size_t i = 0; i < bitmap.rgba.size(); i += 4) {
        ASSERT_EQ(bitmap.rgba[i], bitmap.rgba[i + 1]) << i;
        ASSERT_EQ(bitmap.rgba[i], bitmap.rgba[i + 2]) << i;
    }
    EXPECT_TRUE(allOpaque(bitmap));
}

TEST(JpegDecoder, RefusesWhatIsNotAJpeg) {
    EXPECT_THROW(makePlatformJpegDecoder()->decode(nullptr, 0), ImageError);
    const Bytes cases[] = {
        {},
        {0xFF},
        {0xFF, 0xD8}, // start-of-image marker alone
        {0xFF, 0xD8, 0xFF},
        {0xFF, 0xD8, 0xFF, 0xD9},       // start and end, nothing between
        {0x00, 0xFF, 0xD8, 0xFF, 0xE0}, // marker not at the start
        readJpegData("not-jpeg.png"),
    };
    for (const Bytes& bytes : cases)
        EXPECT_TRUE(refused(bytes)) << "size " << bytes.size();
}

TEST(JpegDecoder, RefusesEveryTruncation) {
    for (const char* file : kGoodFiles) {
        const Bytes whole = readJpegData(file);
        for (std::size_t size = 0; size < whole.size(); ++size)
            ASSERT_TRUE(refused(Bytes(whole.begin(), whole.begin() + size)))
                << file << " cut to " << size << " of " << whole.size() << " bytes";
    }
}

// Quirks of real encoders that leave the picture whole.
TEST(JpegDecoder, AcceptsPaddingBeforeTheEndAndBytesAfterIt) {
    const Bytes whole = readJpegData("baseline.jpg");
    Bytes padded(whole.begin(), whole.end() - 2);
    padded.insert(padded.end(), {0x00, 0x00, 0xFF, 0xD9});
    Bytes trailed = whole;
    trailed.insert(trailed.end(), {0x00, 0x12, 0xFF, 0xD8, 0x34});
    for (const Bytes& bytes : {padded, trailed}) {
        const Bitmap bitmap = decode(bytes);
        EXPECT_TRUE(pixelNear(bitmap, 24, 24, {64, 64, 64}, 6));
    }
}

TEST(JpegDecoder, RefusesRandomBytesAfterAHeader) {
    // Fixed, so every run sees the same bytes. A few in a thousand random tails after a whole
    // header happen to form a valid scan and end; no decoder can tell them from a picture, and
    // this sequence holds none.
    std::mt19937 random(20240229);
    for (const char* file : kGoodFiles) {
        const Bytes whole = readJpegData(file);
        const std::size_t sos = findSegment(whole, [](std::uint8_t m) { return m == 0xDA; });
        ASSERT_NE(sos, std::string::npos) << file;
        const std::size_t scanData = sos + 2 + (whole[sos + 2] << 8 | whole[sos + 3]);
        // Cut after SOI alone, and after the whole header up to the first scan's data.
        for (std::size_t keep : {std::size_t{2}, scanData}) {
            for (int round = 0; round < 20; ++round) {
                Bytes bytes(whole.begin(), whole.begin() + keep);
                for (int i = 0; i < 2048; ++i)
                    bytes.push_back(static_cast<std::uint8_t>(random()));
                EXPECT_TRUE(refused(bytes))
                    << file << ", " << keep << " bytes kept, round " << round;
            }
        }
    }
}

TEST(JpegDecoder, RefusesDeclaredSizesOverTheLimitBeforeDecoding) {
    const struct {
        unsigned width, height;
        bool overLimit;
    } cases[] = {
        {60000, 60000, true},
        {8193, 1, true},
        {1, 8193, true},
        {4097, 4096, true},
    };
    for (const char* file : {"baseline.jpg", "progressive.jpg"}) {
        for (const auto& c : cases) {
            std::string why;
            ASSERT_TRUE(refused(withDeclaredSize(readJpegData(file), c.width, c.height), &why))
                << file << " " << c.width << " x " << c.height;
            EXPECT_EQ(why.find("too large") != std::string::npos, c.overLimit)
                << file << " " << c.width << " x " << c.height << ": " << why;
        }
    }
    // A stray byte before the frame header hides it from the first look at the header; the
    // picture is still refused, and nothing allocates what it declares.
    Bytes hidden = withDeclaredSize(readJpegData("baseline.jpg"), 60000, 60000);
    hidden.insert(hidden.begin() + findSegment(hidden, isStartOfFrame), 0x00);
    EXPECT_TRUE(refused(hidden));
}

// The first look runs before any library sees the data, so it is what keeps a decoder that
// allocates on reading the header from a declared 60000 x 60000.
TEST(JpegHeaderCheck, RefusesOversizeFramesBeforeAnyDecoder) {
    for (const char* file : kGoodFiles) {
        const Bytes whole = readJpegData(file);
        EXPECT_NO_THROW(checkJpegHeader(whole.data(), whole.size())) << file;
        const Bytes huge = withDeclaredSize(whole, 60000, 60000);
        EXPECT_THROW(checkJpegHeader(huge.data(), huge.size()), ImageError) << file;
        // Cut inside the frame header: nothing to judge yet, so the decoder decides.
        const std::size_t sof = findSegment(whole, isStartOfFrame);
        EXPECT_NO_THROW(checkJpegHeader(huge.data(), sof + 8)) << file;
    }
}

} // namespace
} // namespace tb
