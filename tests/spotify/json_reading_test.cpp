/*
 * Feeds short literal texts to the JSON reader and short byte strings to the body decoder, and
 * compares the UTF-16 text that comes out. The JSON tests start at a document's root and step down
 * by name or index. They separate two outcomes: a missing item is an absent value, while reading
 * or stepping into one throws JsonReadError. The decoding tests pair bytes with a content type
 * whose charset decides how they are read.
 */
#include "spotify/transport/body_decoding.h"
#include "spotify/web_api/json_reading.h"

#include <gtest/gtest.h>

#include <string>

namespace tb {
namespace {

TEST(JsonReading, FollowsTheLookupRules) {
    // In a raw string the escapes reach the parser undecoded, so the check on "s" shows that the
    // reader resolves them.
    JsonDocument doc(R"({"a": "first", "a": "second", "t": true, "f": false, "n": null,
                         "num": 1.50, "s": "x\u00e9\n", "arr": [{"k": 1}], "o": {}})");
    const JsonValue root = doc.root();
    EXPECT_EQ(root["a"].text(), u"first") << "the first of duplicate names counts";
    EXPECT_EQ(root["t"].text(), u"true");
    EXPECT_EQ(root["f"].text(), u"false");
    EXPECT_EQ(root["n"].text(), u"null");
    EXPECT_EQ(root["num"].text(), u"1.50") << "numbers as written";
    EXPECT_EQ(root["s"].text(), u"x\u00e9\n");
    EXPECT_TRUE(root["missing"].absent());
    // Index 1 is one past the end of a one-element array: absent, not an exception.
    EXPECT_TRUE(root["arr"].at(1).absent());
    EXPECT_EQ(root["arr"].at(0)["k"].text(), u"1");
    EXPECT_EQ(root["arr"].size(), 1u);
    EXPECT_TRUE(root["A"].absent()) << "names are case-sensitive";
    // Only a number is one: a string of digits, however it looks, is a string.
    EXPECT_TRUE(root["num"].isNumber());
    EXPECT_TRUE(root["arr"].at(0)["k"].isNumber());
    // The big number exceeds a signed 64-bit integer and the precision of a double, so its digits
    // survive only if the text is kept as written.
    JsonDocument digits(R"({"p": "1000", "q": 1000, "e": "", "big": 12345678901234567890})");
    EXPECT_FALSE(digits.root()["p"].isNumber());
    EXPECT_TRUE(digits.root()["q"].isNumber());
    EXPECT_FALSE(digits.root()["e"].isNumber());
    EXPECT_EQ(digits.root()["big"].text(), u"12345678901234567890");
    EXPECT_FALSE(root["missing"].isNumber());
    EXPECT_FALSE(root["t"].isNumber());
}

TEST(JsonReading, StepsIntoAbsentOrWrongKindsFail) {
    JsonDocument doc(R"({"n": null, "s": "text", "o": {}})");
    const JsonValue root = doc.root();
    // The lookup of a missing name succeeds; it is the step after it that throws.
    EXPECT_THROW(root["missing"].text(), JsonReadError);
    EXPECT_THROW(root["missing"]["x"], JsonReadError);
    // A null is present and even has text, but it has no members to step into.
    EXPECT_THROW(root["n"]["x"], JsonReadError);
    EXPECT_THROW(root["s"].at(0), JsonReadError);
    EXPECT_THROW(root["o"].size(), JsonReadError);
    EXPECT_THROW(root["missing"].size(), JsonReadError);
}

TEST(JsonReading, TextThatIsNotJsonHasNoRoot) {
    for (const char* text : {"", "not json", "{\"a\":1} trailing", "{\"a\":", "\xFF\xFE"})
        EXPECT_TRUE(JsonDocument(text).root().absent()) << text;
    // White space around the one value is allowed, unlike the trailing word above.
    EXPECT_FALSE(JsonDocument(" [1] \n").root().absent());
}

// A recursive parser runs out of stack long before these depths.
TEST(JsonReading, DeepNestingIsReadWithoutRunningOutOfStack) {
    const std::size_t deep = 100000;
    // Each array holds just the next one, so the outermost has one element however deep the
    // nesting goes.
    const JsonDocument balanced(std::string(deep, '[') + std::string(deep, ']'));
    EXPECT_EQ(balanced.root().size(), 1u);
    // Three million brackets that never close must end in an ordinary parse failure.
    EXPECT_TRUE(JsonDocument(std::string(3000000, '[')).root().absent());
    EXPECT_TRUE(JsonDocument("{\"a\":" + std::string(3000000, '{')).root().absent());
}

TEST(BodyDecoding, UsesTheNamedCharsetElseUtf8) {
    EXPECT_EQ(decodeBody("caf\xC3\xA9", "application/json"), u"caf\u00e9");
    // E9 alone is not valid UTF-8, so the right letter proves that the named charset was used.
    EXPECT_EQ(decodeBody("caf\xE9", "application/json; charset=ISO-8859-1"), u"caf\u00e9");
    EXPECT_EQ(decodeBody("\x80", "text/plain; charset=\"windows-1252\""), u"\u20ac");
    // The explicit length keeps the zero byte, the high half of the UTF-16 unit, which a plain
    // literal would lose.
    EXPECT_EQ(decodeBody(std::string("a\0", 2), "text/plain;charset=utf-16le"), u"a");
    EXPECT_EQ(decodeBody("caf\xC3\xA9", "text/plain; charset=x-unknown"), u"caf\u00e9");
}

TEST(BodyDecoding, OtherCharsetsGoToTheSystemConverter) {
    // "Ветер" in three Cyrillic charsets, and a name that only carries an option.
    EXPECT_EQ(decodeBody("\xC2\xE5\xF2\xE5\xF0", "application/json; charset=windows-1251"),
              u"\u0412\u0435\u0442\u0435\u0440");
    EXPECT_EQ(decodeBody("\xF7\xC5\xD4\xC5\xD2", "application/json; charset=\"KOI8-R\""),
              u"\u0412\u0435\u0442\u0435\u0440");
    EXPECT_EQ(decodeBody("\xB2\xD5\xE2\xD5\xE0", "application/json;charset=ISO-8859-5"),
              u"\u0412\u0435\u0442\u0435\u0440");
    EXPECT_EQ(decodeBody("caf\xC3\xA9", "text/plain; charset=//TRANSLIT"), u"caf\u00e9");
    // The byte order mark is dropped and does not become a first character.
    EXPECT_EQ(decodeBody("\xEF\xBB\xBF{}", "application/json; charset=UTF-8"), u"{}");
}

} // namespace
} // namespace tb
