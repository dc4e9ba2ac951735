/*
 * Checks how a line becomes the 256-byte block sent to the messenger. musicMessageText puts the
 * fields and the exchanged template into one text, and buildNowPlayingPayload stores its UTF-16
 * units low byte first. A text over 127 units, its closing U+0000 included, yields only zeros, so
 * fitNowPlayingArguments has to shorten the arguments beforehand. The format tests cover which
 * templates a user may store and what line they give.
 */
#include "common/utf.h"
#include "messenger/broadcaster_record.h"
#include "messenger/now_playing_format.h"
#include "messenger/now_playing_payload.h"

#include <gtest/gtest.h>

namespace tb {
namespace {

// Both ends are included, and positions count UTF-16 units, not bytes.
std::u16string units(const NowPlayingPayload& p, size_t from, size_t to) {
    std::u16string out;
    for (size_t i = from; i <= to; ++i)
        out.push_back(static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8)));
    return out;
}

// Takes a unit's position, too; from 0 it asks whether the whole block is blank.
bool zeroFrom(const NowPlayingPayload& p, size_t unit) {
    for (size_t i = 2 * unit; i < p.size(); ++i)
        if (p[i] != 0)
            return false;
    return true;
}

NowPlayingPayload musicPayload(std::u16string_view artist, std::u16string_view album,
                               std::u16string_view title, bool clear) {
    return buildNowPlayingPayload(musicMessageText(!clear, artist, title, album));
}

TEST(NowPlayingPayload, ShownMessageCarriesTheTitleFirst) {
    const auto p = musicPayload(u"A,B", u"", u"T", false);
    // The fixed start is 23 units long, so the first argument begins at unit 23 in every message
    // with the usual format.
    EXPECT_EQ(units(p, 0, 22), u"\\0Music\\01\\0{1} - {0}\\0");
    EXPECT_EQ(units(p, 23, 23), u"T");
    EXPECT_EQ(units(p, 24, 25), u"\\0");
    EXPECT_EQ(units(p, 26, 28), u"A,B");
    // Two separators side by side: the empty album stands between them.
    EXPECT_EQ(units(p, 29, 32), u"\\0\\0");
    EXPECT_EQ(units(p, 33, 43), u"WMContentID");
    EXPECT_EQ(units(p, 44, 45), std::u16string(2, u'\0'));
    EXPECT_TRUE(zeroFrom(p, 44));
    const std::uint8_t first20[] = {0x5C, 0, 0x30, 0, 0x4D, 0, 0x75, 0, 0x73, 0,
                                    0x69, 0, 0x63, 0, 0x5C, 0, 0x30, 0, 0x31, 0};
    // Compares raw bytes, so the byte order is checked without the help of units().
    EXPECT_TRUE(std::equal(std::begin(first20), std::end(first20), p.begin()));
}

TEST(NowPlayingPayload, ClearCarriesTheSameTemplate) {
    const auto p = musicPayload(u"", u"", u"", true);
    // The same 23 units at the start, three separators round the empty arguments and the 11 of the
    // closing word make 40.
    EXPECT_EQ(units(p, 0, 39), u"\\0Music\\00\\0{1} - {0}\\0\\0\\0\\0WMContentID");
    EXPECT_TRUE(zeroFrom(p, 40));
}

TEST(NowPlayingPayload, TextOf127UnitsFillsTheBlockAnd128SendsZeros) {
    // Three arguments of 86 units together make a 127-unit text with its closing U+0000.
    const std::u16string fits(86, u'x');
    // 41 units are fixed, the closing one included; 41 + 86 = 127.
    EXPECT_EQ(nowPlayingText(u"Music", true, fits, u"", u"").size(), 127u);
    const auto full = musicPayload(fits.substr(0, 40), u"", fits.substr(40), false);
    EXPECT_EQ(units(full, 126, 126), std::u16string(1, u'\0')); // closing character
    EXPECT_EQ(units(full, 125, 125), u"D");                     // end of "WMContentID"
    // Bytes 254 and 255 are unit 127, which even the longest text leaves at zero.
    EXPECT_EQ(full[254], 0);
    EXPECT_EQ(full[255], 0);

    const auto tooLong = musicPayload(std::u16string(87, u'x'), u"", u"", false);
    // One unit too many blanks the whole block; nothing is cut to fit.
    EXPECT_TRUE(zeroFrom(tooLong, 0));
}

TEST(NowPlayingPayload, SurrogatePairsCountAsTwoUnits) {
    std::u16string clefs;
    for (int i = 0; i < 43; ++i)
        clefs += u"\U0001D11E"; // 86 code units
    // 43 clefs are 86 units and just fit; counted as characters they would seem to leave half the
    // room free.
    EXPECT_FALSE(zeroFrom(musicPayload(clefs, u"", u"", false), 0));
    EXPECT_TRUE(zeroFrom(musicPayload(clefs + u"x", u"", u"", false), 0));
}

TEST(NowPlayingPayload, ArgumentsGoInUnchanged) {
    const auto p = musicPayload(u"\\0{0}", u"", u"{1}", false);
    // Separators and braces inside an argument are not escaped: "{1}", the separator and "\0{0}"
    // fill units 23 to 32.
    EXPECT_EQ(units(p, 23, 32), u"{1}\\0\\0{0}");
}

TEST(NowPlayingPayload, MusicMessageIsTheGeneralOneWithTitleFirstAndTheTemplateExchanged) {
    const auto ex = buildNowPlayingPayload(
        nowPlayingText(u"Music", true, u"Song", u"Art", u"Alb", u"\u266B {0} by {1} ({2})"));
    // musicMessageText takes the artists first but places the title as argument 0, so {0} and {1}
    // have to change places for the line to read the same.
    EXPECT_EQ(ex, buildNowPlayingPayload(
                      musicMessageText(true, u"Art", u"Song", u"Alb", u"\u266B {1} by {0} ({2})")));
}

