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
    ScriptedForm h;
    ScriptedDialogs& dialogs = h.frontEnd.dialogs;
    std::vector<NowPlayingPayload>& sent = h.frontEnd.broadcaster.sent;

    static NowPlayingPayload music(std::u16string_view a, std::u16string_view album,
                                   std::u16string_view t, bool clear = false) {
        return buildNowPlayingPayload(nowPlayingText(u"Music", !clear, a, t, album));
    }
};

TEST_F(ManualTools, CustomNowPlayingSendsTheTypedFieldsThenSaysDone) {
    dialogs.inputAnswers.push_back(u"A,B;;T");
    EXPECT_TRUE(h.form->raise("btnCustomNP", UiEvent::Click));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], music(u"A,B", u"", u"T"));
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
    EXPECT_NE(sent[0], music(u"", u"", u"", true));
}

TEST_F(ManualTools, CancelledPromptSendsNothingAndShowsNoBox) {
    dialogs.inputAnswers.push_back(std::nullopt);
    h.form->btnCustomNPClick();
    dialogs.inputAnswers.push_back(std::nullopt);
    h.form->Button1Click();
    EXPECT_TRUE(sent.empty());
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].kind, "input");
}

TEST_F(ManualTools, ExPutsTheSecondFieldInArgumentOne) {
    dialogs.inputAnswers.push_back(u"Music;x;y");
    h.form->Button1Click();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], music(u"", u"y", u"x"));
    EXPECT_EQ(dialogs.shown[0].text, u"Insert the message in the format mode;p1;p2");
    EXPECT_EQ(dialogs.shown.back().text, u"Done");
}

TEST_F(ManualTools, TooLongCustomMessageIsShortenedWhileExStillSendsZeros) {
    // 100 units of title alone: the title keeps 85 of them and gains the ellipsis.
    dialogs.inputAnswers.push_back(u"A;alb;" + std::u16string(100, u'x'));
    h.form->btnCustomNPClick();
    dialogs.inputAnswers.push_back(u"Music;" + std::u16string(100, u'x') + u";y");
    h.form->Button1Click();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], music(u"A", u"", std::u16string(84, u'x') + u"\u2026"));
    EXPECT_EQ(sent[1], NowPlayingPayload{});
    EXPECT_EQ(dialogs.shown.back().text, u"Done");
}

TEST_F(ManualTools, ClearSendsTheClearMessageWithoutABox) {
    h.form->raise("btnClearNP", UiEvent::Click);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], music(u"", u"", u"", true));
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(ManualTools, TimerButtonsOnlySwitchTheTimer) {
    auto& timer = h.form->UpdateTimer();
    timer.setInterval(500);
    h.form->raise("btnStartTimer", UiEvent::Click);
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
