/*
 * Checks the tools with which a user sends a line by hand, from the typed text to the exact block
 * the messenger gets. An answer is queued in the scripted dialogs first, then a button is raised
 * or its handler called, and then the recorded messages and boxes are read. The form, dialogs and
 * broadcaster of one ScriptedForm share that state, so counts run on within a test. FormCreate is
 * called only by the test that stores a format.
 */
#include "common/utf.h"
#include "messenger/now_playing_payload.h"
#include "messenger/prompt_split.h"
#include "support/scripted_form.h"

#include <gtest/gtest.h>

namespace tb {
namespace {

struct SplitCase {
    std::u16string typed, field1, field2, rest;
};

// The text after the last separator used is always the rest. "a" has no semicolon and is all rest;
// "a;b" fills field1 and rest; from two semicolons on field2 is filled as well, and further ones
// stay in the rest, as in "c;d". Spaces are kept.
TEST(PromptSplit, FollowsTheFieldRule) {
    const SplitCase cases[] = {
        {u"a;b;c", u"a", u"b", u"c"}, {u"a;b;c;d", u"a", u"b", u"c;d"},  {u"a;b", u"a", u"", u"b"},
        {u"a", u"", u"", u"a"},       {u"a;;c", u"a", u"", u"c"},        {u";;c", u"", u"", u"c"},
        {u"", u"", u"", u""},         {u" a ; b ", u" a ", u"", u" b "},
    };
    for (const auto& c : cases) {
        const auto f = splitPromptText(c.typed);
        EXPECT_EQ(f.field1, c.field1) << toUtf8(c.typed);
        EXPECT_EQ(f.field2, c.field2) << toUtf8(c.typed);
        EXPECT_EQ(f.rest, c.rest) << toUtf8(c.typed);
    }
}

class ManualTools : public ::testing::Test {
protected:
    // Must stay the first member: the two references below point into it.
    ScriptedForm h;
    ScriptedDialogs& dialogs = h.frontEnd.dialogs;
    std::vector<NowPlayingPayload>& sent = h.frontEnd.broadcaster.sent;

    // Takes the album before the title, in the order of the prompt, and hands them to
    // musicMessageText the other way round.
    static NowPlayingPayload music(std::u16string_view a, std::u16string_view album,
                                   std::u16string_view t, bool clear = false) {
        return buildNowPlayingPayload(musicMessageText(!clear, a, t, album));
    }
};

TEST_F(ManualTools, CustomNowPlayingSendsTheTypedFieldsThenSaysDone) {
    // Splits into the artists "A,B", an empty album and the title "T"; the comma is no separator.
    dialogs.inputAnswers.push_back(u"A,B;;T");
    EXPECT_TRUE(h.form->raise("btnCustomNP", UiEvent::Click));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], music(u"A,B", u"", u"T"));
    // The prompt itself is recorded as the first box, "Done" as the second.
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[0].caption, u"Set custom WLM Now Playing");
    EXPECT_EQ(dialogs.shown[0].text, u"Insert the message in the format artist;album;songname");
    EXPECT_EQ(dialogs.shown[1].kind, "warning");
    EXPECT_EQ(dialogs.shown[1].text, u"Done");
    EXPECT_EQ(dialogs.shown[1].caption, u"Custom WLM Now Playing");
}

TEST_F(ManualTools, EmptyConfirmedPromptIsAShownMessageNotAClear) {
    dialogs.inputAnswers.push_back(u"");
    h.form->btnCustomNPClick();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], music(u"", u"", u""));
    // Both have empty fields and differ only in the shown flag, "\01" against "\00" in the text.
    EXPECT_NE(sent[0], music(u"", u"", u"", true));
}

TEST_F(ManualTools, CancelledPromptSendsNothingAndShowsNoBox) {
    dialogs.inputAnswers.push_back(std::nullopt);
    h.form->btnCustomNPClick();
    dialogs.inputAnswers.push_back(std::nullopt);
    h.form->Button1Click();
    EXPECT_TRUE(sent.empty());
    // These are the two prompts themselves; no "Done" follows either of them.
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].kind, "input");
}

TEST_F(ManualTools, ExSendsItsArgumentsAsTyped) {
    dialogs.inputAnswers.push_back(u"Music;x;y");
    h.form->Button1Click();
    ASSERT_EQ(sent.size(), 1u);
    // Argument 0 stays empty and the template is the plain one: nothing is exchanged here.
    EXPECT_EQ(sent[0], buildNowPlayingPayload(nowPlayingText(u"Music", true, u"", u"x", u"y")));
    EXPECT_EQ(dialogs.shown[0].text, u"Insert the message in the format mode;p1;p2");
    EXPECT_EQ(dialogs.shown.back().text, u"Done");
}

