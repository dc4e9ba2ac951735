#include "common/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tb {
namespace {

TEST(TerminalText, ControlCharactersAreWrittenOutAndTheRestStays) {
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
    };
    for (const auto& c : cases)
        EXPECT_EQ(escapedForTerminal(c.text), c.shown);
}

} // namespace
} // namespace tb
