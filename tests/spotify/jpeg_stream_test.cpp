// The whole-stream walk on its own: what a decoder that fills in broken pictures never sees.
#include "spotify/jpeg_test_support.h"
#include "spotify/web_api/jpeg_stream.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace tb {
namespace {

// Turns the outcome into text the tests can compare: "whole" when the check returns, the
// ImageError message when it refuses. An exception of another type is not caught here and fails
// the test.
std::string walk(const Bytes& bytes) {
    try {
        requireWholeJpegStream(bytes.data(), bytes.size());
        return "whole";
    } catch (const ImageError& e) {
        return e.what();
    }
}

// The offset serves as the insertion point for most broken pictures below, since bytes put there
// fall exactly between two segments.
std::size_t frameHeader(const Bytes& jpeg) {
    return findSegment(jpeg, isStartOfFrame);
}

std::size_t firstScan(const Bytes& jpeg) {
    // 0xDA starts a scan. findSegment tries the match before it stops at that marker, so the scan
    // header itself is still found.
    return findSegment(jpeg, [](std::uint8_t m) { return m == 0xDA; });
}

// The whole marker segment at that offset, marker and length included.
Bytes segment(const Bytes& jpeg, std::size_t at) {
    // The length is big-endian and counts its own two bytes but not the marker. FF C0 00 11 gives
    // 17, so 19 bytes are copied.
    const std::size_t length = jpeg[at + 2] << 8 | jpeg[at + 3];
    return Bytes(jpeg.begin() + static_cast<std::ptrdiff_t>(at),
                 jpeg.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
}

// The picture is taken by value, so the caller's copy stays good for the next case. An offset
// equal to the size appends.
Bytes inserted(Bytes jpeg, std::size_t at, const Bytes& bytes) {
    jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin(), bytes.end());
    return jpeg;
}

const char* const kCut = "JPEG image is cut short";
const char* const kDamaged = "JPEG image is damaged";
const char* const kWhole = "whole";

TEST(JpegStream, GoodFilesAreWholeAndEveryCutIsRefused) {
    for (const char* file :
         {"baseline.jpg", "progressive.jpg", "gray.jpg", "cmyk.jpg", "ycck.jpg"}) {
        const Bytes whole = readJpegData(file);
        EXPECT_EQ(walk(whole), kWhole) << file;
        // Cuts start at two bytes because a shorter one lacks the start-of-image marker and gets
        // another message. The last cut misses a single byte.
        for (std::size_t size = 2; size < whole.size(); ++size)
            ASSERT_EQ(walk(Bytes(whole.begin(), whole.begin() + size)), kCut)
                << file << " cut to " << size << " of " << whole.size() << " bytes";
    }
}

TEST(JpegStream, RefusesWhatNoPictureHolds) {
    const Bytes good = readJpegData("baseline.jpg");
    // Bytes inserted here follow the last scan data, so they are read as part of the scan and not
    // as a new segment.
    const std::size_t end = good.size() - 2; // the end-of-image marker
    struct Case {
        const char* what;
        Bytes bytes;
        const char* outcome;
    };
    // Offsets taken from the good picture also fit the one with the changed size, as only four
    // bytes are overwritten. In the segment that is too long, FF E1 FF meets the FF of the next
    // marker, which makes its length 65535.
    const Case cases[] = {
        {"no start-of-image marker", Bytes(good.begin() + 2, good.end()), "not a JPEG image"},
        {"empty", {}, "not a JPEG image"},
        {"start-of-image marker alone", {0xFF, 0xD8}, kCut},
        {"the end before any scan", {0xFF, 0xD8, 0xFF, 0xD9}, kDamaged},
        {"a stray byte between segments", inserted(good, frameHeader(good), {0x00}), kDamaged},
        // A decoder that reads past the stray byte would meet a frame of 60000 x 60000.
        {"a hidden frame header with a huge size",
         inserted(withDeclaredSize(good, 60000, 60000), frameHeader(good), {0x00}), kDamaged},
        {"a second frame header", inserted(good, firstScan(good), segment(good, frameHeader(good))),
         kDamaged},
        {"a scan before the frame header",
         inserted(good, frameHeader(good), {0xFF, 0xDA, 0x00, 0x02}), kDamaged},
        {"a reserved marker", inserted(good, frameHeader(good), {0xFF, 0x02, 0x00, 0x02}),
         kDamaged},
        {"a restart outside a scan", inserted(good, frameHeader(good), {0xFF, 0xD0}), kDamaged},
        {"a segment shorter than its length field",
         inserted(good, frameHeader(good), {0xFF, 0xE1, 0x00, 0x01}), kDamaged},
        {"a segment longer than the file", inserted(good, frameHeader(good), {0xFF, 0xE1, 0xFF}),
         kCut},
        {"scan data that breaks off into a start-of-image marker",
         inserted(good, end, {0xFF, 0xD8}), kDamaged},
        // Quirks of real encoders that leave the picture whole.
        {"fill bytes before a marker", inserted(good, frameHeader(good), {0xFF, 0xFF}), kWhole},
        {"stuffed bytes, restarts and fill in the scan data",
         inserted(good, end, {0x12, 0xFF, 0x00, 0xFF, 0xD3, 0x34, 0xFF, 0xFF}), kWhole},
        {"padding before the end", inserted(good, end, {0x00, 0x00}), kWhole},
        {"bytes after the end", inserted(good, good.size(), {0x00, 0x12, 0xFF, 0xD8}), kWhole},
    };
    // EXPECT rather than ASSERT, so one wrong outcome does not hide the cases after it.
    for (const Case& c : cases)
        EXPECT_EQ(walk(c.bytes), c.outcome) << c.what;
}

} // namespace
} // namespace tb
