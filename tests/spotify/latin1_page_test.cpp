/*
 * Checks that characters up to U+00FF become one byte each, markup included, and others decimal
 * references: U+20AC gives &#8364;, a surrogate pair gives one reference, and a lone surrogate
 * gives &#65533;.
 */
#include "spotify/transport/latin1_page.h"

#include <gtest/gtest.h>

namespace tb {
namespace {

TEST(Latin1Page, KeepsIso88591AndWritesOtherCharactersAsReferences) {
    const struct {
        std::u16string text;
        std::string bytes;
    } cases[] = {
        {u"", ""},
        {u"<p align=\"center\">Authenticated!!!</p>", "<p align=\"center\">Authenticated!!!</p>"},
        {u"Caf\u00e9 \u00ff", "Caf\xe9 \xff"},
        {u"\u0100\u20ac", "&#256;&#8364;"},
        {u"\U0001F3B5!", "&#127925;!"},
        {u"a\xD800"
         u"b",
         "a&#65533;b"},
        {u"\xDC00", "&#65533;"},
        {u"\xD83C", "&#65533;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toLatin1Page(c.text), c.bytes);
}

} // namespace
} // namespace tb
