// Checks that only the libjpeg-turbo decoder makes: WIC offers no way to count scans, and fills
// in what a scan's data leaves out.
#include "spotify/jpeg_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace tb {
namespace {

// A progressive picture may repeat a scan; past the limit the repeats are refused, since each one
// can cost a pass over the whole picture.
TEST(JpegDecoder, RefusesTooManyScans) {
    const Bytes whole = readJpegData("progressive.jpg");
    std::size_t lastScan = std::string::npos;
    for (std::size_t i = 2; i + 1 < whole.size(); ++i)
        if (whole[i] == 0xFF && whole[i + 1] == 0xDA)
            lastScan = i;
    ASSERT_NE(lastScan, std::string::npos);
    const Bytes scan(whole.begin() + lastScan, whole.end() - 2); // up to the end-of-image marker
    auto repeated = [&](int extraScans) {
        Bytes bytes(whole.begin(), whole.end() - 2);
        for (int i = 0; i < extraScans; ++i)
            bytes.insert(bytes.end(), scan.begin(), scan.end());
        bytes.insert(bytes.end(), {0xFF, 0xD9});
        return bytes;
    };
    EXPECT_NO_THROW(decode(repeated(3)));
    std::string why;
    EXPECT_TRUE(refused(repeated(kMaxJpegScans), &why));
    EXPECT_NE(why.find("scans"), std::string::npos) << why;
}

// libjpeg-turbo skips a stray byte before the frame header, reads the size and refuses it.
TEST(JpegDecoder, RefusesAnOversizeFrameBehindAStrayByte) {
    Bytes hidden = withDeclaredSize(readJpegData("baseline.jpg"), 60000, 60000);
    hidden.insert(hidden.begin() + findSegment(hidden, isStartOfFrame), 0x00);
    std::string why;
    ASSERT_TRUE(refused(hidden, &why));
    EXPECT_NE(why.find("too large"), std::string::npos) << why;
}

// Sizes within the limits that the data (32 x 32) does not fill fail in the decoding.
TEST(JpegDecoder, RefusesDeclaredSizesTheDataDoesNotFill) {
    const std::pair<unsigned, unsigned> sizes[] = {{8192, 2048}, {2048, 8192}, {4096, 4096}};
    for (const auto& [width, height] : sizes) {
        std::string why;
        ASSERT_TRUE(refused(withDeclaredSize(readJpegData("baseline.jpg"), width, height), &why))
            << width << " x " << height;
        EXPECT_EQ(why.find("too large"), std::string::npos) << why;
    }
}

} // namespace
} // namespace tb
