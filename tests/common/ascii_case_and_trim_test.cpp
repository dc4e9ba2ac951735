/*
 * Pins down which characters the case and trim helpers touch, for narrow and UTF-16 text alike.
 * Case folding must leave everything outside the ASCII letters as it is, and each trim function
 * removes its own set of blanks, at the ends only.
 */
#include "common/ascii_case.h"
#include "common/trim.h"

#include <gtest/gtest.h>

namespace tb {
namespace {

TEST(AsciiCase, FoldsOnlyAToZ) {
    EXPECT_TRUE(equalsIgnoringAsciiCase("Content-TYPE", "content-type"));
    EXPECT_FALSE(equalsIgnoringAsciiCase("content-type", "content-typ"));
    EXPECT_FALSE(equalsIgnoringAsciiCase("[", "{")); // 0x20 apart, but not letters
    EXPECT_TRUE(equalsIgnoringAsciiCase(u"HKEY_Current_User", u"hkey_current_user"));
    // É and é are 0x20 apart just like ASCII letters, yet must not match.
    EXPECT_FALSE(equalsIgnoringAsciiCase(u"\u00C9t\u00E9", u"\u00E9t\u00E9"));
    EXPECT_EQ(asciiLowered("UTF-8; Charset=\xC4"), "utf-8; charset=\xC4");
    EXPECT_EQ(asciiLowered(u"Bearer \u00C4"), u"bearer \u00C4");
    EXPECT_EQ(asciiUpper('i'), 'I');
    EXPECT_EQ(asciiUpper(static_cast<char>(0xE9)), static_cast<char>(0xE9));
}

// Each set of blanks is the one its format asks for: what one trims, the others keep.
TEST(Trim, EachSetOfBlanks) {
    const std::string_view narrow = " \t\r\nvalue\n\r\t ";
    // Trimming stops at the first character outside the set, so the line ends also shield the
    // blanks next to them.
    EXPECT_EQ(trimBlanks(narrow), "\r\nvalue\n\r");
    EXPECT_EQ(trimBlanksAndLineEnds(narrow), "value");
    EXPECT_EQ(trimBlanksAndLineEnds("\v value \f"), "\v value \f");
    EXPECT_EQ(trimBlanks(" \t "), "");
    EXPECT_EQ(trimBlanks("a b"), "a b");

    const std::u16string_view wide = u"\x1A\v\f \t\r\nkey = value\r\n\x1A";
    EXPECT_EQ(trimWhitespaceAndEofMark(wide), u"key = value");
    // The mark 0x1A stands at both ends and is no blank to this function, so nothing at all is
    // removed.
    EXPECT_EQ(trimBlanksAndLineEnds(wide), wide);
    EXPECT_EQ(trimBlanksAndLineEnds(u"\t\"name\"=dword:1 \r"), u"\"name\"=dword:1");
    EXPECT_EQ(trimWhitespaceAndEofMark(u"\u00A0x\u00A0"), u"\u00A0x\u00A0"); // no-break space stays
}

} // namespace
} // namespace tb
