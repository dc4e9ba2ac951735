#include "shell/utf.h"

#include <gtest/gtest.h>

namespace tb {
namespace {

TEST(Utf, RoundTripsAndReplacesBrokenSequences) {
    const std::u16string text = u"Caf\u00e9 \u25b6 \U0001F3B5";
    EXPECT_EQ(fromUtf8(toUtf8(text)), text);
    EXPECT_EQ(toUtf8(u"(\u25a0)"), "(\xE2\x96\xA0)");
    EXPECT_EQ(fromUtf8("a\xC3"), u"a\uFFFD");         // cut short
    EXPECT_EQ(fromUtf8("\xC0\xAF"), u"\uFFFD");       // overlong
    EXPECT_EQ(fromUtf8("\xED\xA0\x80x"), u"\uFFFDx"); // encoded surrogate
    EXPECT_EQ(toUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

// The results are written into storage sized for the longest one; these fill it exactly.
TEST(Utf, LongestResultsAndEmptyTexts) {
    EXPECT_EQ(fromUtf8(""), u"");
    EXPECT_EQ(toUtf8(u""), "");
    EXPECT_EQ(fromUtf8("\x80\xFF\xBF"), u"\uFFFD\uFFFD\uFFFD"); // a code unit per byte
    EXPECT_EQ(toUtf8(u"\u25b6\uFFFF\u0800"), "\xE2\x96\xB6\xEF\xBF\xBF\xE0\xA0\x80");
    EXPECT_EQ(toUtf8(std::u16string(u"\xDC00\xD800", 2)), "\xEF\xBF\xBD\xEF\xBF\xBD");
    const std::u16string euros(5000, u'\u20AC');
    EXPECT_EQ(toUtf8(euros).size(), 3 * euros.size());
    EXPECT_EQ(fromUtf8(toUtf8(euros)), euros);
}

} // namespace
} // namespace tb