TEST_F(ManualTools, TooLongCustomMessageIsShortenedAndTooLongExIsRefused) {
    // 100 units of title alone: the title keeps 85 of them and gains the ellipsis.
    dialogs.inputAnswers.push_back(u"A;alb;" + std::u16string(100, u'x'));
    h.form->btnCustomNPClick();
    ASSERT_EQ(sent.size(), 1u);
    // The arguments have room for 86 units. The album is dropped first, the artist takes one, and
    // the other 85 are 84 letters and the ellipsis.
    EXPECT_EQ(sent[0], music(u"A", u"", std::u16string(84, u'x') + u"\u2026"));
    EXPECT_EQ(dialogs.shown.back().text, u"Done");

    // A block that does not fit would go out blank: nothing is sent, and the box says why.
    dialogs.inputAnswers.push_back(u"Music;" + std::u16string(100, u'x') + u";y");
    // The fixed parts with "Music" and the closing character take 41 units; 100 and 1 more make
    // the 142 in the box. Unlike the custom message, this one is not shortened.
    h.form->Button1Click();
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(dialogs.shown.back().kind, "warning");
    EXPECT_EQ(dialogs.shown.back().text,
              u"This message is too long for the messenger: it has 142 characters, and the "
              u"messenger takes 127. Nothing was sent.");
    // The longest text that fits still goes out.
    dialogs.inputAnswers.push_back(u"Music;" + std::u16string(91 - 5, u'x') + u";");
    // 91 is the room for mode and arguments together; "Music" takes 5, so 86 letters make exactly
    // 127 units.
    h.form->Button1Click();
    ASSERT_EQ(sent.size(), 2u);
    // A text that did not fit would have come out as a block of zeros.
    EXPECT_NE(sent[1], NowPlayingPayload{});
    EXPECT_EQ(dialogs.shown.back().text, u"Done");
}

// The exact block of each kind of music message, as the media player's own message lays it
// out: title, artists, album, with the template's {0} and {1} exchanged.
TEST_F(ManualTools, MusicMessagesCarryTitleArtistsAndAlbumInThatOrder) {
    // In text, "\\0" is a backslash and the digit 0, two characters that separate the fields, not
    // a U+0000.
    struct Case {
        const char* what;
        std::u16string format, artists, album, title;
        bool clear;
        std::u16string text; // without its closing U+0000
    };
    h.form->FormCreate(); // the format is a stored setting
    const std::u16string x85(85, u'x');
    const Case cases[] = {
        {"a track", u"", u"Kehlani", u"", u"Playinwitme (feat. Kehlani)", false,
         u"\\0Music\\01\\0{1} - {0}\\0Playinwitme (feat. Kehlani)\\0Kehlani\\0\\0WMContentID"},
        {"the clear", u"", u"", u"", u"", true, u"\\0Music\\00\\0{1} - {0}\\0\\0\\0\\0WMContentID"},
        {"no artists", u"", u"", u"", u"Episode 12", false,
         u"\\0Music\\01\\0{1} - {0}\\0Episode 12\\0\\0\\0WMContentID"},
        {"a long title fitted", u"", u"A", u"Alb", x85 + u"yy", false,
         u"\\0Music\\01\\0{1} - {0}\\0" + std::u16string(84, u'x') +
             u"\u2026\\0A\\0\\0WMContentID"},
        // Last: the format stays stored.
        {"a format with the album", u"{1} ({2}) / {0}", u"A,B", u"Alb", u"T", false,
         u"\\0Music\\01\\0{0} ({2}) / {1}\\0T\\0A,B\\0Alb\\0WMContentID"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty format leaves the one in use, which is the usual one until the last case
        // replaces it.
        if (!c.format.empty()) {
            h.form->model().setText("edtNowPlayingFormat", c.format);
            h.form->raise("edtNowPlayingFormat", UiEvent::Exit);
        }
        h.form->SetMSNPSM(c.artists, c.album, c.title, c.clear);
        NowPlayingPayload want{};
        // Written out by hand, low byte first, so that the expected block does not come from the
        // code under test. The zeros left over supply the closing U+0000.
        for (std::size_t i = 0; i < c.text.size(); ++i) {
            want[2 * i] = static_cast<std::uint8_t>(c.text[i] & 0xFF);
            want[2 * i + 1] = static_cast<std::uint8_t>(c.text[i] >> 8);
        }
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back(), want);
    }
}

TEST_F(ManualTools, AMessengerThatAppearsGetsTheCurrentLineWithinTwoSeconds) {
    auto& broadcaster = h.frontEnd.broadcaster;
    h.frontEnd.loop.advance(5000);
    EXPECT_TRUE(broadcaster.sentToNew.empty()) << "nothing was sent yet: nothing to repeat";
    h.form->SetMSNPSM(u"Kehlani", u"", u"Playinwitme", false);
    // Set after the line was sent, so the new window can only have it through the repeat.
    broadcaster.newReceivers = 1;
    h.frontEnd.loop.advance(2000);
    ASSERT_EQ(broadcaster.sentToNew.size(), 1u);
    EXPECT_EQ(broadcaster.sentToNew[0], sent.back());
    // Five times as long again, and still no second copy.
    h.frontEnd.loop.advance(10000);
    EXPECT_EQ(broadcaster.sentToNew.size(), 1u) << "each new window once";
}

TEST_F(ManualTools, ClearSendsTheClearMessageWithoutABox) {
    h.form->raise("btnClearNP", UiEvent::Click);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], music(u"", u"", u"", true));
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(ManualTools, TimerButtonsOnlySwitchTheTimer) {
    auto& timer = h.form->UpdateTimer();
    // An interval set by the test, so that a start button which put in its own would be noticed.
    timer.setInterval(500);
    h.form->raise("btnStartTimer", UiEvent::Click);
    // The second click of each pair must change nothing, neither turning the timer back nor
    // resetting it.
    h.form->raise("btnStartTimer", UiEvent::Click);
    EXPECT_TRUE(timer.enabled());
    EXPECT_EQ(timer.interval(), 500u);
    h.form->raise("btnStopTimer", UiEvent::Click);
    h.form->raise("btnStopTimer", UiEvent::Click);
    EXPECT_FALSE(timer.enabled());
    EXPECT_TRUE(sent.empty());
}

} // namespace
} // namespace tb
