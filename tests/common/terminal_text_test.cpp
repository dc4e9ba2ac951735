#include "common/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tb {
namespace {

TEST(TerminalText, ControlCharactersAreWrittenOutAndTheRestStays) {
    // The fields are strings and not pointers so that the row with an embedded NUL keeps its
    // length of 3. A backslash already in the input is not doubled.
    const struct {
        std::u16string text;
        std::u16string shown;
    } cases[] = {
        {u"Northern Lanterns - Ida Marsh,", u"Northern Lanterns - Ida Marsh,"},
        {u"\x1b]0;owned\x07\x1b[2J", u"\\x1b]0;owned\\x07\\x1b[2J"},
        {u"Title\nINFO forged line", u"Title\\x0aINFO forged line"},
        {u"Is Playing: true\rT - A,", u"Is Playing: true\rT - A,"},
        {std::u16string(u"a\0b", 3), u"a\\x00b"},
        {u"\t\x1f\x7f", u"\\x09\\x1f\\x7f"},
        {u"\u009b31m \u0085", u"\\u009b31m \\u0085"},
        {u"Café – \u00a0ü 日本 \\x41", u"Café – \u00a0ü 日本 \\x41"},
        // Each bidirectional control, at both ends of its ranges; Arabic and Hebrew text and
        // the marks just beside the ranges stay.
        {u"a\u202ab\u202ec\u2066d\u2069e\u200ef\u200fg\u061ch",
         u"a\\u202ab\\u202ec\\u2066d\\u2069e\\u200ef\\u200fg\\u061ch"},
        {u"INFO ok \u202eenil degrof", u"INFO ok \\u202eenil degrof"},
        {u"\u200d\u2029\u206a\u061b \u05e9\u05dc\u05d5\u05dd \u0645",
         u"\u200d\u2029\u206a\u061b \u05e9\u05dc\u05d5\u05dd \u0645"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(escapedForTerminal(c.text), c.shown);
}

} // namespace
} // namespace tb
