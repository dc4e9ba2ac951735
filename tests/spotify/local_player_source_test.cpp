// The player on this computer as the source of what plays: no sign-in, the same window and
// messenger line as a poll's answer, a line cleared once when the player stops or goes, and
// the choice taking effect at once.
#include "common/utf.h"
#include "messenger/now_playing_payload.h"
#include "settings/registry.h"
#include "settings/registry_memory.h"
#include "spotify/sign_in_fixture.h"
#include "support/form_access.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace tb {
namespace {

LocalPlayerState track(bool playing, std::u16string title, std::vector<std::u16string> artists) {
    LocalPlayerState s;
    s.present = true;
    s.playing = playing;
    s.title = std::move(title);
    s.artists = std::move(artists);
    s.album = u"An Album";
    return s;
}

class LocalSource : public SignInFixture {
protected:
    FormModel& m() { return h->form->model(); }
    std::size_t sent() const { return h->frontEnd.broadcaster.sent.size(); }
    std::optional<std::int32_t> storedSource() {
        MemoryRegistry reg(h->frontEnd.settings);
        reg.OpenKey(kSettingsKey, false);
        if (!reg.ValueExists(u"Source"))
            return std::nullopt;
        return reg.ReadInteger(u"Source");
    }
    void startWithSource(std::int32_t source) {
        beforeCreate = [source](ScriptedFrontEnd& fe) {
            MemoryRegistry reg(fe.settings);
            reg.OpenKey(kSettingsKey, true);
            reg.WriteInteger(u"Source", source);
        };
        start();
    }
    // What the messenger gets for this song from a poll's answer, from a window of its own.
    NowPlayingPayload payloadOf(const std::u16string& artists, const std::u16string& title) {
        ScriptedForm other;
        other.form->SetMSNPSM(artists, u"", title, false);
        return other.frontEnd.broadcaster.sent.back();
    }
    std::vector<std::u16string> log() const { return h->log(); }
    // The player reports a state once the messenger line's interval since the last has passed
    // (whatever waited for it is out).
    void report(LocalPlayerState state) {
        TfrmMainAccess::flushLine(*h->form);
        h->frontEnd.localPlayer->report(std::move(state));
    }
};

TEST_F(LocalSource, AtStartNoSignInRunsAndThePlayerFillsTheWindowAndTheLineAsAPollWould) {
    startWithSource(1);
    EXPECT_TRUE(h->frontEnd.listener == nullptr || !listener().active());
    EXPECT_TRUE(h->frontEnd.urlOpener.opened.empty());
    EXPECT_FALSE(h->form->UpdateTimer().enabled());
    EXPECT_EQ(m().get("cbxSource").itemIndex, 1);
    EXPECT_EQ(m().get("lblAuthStatus").caption,
              u"No sign-in is needed: Tunebeacon follows the Spotify program on this computer.");
    EXPECT_FALSE(m().shown("btnSignIn"));
    EXPECT_EQ(m().get("lblUsername").caption, u"Spotify on this computer");
    ASSERT_NE(h->frontEnd.localPlayer, nullptr);

    const std::u16string title = u"Song \U0001F3B5 \u6771\u4EAC";
    report(track(true, title, {u"First Artist", u"Second, Artist"}));
    EXPECT_EQ(m().get("lblSong").caption, title);
    EXPECT_EQ(m().get("lblArtists").caption, u"First Artist,Second, Artist");
    EXPECT_EQ(m().get("GroupBox1").caption, u"Now Playing(\u25B6)");
    const auto l = log();
    ASSERT_GE(l.size(), 3u);
    EXPECT_EQ(l[l.size() - 3], u"=[Now Playing update]=======");
    EXPECT_EQ(l[l.size() - 2], u"Is Playing: true\r" + title + u" - First Artist,Second, Artist,");
    EXPECT_EQ(h->frontEnd.broadcaster.sent.back(),
              payloadOf(u"First Artist,Second, Artist", title));
    EXPECT_TRUE(h->frontEnd.http->requests().empty()) << "no request of any kind";
}

// Without a media session only the window's title tells what plays: the page says which
// Spotify setting gives the rest, and the tooltip says where the line comes from.
TEST_F(LocalSource, AWindowTitleAloneIsSaidWithTheSettingThatGivesMore) {
    startWithSource(1);
    LocalPlayerState titleOnly = track(true, u"Song", {u"Artist"});
    titleOnly.album.clear();
    titleOnly.titleOnly = true;
    report(titleOnly);
    EXPECT_EQ(m().get("lblSong").caption, u"Song");
    EXPECT_EQ(h->frontEnd.tray.toolTip,
              u"Tunebeacon by Marlowick\nFollowing the Spotify program's window title");
    EXPECT_EQ(m().get("lblLineSource").caption,
              u"The line comes from the Spotify program's window title. Turn on \"Show desktop "
              u"overlay when using media keys\" in Spotify's Settings (Display) for the album, "
              u"the pause and the cover.");
    report(track(true, u"Song", {u"Artist"})); // a media session appeared
    EXPECT_EQ(h->frontEnd.tray.toolTip,
              u"Tunebeacon by Marlowick\nFollowing the Spotify program on this computer");
}

// A language applied (also by leaving a Settings field) or another source chosen puts the
// caption back from the language: the mark of what the line shows stays on it.
TEST_F(LocalSource, TheMarkSurvivesALanguageAndASourceChange) {
    startWithSource(1);
    report(track(true, u"Song", {u"Artist"}));
    ASSERT_EQ(m().get("GroupBox1").caption, u"Now Playing(\u25B6)");
    h->form->SetLanguage(u"de-DE");
    EXPECT_EQ(m().get("GroupBox1").caption, u"L\u00E4uft gerade(\u25B6)");
    EXPECT_EQ(m().get("lblSong").caption, u"Song") << "the track stays";
    m().setItemIndex("cbxSource", 2);
    h->form->raise("cbxSource", UiEvent::CloseUp);
    settle();
    EXPECT_EQ(m().get("GroupBox1").caption, u"L\u00E4uft gerade(\u25B6)");
    report(track(false, u"Song", {u"Artist"}));
    h->form->SetLanguage(u"en-US");
    EXPECT_EQ(m().get("GroupBox1").caption, u"Now Playing(\u25A0)");
}

// Nobody signed in: the heading is who the page is about.
TEST_F(LocalSource, TheHeadingSaysSpotifyOnThisComputerWhileThePlayerHereMakesTheLine) {
    struct Case {
        std::int32_t source;
        bool playerHere;
        std::u16string heading;
    };
    const Case cases[] = {
        {1, true, u"Spotify on this computer"}, {1, false, u"Spotify on this computer"},
        {2, true, u"Spotify on this computer"}, {2, false, u"Not Authenticated"},
        {0, true, u"Not Authenticated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Source " << c.source << ", player " << c.playerHere);
        h.reset();
        startWithSource(c.source);
        settle();
        if (c.playerHere && h->frontEnd.localPlayer) // the Web API alone follows no player
            report(track(true, u"Song", {u"Artist"}));
        EXPECT_EQ(m().get("lblUsername").caption, c.heading);
    }
}

TEST_F(LocalSource, PauseShowsTheMarkAndAStopOrTheEndOfThePlayerClearsTheLineOnce) {
    startWithSource(1);
    report(track(true, u"One", {u"A"}));
    report(track(false, u"One", {u"A"}));
    EXPECT_EQ(m().get("GroupBox1").caption, u"Now Playing(\u25A0)");
    EXPECT_EQ(h->frontEnd.broadcaster.sent.back(), payloadOf(u"A", u"One"));
    report(track(true, u"Two", {u"B"}));
    EXPECT_EQ(m().get("lblSong").caption, u"Two");

    auto stopped = track(false, u"Two", {u"B"});
    stopped.stopped = true;
    report(stopped);
    EXPECT_EQ(m().get("lblSong").caption, u"No Song") << "a stop clears what it still names";
    EXPECT_EQ(log().back(), u"The Spotify program on this computer stopped");
    report(track(true, u"Two", {u"B"}));

    const auto before = sent();
    LocalPlayerState gone;
    report(gone);
    EXPECT_EQ(log().back(), u"The Spotify program on this computer quit");
    report(gone);
    LocalPlayerState stoppedEmpty;
    stoppedEmpty.present = true;
    report(stoppedEmpty);
    EXPECT_EQ(sent(), before + 1) << "cleared once";
    EXPECT_EQ(m().get("lblSong").caption, u"No Song");
    // The player comes back.
    report(track(true, u"Three", {u"C"}));
    EXPECT_EQ(sent(), before + 2);
    EXPECT_EQ(m().get("lblSong").caption, u"Three");
}

// A player that changes track 3,900 times a second: the window follows every change, the
// messenger at most once a quarter second, ending with the last; the DEBUG page's Clear is a
// person's act and goes out at once, and the program's end sends what still waits.
TEST_F(LocalSource, AFloodOfTracksIsPacedForTheMessengerAndEndsWithTheLastOne) {
    startWithSource(1);
    auto& player = *h->frontEnd.localPlayer;
    const auto& sentList = h->frontEnd.broadcaster.sent;
    const auto before = sent();
    int n = 0;
    for (int ms = 0; ms < 1000; ++ms) {
        for (int i = 0; i < 4 && n < 3900; ++i)
            player.report(track(true, u"Track " + fromUtf8(std::to_string(++n)), {u"Flood"}));
        h->frontEnd.loop.advance(1);
    }
    EXPECT_EQ(m().get("lblSong").caption, u"Track 3900");
    h->frontEnd.loop.advance(kLineCoalescingInterval.count());
    EXPECT_LE(sent() - before, 5u);
    EXPECT_EQ(sentList.back(), payloadOf(u"Flood", u"Track 3900"));

    player.report(track(true, u"After", {u"Flood"}));
    player.report(track(true, u"Waits", {u"Flood"}));
    h->form->btnClearNPClick();
    EXPECT_EQ(sentList.back(), buildNowPlayingPayload(musicMessageText(false, u"", u"", u"")));
    player.report(track(true, u"Last", {u"Flood"}));
    const auto waiting = sent();
    h->form.reset(); // the program ends
    EXPECT_EQ(sentList.size(), waiting + 1);
    EXPECT_EQ(sentList.back(), payloadOf(u"Flood", u"Last"));
}

TEST_F(LocalSource, TheChoiceTakesEffectAtOnceBothWays) {
    startWithSource(0);
    settle();
    ASSERT_TRUE(redirect({u"code=A", u"state=" + state()}).has_value());
    settle();
    pollOnce();
    ASSERT_TRUE(h->form->UpdateTimer().enabled());

    m().setItemIndex("cbxSource", 1);
    h->form->raise("cbxSource", UiEvent::CloseUp);
    EXPECT_EQ(storedSource(), 1);
    EXPECT_FALSE(h->form->UpdateTimer().enabled());
    EXPECT_FALSE(listener().active());
    ASSERT_NE(h->frontEnd.localPlayer, nullptr);
    EXPECT_TRUE(h->frontEnd.localPlayer->followed());
    const auto requests = h->frontEnd.http->requests().size();
    report(track(true, u"Local", {u"Me"}));
    EXPECT_EQ(m().get("lblSong").caption, u"Local");
    pollOnce(); // a tick that was already on its way does nothing now
    EXPECT_EQ(h->frontEnd.http->requests().size(), requests);

    const auto before = sent();
    const auto opened = h->frontEnd.urlOpener.opened.size();
    m().setItemIndex("cbxSource", 0);
    h->form->raise("cbxSource", UiEvent::CloseUp);
    EXPECT_EQ(storedSource(), 0);
    TfrmMainAccess::flushLine(*h->form);
    EXPECT_EQ(sent(), before + 1) << "the player's song is cleared once";
    EXPECT_EQ(m().get("lblUsername").caption, u"Not Authenticated");
    EXPECT_EQ(h->frontEnd.urlOpener.opened.size(), opened + 1) << "the Web API signs in again";
    EXPECT_TRUE(listener().active());
}

TEST_F(LocalSource, WithoutAClientIdThePageOffersThePlayerInstead) {
    clientId.clear();
    startWithSource(0);
    EXPECT_TRUE(m().shown("btnUseLocalPlayer"));
    EXPECT_EQ(storedSource(), 0) << "nothing is written until the user chooses";
    h->form->raise("btnUseLocalPlayer", UiEvent::Click);
    EXPECT_EQ(storedSource(), 1);
    EXPECT_EQ(m().get("cbxSource").itemIndex, 1);
    EXPECT_FALSE(m().shown("btnUseLocalPlayer"));
    EXPECT_FALSE(m().shown("edtClientId"));
    EXPECT_TRUE(h->frontEnd.localPlayer->followed());
}

TEST_F(LocalSource, ASourceOfZeroIsTheWebApiAndOneOfAnotherTypeBoth) {
    startWithSource(0);
    EXPECT_TRUE(listener().active());
    EXPECT_EQ(h->frontEnd.localPlayer, nullptr);
    EXPECT_EQ(m().get("cbxSource").itemIndex, 0);
    beforeCreate = [](ScriptedFrontEnd& fe) {
        MemoryRegistry reg(fe.settings);
        reg.OpenKey(kSettingsKey, true);
        reg.WriteString(u"Source", u"1");
    };
    start();
    EXPECT_TRUE(listener().active());
    ASSERT_NE(h->frontEnd.localPlayer, nullptr);
    EXPECT_TRUE(h->frontEnd.localPlayer->followed());
    EXPECT_EQ(m().get("cbxSource").itemIndex, 2);
    EXPECT_TRUE(h->frontEnd.dialogs.shown.empty());
}

} // namespace
} // namespace tb
