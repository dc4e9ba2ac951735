#include "common/utf.h"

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

// Text files are told apart by it, and the settings file names the line of the first bad byte.
TEST(Utf, FindsTheFirstSequenceThatIsNotWellFormed) {
    constexpr auto npos = std::string_view::npos;
    const struct {
        std::string_view bytes;
        std::size_t at;
    } cases[] = {
        {"", npos},
        {"plain \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5", npos},
        {"ab\xC3", 2},           // cut short at the end
        {"a\xC3(", 1},           // a continuation byte missing
        {"a\xC0\xAF", 1},        // overlong
        {"ab\xE0\x80\x80", 2},   // overlong three-byte form
        {"\xED\xA0\x80", 0},     // an encoded surrogate
        {"\xF4\x90\x80\x80", 0}, // beyond U+10FFFF
        {"ok\x80", 2},           // a stray continuation byte
        {"\xE9t\xE9", 0},        // Windows-1252
    };
    for (const auto& c : cases) {
        EXPECT_EQ(invalidUtf8At(c.bytes), c.at) << c.bytes;
        EXPECT_EQ(isValidUtf8(c.bytes), c.at == npos) << c.bytes;
    }
}

TEST(Utf, Utf16BytesInEitherOrder) {
    const std::string little("\xFF\xFEh\0\xAC\x20!", 7);
    EXPECT_EQ(fromUtf16Bytes(little, ByteOrder::LittleEndian),
              u"\uFEFFh\u20AC"); // odd byte dropped
    EXPECT_EQ(fromUtf16Bytes(std::string("\0h\x20\xAC", 4), ByteOrder::BigEndian), u"h\u20AC");
    EXPECT_EQ(toUtf16LeBytes(u"h\u20AC"), std::string("h\0\xAC\x20", 4));
    const std::u16string music = u"\U0001F3B5";
    EXPECT_EQ(fromUtf16Bytes(toUtf16LeBytes(music), ByteOrder::LittleEndian), music);
}

} // namespace
} // namespace tb
