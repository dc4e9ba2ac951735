#include "common/code_pages.h"

#include <gtest/gtest.h>

namespace tb {
namespace {

TEST(CodePages, Windows1252KeepsEveryByteThroughARoundTrip) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    const std::u16string text = fromWindows1252(all);
    ASSERT_EQ(text.size(), 256u);
    EXPECT_EQ(text[0x80], u'\u20AC');
    EXPECT_EQ(text[0x9F], u'\u0178');
    EXPECT_EQ(text[0x81], u'\u0081'); // unassigned: the C1 control of the same value
    EXPECT_EQ(text[0xE9], u'\u00E9');
    EXPECT_EQ(toWindows1252(text), all);
}

TEST(CodePages, CharactersWindows1252LacksAndLatin1) {
    EXPECT_EQ(toWindows1252(u"caf\u00e9 \u20AC"), "caf\xE9 \x80");
    EXPECT_EQ(toWindows1252(u"\u0100"), std::nullopt); // Latin Extended-A outside the page
    EXPECT_EQ(toWindows1252(u"\u25B6"), std::nullopt);
    EXPECT_EQ(fromLatin1("caf\xE9\x80"), u"caf\u00e9\u0080"); // no Windows-1252 in 0x80-0x9F
}

} // namespace
} // namespace tb
