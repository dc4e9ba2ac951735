// Checks that only the libjpeg-turbo decoder makes: WIC offers no way to count scans.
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

} // namespace
} // namespace tb