// The arguments before and after fitting, both in the order artists, title, album.
struct FitCase {
    const char* what;
    std::u16string artists, title, album;
    std::u16string wantArtists, wantTitle, wantAlbum;
};

std::u16string xs(std::size_t n, char16_t c = u'x') {
    return std::u16string(n, c);
}

// With the usual format there is room for 86 units. For 40 + 47 the title loses two and gains the
// ellipsis, 40 + 46 = 86. When both are long each ends at 43, 42 letters and the ellipsis.
TEST(NowPlayingFit, ShortensTheLongerArgumentWithAnEllipsisUntilTheTextFits) {
    constexpr char16_t kClef[] = u"\U0001D11E"; // two code units
    const FitCase cases[] = {
        {"86 units fit unchanged", xs(40), xs(40), xs(6), xs(40), xs(40), xs(6)},
        {"87 units: the album goes first", xs(40), xs(40), xs(7), xs(40), xs(40), u""},
        {"87 units without album: the longer loses two for its ellipsis", xs(40), xs(47), u"",
         xs(40), xs(45) + u"\u2026", u""},
        {"a surrogate pair on the cut goes whole", u"a", xs(84) + kClef, u"", u"a",
         xs(84) + u"\u2026", u""},
        {"one argument empty", u"", xs(100), u"", u"", xs(85) + u"\u2026", u""},
        {"both long: each keeps half", xs(100, u'a'), xs(100, u'b'), u"z", xs(42, u'a') + u"\u2026",
         xs(42, u'b') + u"\u2026", u""},
        {"equal lengths: the title gives way", xs(43), xs(44), u"", xs(43), xs(42) + u"\u2026",
         u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto fitted = fitNowPlayingArguments(true, {c.artists, c.title, c.album});
        EXPECT_EQ(fitted, (NowPlayingArguments{c.wantArtists, c.wantTitle, c.wantAlbum}));
        // The fitted arguments go through the real text and block again, so the limit is checked
        // on the result and not on their lengths alone.
        const auto text = nowPlayingText(u"Music", true, fitted.arg0, fitted.arg1, fitted.arg2);
        EXPECT_LE(text.size(), 127u);
        EXPECT_FALSE(zeroFrom(buildNowPlayingPayload(text), 0));
    }
}

TEST(NowPlayingFit, AnOwnFormatLeavesTheArgumentsLessRoom) {
    // The six extra units leave 80: 40 + 40 pass unchanged, while 40 + 41 lose the album and then
    // shorten the title to 39 and the ellipsis. The album goes although this format names it.
    const std::u16string format = u"{0} \u2013 {1} ({2})"; // six units longer than "{0} - {1}"
    EXPECT_EQ(fitNowPlayingArguments(true, {xs(40), xs(40), u""}, format).arg1, xs(40));
    const auto fitted = fitNowPlayingArguments(true, {xs(40), xs(41), u"alb"}, format);
    EXPECT_EQ(fitted, (NowPlayingArguments{xs(40), xs(39) + u"\u2026", u""}));
    EXPECT_EQ(nowPlayingText(u"Music", true, fitted.arg0, fitted.arg1, u"", format).size(), 127u);
}

struct FormatCase {
    std::u16string format;
    bool valid;
    bool namesAlbum;
    std::u16string applied; // to "A", "T", "L"
};

TEST(NowPlayingFormat, TakesOnlyTheThreePlaceholdersAndAtMost64Units) {
    // A placeholder may be repeated or left out. A brace that is not part of {0}, {1} or {2}
    // refuses the format, and doubling it is no escape.
    const FormatCase cases[] = {
        {u"{0} - {1}", true, false, u"A - T"},
        {u"\u266B {1} by {0} from {2}", true, true, u"\u266B T by A from L"},
        {u"{1}{1}{0}", true, false, u"TTA"},
        {u"no placeholder", true, false, u"no placeholder"},
        {u"{3}", false, false, u""},
        {u"{0", false, false, u""},
        {u"{0}}", false, false, u""},
        {u"{{0}", false, false, u""},
        {u"{}", false, false, u""},
        {u"{ 0}", false, false, u""},
        {xs(64), true, false, xs(64)},
        {xs(65), false, false, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toUtf8(c.format));
        EXPECT_EQ(validNowPlayingFormat(c.format), c.valid);
        // A refused format is never applied, so its other expectations are only fillers.
        if (!c.valid)
            continue;
        EXPECT_EQ(formatNamesAlbum(c.format), c.namesAlbum);
        EXPECT_EQ(applyNowPlayingFormat(c.format, u"A", u"T", u"L"), c.applied);
        // The message's template over its arguments (title first) shows the same line.
        EXPECT_EQ(applyNowPlayingFormat(messageTemplate(c.format), u"T", u"A", u"L"), c.applied);
    }
    // Braces in what is filled in are the track's own.
    EXPECT_EQ(applyNowPlayingFormat(u"{0}", u"{1}", u"T", u""), u"{1}");
}

TEST(RecordingBroadcaster, LineHoldsIdSizeAndLowercaseHex) {
    const auto line = RecordingBroadcaster::formatLine(musicPayload(u"A,B", u"", u"T", false));
    // Nine characters of prefix, two digits for each of the 256 bytes, and the line end.
    ASSERT_EQ(line.size(), std::string("1351 256 ").size() + 512 + 1);
    // The 40 digits are the first 20 bytes, the ten units "\0Music\01".
    EXPECT_EQ(line.substr(0, 9 + 40), "1351 256 5c0030004d0075007300690063005c0030003100");
    EXPECT_EQ(line.back(), '\n');
}

} // namespace
} // namespace tb
