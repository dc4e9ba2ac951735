// Both sources at once, and the pace of the poll, on the scripted window with a fake clock:
// the player on this computer makes the line while it plays and no request goes out; the Web
// API is asked, at a pace its answers set, while it does not.
#include "common/utf.h"
#include "messenger/now_playing_payload.h"
#include "spotify/sign_in_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

namespace tb {
namespace {

constexpr char kNowPlaying[] = "https://api.test/v1/me/player/currently-playing";

// What the Web API says at a moment of the fake clock: one track after another, each with its
// real progress and length, as a listener elsewhere hears them.
struct Timeline {
    struct Track {
        std::string title;
        std::uint64_t length;
    };
    std::vector<Track> tracks;
    std::uint64_t start = 0;             // the fake clock's time the first track began
    std::optional<std::uint64_t> paused; // the clock's time playback paused at
    bool nothing = false;                // nothing plays at all (204)

    HttpResponse at(std::uint64_t now) const {
        HttpResponse a;
        a.headers.emplace_back("Content-Type", "application/json");
        if (nothing || tracks.empty()) {
            a.status = 204;
            return a;
        }
        std::uint64_t t = (paused ? *paused : now) - start;
        std::size_t i = 0;
        while (i + 1 < tracks.size() && t >= tracks[i].length)
            t -= tracks[i++].length;
        const Track& track = tracks[i];
        a.status = 200;
        a.body = R"({"progress_ms":)" + std::to_string(t) + R"(,"is_playing":)" +
                 (paused ? "false" : "true") +
                 R"(,"currently_playing_type":"track","item":{"type":"track","name":")" +
                 track.title + R"(","duration_ms":)" + std::to_string(track.length) +
                 R"(,"artists":[{"name":"Elsewhere Band"}]}})";
        return a;
    }
};

LocalPlayerState here(bool playing, std::u16string title) {
    LocalPlayerState s;
    s.present = true;
    s.playing = playing;
    s.title = std::move(title);
    s.artists = {u"Here Band"};
    return s;
}

class BothSources : public SignInFixture {
protected:
    Timeline timeline;
    std::mutex mutex; // the timeline is read on the requests' workers
    // A 429 for the next request when set.
    std::optional<std::string> limited;
    // A 403 with this body for every request while set.
    std::optional<std::string> refused;

    void SetUp() override {
        apiAnswer = [this](const HttpRequest& r) {
            std::lock_guard lock(mutex);
            if (r.url.rfind(kNowPlaying, 0) != 0) {
                HttpResponse a;
                a.status = 200;
                a.body = R"({"display_name":"Ana","images":[]})";
                a.headers.emplace_back("Content-Type", "application/json");
                return a;
            }
            if (refused) {
                HttpResponse a;
                a.status = 403;
                a.body = *refused;
                a.headers.emplace_back("Content-Type", "application/json");
                return a;
            }
            if (limited) {
                HttpResponse a;
                a.status = 429;
                a.body = *limited;
                a.headers.emplace_back("Retry-After", "20");
                a.headers.emplace_back("Content-Type", "application/json");
                limited.reset();
                return a;
            }
            return timeline.at(h->frontEnd.loop.now());
        };
    }
    // Started (with "Source" absent) and signed in; polling runs from the fake clock's 0.
    void signIn() {
        start();
        settle();
        ASSERT_TRUE(redirect({u"code=A", u"state=" + state()}).has_value());
        settle();
        ASSERT_TRUE(h->form->UpdateTimer().enabled());
    }
    // Moves the fake clock on in small steps, each request answered before the next step.
    void advance(std::uint64_t ms) {
        for (std::uint64_t done = 0; done < ms; done += 50) {
            h->frontEnd.loop.advance(50);
            settle();
        }
    }
    std::size_t polls() const { return requestsTo(kNowPlaying).size(); }
    // The last message's text, empty when it cleared the line.
    std::u16string line() const {
        const auto& sent = h->frontEnd.broadcaster.sent;
        if (sent.empty() ||
            sent.back() == buildNowPlayingPayload(musicMessageText(false, u"", u"", u"")))
            return u"";
        std::u16string text;
        for (std::size_t i = 0; i + 1 < sent.back().size(); i += 2) {
            const auto unit = static_cast<char16_t>(sent.back()[i] | (sent.back()[i + 1] << 8));
            if (unit == 0)
                break;
            text += unit;
        }
        return text;
    }
    // The pace's lines so far, without their "Next poll in " prefix.
    std::vector<std::u16string> paces() const {
        std::vector<std::u16string> out;
        for (const auto& l : log())
            if (l.rfind(u"Next poll in ", 0) == 0)
                out.push_back(l.substr(13));
        return out;
    }
    std::u16string lastPace() const {
        const auto p = paces();
        return p.empty() ? u"" : p.back();
    }
    std::u16string toolTip() const { return h->frontEnd.tray.toolTip; }
};

TEST_F(BothSources, WhileThePlayerHerePlaysNothingIsAskedAndWhenItQuitsAnotherDeviceTakesTheLine) {
    timeline.tracks = {{"Far Away", 200'000}};
    beforeCreate = [](ScriptedFrontEnd& fe) { fe.localPlayerAtStart = here(true, u"Near"); };
    signIn();
    // The start-up's four lines come first, then the follower's own.
    const auto startLog = log();
    ASSERT_GE(startLog.size(), 5u);
    EXPECT_EQ(startLog[2], u"Starting Redirect Interface");
    EXPECT_EQ(startLog[3], u"Executing Auth");
    EXPECT_EQ(startLog[4], u"Following the test's player");

    advance(30'000);
    EXPECT_EQ(polls(), 0u) << "the player here plays: no request";
    EXPECT_NE(line().find(u"Near"), std::u16string::npos);
    EXPECT_EQ(toolTip(),
              u"Tunebeacon by Marlowick\nFollowing the Spotify program on this computer");
    EXPECT_EQ(h->form->model().get("lblLineSource").caption,
              u"The line comes from the Spotify program on this computer.");

    // It pauses: its track stays with the pause mark, and the Web API is asked at once.
    h->frontEnd.localPlayer->report(here(false, u"Near"));
    settle();
    EXPECT_EQ(polls(), 1u);
    advance(kLineCoalescingInterval.count()); // the paused track went out a moment ago
    EXPECT_NE(line().find(u"Far Away"), std::u16string::npos) << "another device plays";
    EXPECT_EQ(toolTip(), u"Tunebeacon by Marlowick\nFollowing the Web API as Ana");
    // It quits: the other device's track stays, and polling goes on.
    h->frontEnd.localPlayer->report(LocalPlayerState{});
    advance(5'000);
    EXPECT_GT(polls(), 1u);
    EXPECT_NE(line().find(u"Far Away"), std::u16string::npos);

    // The other device pauses: its track stays with the pause mark, as the poll shows one.
    {
        std::lock_guard lock(mutex);
        timeline.paused = h->frontEnd.loop.now();
    }
    const auto said = log().size();
    advance(40'000);
    EXPECT_NE(line().find(u"Far Away"), std::u16string::npos);
    EXPECT_EQ(h->form->model().get("GroupBox1").caption, u"Now Playing(\u25A0)");
    const auto lines = log();
    EXPECT_NE(std::find(lines.begin() + static_cast<std::ptrdiff_t>(said), lines.end(),
                        u"Is Playing: false\rFar Away - Elsewhere Band,"),
              lines.end());
    // Nothing plays anywhere: the line is cleared, once.
    {
        std::lock_guard lock(mutex);
        timeline.nothing = true;
    }
    const auto before = h->frontEnd.broadcaster.sent.size();
    advance(40'000);
    EXPECT_EQ(h->frontEnd.broadcaster.sent.size(), before + 1);
    EXPECT_EQ(line(), u"");
    EXPECT_EQ(toolTip(), u"Tunebeacon by Marlowick\nNothing playing");

    // The player here starts again: it is the line, and the polling stops.
    h->frontEnd.localPlayer->report(here(true, u"Near Again"));
    const auto asked = polls();
    advance(60'000);
    EXPECT_EQ(polls(), asked);
    EXPECT_NE(line().find(u"Near Again"), std::u16string::npos);
}

TEST_F(BothSources, ATrackIsAskedForAgainAtItsEndAndUnchangedAnswersWaitLongerUpToTenSeconds) {
    timeline.tracks = {{"First", 40'000}, {"Second", 200'000}};
    signIn();
    advance(39'000);
    const auto p = paces();
    ASSERT_GE(p.size(), 6u);
    EXPECT_EQ(p[0], u"500 ms: change");
    EXPECT_EQ(p[1], u"1000 ms: no change");
    EXPECT_EQ(p[2], u"2000 ms: no change");
    EXPECT_EQ(p[3], u"4000 ms: no change");
    EXPECT_EQ(p[4], u"8000 ms: no change");
    EXPECT_EQ(p[5], u"10000 ms: no change");
    EXPECT_EQ(lastPace(), u"4300 ms: track end") << "at 36 s, the end at 40 s";
    const auto said = paces().size();
    // The next track reaches the messenger within a second of its start.
    advance(2'000); // 41 s
    EXPECT_NE(line().find(u"Second"), std::u16string::npos);
    EXPECT_EQ(paces().at(said), u"500 ms: change");
    // Requests in the first minute: a handful, not the 120 of a fixed 500 ms.
    advance(20'000);
    EXPECT_LE(polls(), 15u);
}

// Only numbers count as progress and length, and a progress beyond the length leaves the end
// unknown: neither may make the poll ask at every shortest wait.
TEST_F(BothSources, ProgressThatIsNoNumberOrBeyondTheLengthGivesNoTrackEnd) {
    const char* bodies[] = {
        R"({"progress_ms":"1000","is_playing":true,"item":{"name":"S","duration_ms":"2000","artists":[]}})",
        R"({"progress_ms":250000,"is_playing":true,"item":{"name":"S","duration_ms":200000,"artists":[]}})",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        h.reset();
        apiAnswer = [body](const HttpRequest&) {
            HttpResponse a;
            a.status = 200;
            a.body = body;
            a.headers.emplace_back("Content-Type", "application/json");
            return a;
        };
        signIn();
        advance(60'000);
        for (const auto& p : paces())
            EXPECT_EQ(p.find(u"track end"), std::u16string::npos) << toUtf8(p);
        EXPECT_LE(polls(), 15u);
    }
}

// A player here that comes and goes, or plays and pauses, a hundred times a second: each stop
// asks for a poll, but no two requests start closer together than the shortest wait.
TEST_F(BothSources, AFlappingPlayerHereCostsAtMostOneRequestPerShortestWait) {
    const std::pair<const char*, LocalPlayerState> flaps[] = {
        {"appears and quits", LocalPlayerState{}},
        {"plays and pauses", here(false, u"Flap")},
    };
    for (const auto& [what, off] : flaps) {
        SCOPED_TRACE(what);
        h.reset();
        timeline = {};
        timeline.tracks = {{"Far", 3'600'000}};
        signIn();
        std::vector<std::uint64_t> starts;
        auto answer = apiAnswer;
        apiAnswer = [&, answer](const HttpRequest& r) {
            if (r.url.rfind(kNowPlaying, 0) == 0) {
                std::lock_guard lock(mutex);
                starts.push_back(h->frontEnd.loop.now());
            }
            return answer(r);
        };
        for (int i = 0; i < 1000; ++i) { // ten seconds
            h->frontEnd.localPlayer->report(i % 2 ? off : here(true, u"Flap"));
            h->frontEnd.loop.advance(10);
            settle();
        }
        std::lock_guard lock(mutex);
        ASSERT_GE(starts.size(), 2u);
        for (std::size_t i = 1; i < starts.size(); ++i)
            EXPECT_GE(starts[i] - starts[i - 1], 500u) << "requests " << i - 1 << " and " << i;
        EXPECT_LE(starts.size(), 21u);
        apiAnswer = answer;
    }
}

// A request that fails on its way says why, and when the next one goes.
TEST_F(BothSources, AFailedRequestSaysWhyAndWhenTheNextGoes) {
    timeline.tracks = {{"Far", 3'600'000}};
    signIn();
    advance(1'000);
    auto answer = apiAnswer;
    apiAnswer = [answer](const HttpRequest& r) -> HttpResponse {
        if (r.url.rfind(kNowPlaying, 0) == 0)
            throw TransportError("Failed to connect to api.test port 443: Connection refused");
        return answer(r);
    };
    advance(12'000);
    bool said = false;
    for (const auto& l : log())
        said = said || (l.rfind(u"The request failed: Failed to connect to api.test port 443: "
                                u"Connection refused; next poll in ",
                                0) == 0 &&
                        l.size() > 3 && l.substr(l.size() - 3) == u" ms");
    EXPECT_TRUE(said);
    apiAnswer = answer;
}

TEST_F(BothSources, PausedOrNothingWaitsUpToThirtySecondsAndNobodySeeingUpToSixty) {
    timeline.tracks = {{"Held", 200'000}};
    timeline.paused = 0;
    signIn();
    advance(90'000);
    EXPECT_EQ(lastPace(), u"30000 ms: paused");
    {
        std::lock_guard lock(mutex);
        timeline.nothing = true;
    }
    advance(60'000);
    EXPECT_EQ(lastPace(), u"30000 ms: nothing playing");

    // No messenger window, no file, no window shown: the wait may grow to a minute.
    h->frontEnd.broadcaster.receivers = false;
    advance(100'000);
    EXPECT_EQ(lastPace(), u"60000 ms: nobody sees it");
    // A messenger window appears: the next poll is due at once, not a minute later.
    const auto asked = polls();
    const auto said = paces().size();
    h->frontEnd.broadcaster.receivers = true;
    advance(2'050);
    ASSERT_GT(polls(), asked);
    EXPECT_EQ(paces()[said], u"500 ms: change") << "and the waits start again";
}

TEST_F(BothSources, TheWindowShownOrASettingStoredEndsALongWait) {
    timeline.tracks = {{"Long", 3'600'000}};
    signIn();
    // The sign-in kept the window on the screen; the user sends it to the tray.
    h->frontEnd.show();
    h->frontEnd.loop.runPending();
    h->frontEnd.close();
    ASSERT_FALSE(h->frontEnd.visible());
    h->frontEnd.broadcaster.receivers = false;
    advance(200'000);
    ASSERT_EQ(lastPace(), u"60000 ms: nobody sees it");
    // The window comes out of the tray: a poll at once.
    auto asked = polls();
    h->form->Show1Click();
    settle();
    EXPECT_EQ(polls(), asked + 1);
    EXPECT_EQ(lastPace(), u"500 ms: change");

    advance(60'000);
    EXPECT_EQ(lastPace(), u"10000 ms: no change") << "seen now: ten seconds at most";
    // A setting stored: the wait is the poll interval again.
    h->form->raise("chkShowBalloonHint", UiEvent::Exit);
    EXPECT_EQ(h->form->UpdateTimer().interval(), 500u);
    asked = polls();
    advance(600);
    EXPECT_EQ(polls(), asked + 1);
}

TEST_F(BothSources, RateLimitsKeepTheirWaitAndTheQuotaIsShownUntilItEnds) {
    timeline.tracks = {{"Long", 3'600'000}};
    signIn();
    advance(3'000);
    {
        std::lock_guard lock(mutex);
        limited = R"({"error":{"status":429,"reason":"QUOTA_EXCEEDED"}})";
    }
    h->form->UpdateTimerTimer(); // the 429 comes now
    settle();
    EXPECT_EQ(lastPace(), u"21000 ms: quota") << "the Retry-After, and its timer margin";
    EXPECT_EQ(toolTip().rfind(u"Tunebeacon by Marlowick\nWaiting for Spotify's quota until ", 0),
              0u);
    const auto asked = polls();
    h->form->raise("chkShowBalloonHint", UiEvent::Exit); // no setting breaks the wait
    h->form->Show1Click();
    advance(19'000);
    EXPECT_EQ(polls(), asked);
    advance(3'000);
    EXPECT_GT(polls(), asked);
    EXPECT_EQ(toolTip(), u"Tunebeacon by Marlowick\nFollowing the Web API as Ana");
    {
        std::lock_guard lock(mutex);
        limited = R"({"error":{"status":429}})";
    }
    advance(3'000);
    EXPECT_EQ(lastPace(), u"21000 ms: Retry-After");
}

TEST_F(BothSources, AfterSleepThePollIsDueAtOnceAndThePlayerIsFollowedAnew) {
    timeline.tracks = {{"Long", 3'600'000}};
    signIn();
    advance(60'000);
    const auto asked = polls();
    const int starts = h->frontEnd.localPlayer->starts;
    h->form->SleepEnded();
    settle();
    EXPECT_EQ(polls(), asked + 1);
    EXPECT_EQ(h->frontEnd.localPlayer->starts, starts + 1);
    EXPECT_TRUE(h->frontEnd.localPlayer->followed());
}

TEST_F(BothSources, WithoutAClientIdThePageOffersRegistrationWhileThePlayerHereServes) {
    clientId.clear();
    beforeCreate = [](ScriptedFrontEnd& fe) { fe.localPlayerAtStart = here(true, u"Near"); };
    start();
    FormModel& m = h->form->model();
    EXPECT_TRUE(m.shown("edtClientId"));
    EXPECT_FALSE(m.shown("btnUseLocalPlayer")) << "it serves already";
    EXPECT_NE(line().find(u"Near"), std::u16string::npos);
    EXPECT_EQ(m.get("cbxSource").itemIndex, 2);
}

// The Web API's session is not the player here's: signing out or the session's end leaves its
// track as the line.
TEST_F(BothSources, TheEndOfTheWebApiSessionLeavesThePlayerHeresTrack) {
    signIn();
    h->frontEnd.localPlayer->report(here(true, u"Near"));
    TfrmMainAccess::flushLine(*h->form);
    ASSERT_NE(line().find(u"Near"), std::u16string::npos);
    const auto sent = h->frontEnd.broadcaster.sent.size();
    h->form->raise("btnSignOut", UiEvent::Click);
    TfrmMainAccess::flushLine(*h->form);
    EXPECT_EQ(h->frontEnd.broadcaster.sent.size(), sent);
    EXPECT_EQ(h->form->model().get("lblSong").caption, u"Near");
}

TEST_F(BothSources, TheLocalPlayerQuittingHandsTheLineToAnotherDeviceWithoutAClear) {
    timeline.tracks = {{"Far Away", 200'000}};
    beforeCreate = [](ScriptedFrontEnd& fe) { fe.localPlayerAtStart = here(true, u"Near"); };
    signIn();
    advance(1'000);
    ASSERT_NE(line().find(u"Near"), std::u16string::npos);
    const auto before = h->frontEnd.broadcaster.sent.size();
    h->frontEnd.localPlayer->report(LocalPlayerState{});
    advance(1'000);
    // Every message since is the other device's track (each poll's answer sends it again).
    const auto& sent = h->frontEnd.broadcaster.sent;
    ASSERT_GT(sent.size(), before);
    for (std::size_t i = before; i < sent.size(); ++i)
        EXPECT_EQ(sent[i], sent.back()) << "message " << i - before << " differs";
    EXPECT_NE(line().find(u"Far Away"), std::u16string::npos);
}

// Spotify's 403s that name their cause: the poll stops as at a session's end, the line is
// cleared once, and the page and the tooltip say what the user can do; Sign in tries again.
TEST_F(BothSources, SpotifysRefusalsStopThePollAndSayWhatToDo) {
    struct Case {
        const char* body;
        std::u16string page, tooltip, debug;
    };
    const Case cases[] = {
        {R"({"error":{"status":403,"message":"Active premium subscription required for the owner of the app"}})",
         u"Spotify refused the requests: the owner of this Spotify app needs an active Premium "
         u"subscription. Choose Sign in to try again once that is so.",
         u"Spotify refused: the app's owner needs Premium",
         u"Spotify refused the request: Active premium subscription required for the owner of "
         u"the app"},
        {R"({"error":{"status":403,"message":"User not registered in the Developer Dashboard"}})",
         u"Spotify refused the requests: your Spotify account is not one of this app's users. Add "
         u"it under the app's User Management on https://developer.spotify.com/dashboard, then "
         u"choose Sign in.",
         u"Spotify refused: add your account under the app's User Management",
         u"Spotify refused the request: User not registered in the Developer Dashboard"},
        {R"({"error":{"status":403,"message":"Insufficient client scope"}})",
         u"Spotify refused the requests: \"Insufficient client scope\". Choose Sign in to try "
         u"again.",
         u"Spotify refused: Insufficient client scope",
         u"Spotify refused the request: Insufficient client scope"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        timeline = {};
        timeline.tracks = {{"Long", 3'600'000}};
        refused.reset();
        h.reset();
        signIn();
        advance(2'000);
        ASSERT_NE(line().find(u"Long"), std::u16string::npos);
        {
            std::lock_guard lock(mutex);
            refused = c.body;
        }
        const auto sent = h->frontEnd.broadcaster.sent.size();
        h->form->UpdateTimerTimer();
        settle();
        const auto asked = polls();
        advance(60'000);
        EXPECT_EQ(polls(), asked) << "no request after the refusal";
        EXPECT_FALSE(h->form->UpdateTimer().enabled());
        EXPECT_EQ(h->frontEnd.broadcaster.sent.size(), sent + 1);
        EXPECT_EQ(line(), u"") << "cleared once";
        EXPECT_EQ(h->form->model().get("lblAuthStatus").caption, c.page);
        EXPECT_EQ(toolTip(), u"Tunebeacon by Marlowick\n" + c.tooltip);
        const auto lines = log();
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.debug), lines.end());
        EXPECT_TRUE(h->form->model().shown("btnSignIn"));
    }
    // Sign in starts over in the browser.
    const auto opened = h->frontEnd.urlOpener.opened.size();
    h->form->raise("btnSignIn", UiEvent::Click);
    settle();
    EXPECT_GT(h->frontEnd.urlOpener.opened.size(), opened);
}

TEST_F(BothSources, ASignInEndingWithinAWeekIsSaidOnThePageAndOnceInABalloon) {
    timeline.tracks = {{"Long", 3'600'000}};
    signIn();
    advance(1'000);
    const std::u16string stored = TfrmMainAccess::settingString(*h->form, u"SignInTime");
    ASSERT_FALSE(stored.empty()) << "the sign-in's time is kept with the session";
    EXPECT_EQ(h->form->model().get("lblAuthStatus").caption.find(u"ends this sign-in"),
              std::u16string::npos);
    // Six months less five days later.
    clock += std::chrono::days(31 + 28 + 31 + 30 + 31 + 30 - 5);
    advance(12'000);
    const std::u16string page = h->form->model().get("lblAuthStatus").caption;
    EXPECT_NE(page.find(u"Spotify ends this sign-in on "), std::u16string::npos) << toUtf8(page);
    advance(60'000);
    int told = 0;
    for (const auto& b : h->frontEnd.tray.balloons)
        told += b.text.find(u"Spotify ends this sign-in on ") != std::u16string::npos;
    EXPECT_EQ(told, 1);
    // Signing out forgets the time with the session.
    h->form->raise("btnSignOut", UiEvent::Click);
    EXPECT_EQ(TfrmMainAccess::settingString(*h->form, u"SignInTime"), u"");
}

TEST_F(BothSources, SignedOutTheTooltipSaysSo) {
    beforeCreate = [](ScriptedFrontEnd& fe) { storeSource(fe, 0); };
    start();
    EXPECT_EQ(toolTip(), u"Tunebeacon by Marlowick\nSigned out of Spotify");
}

} // namespace
} // namespace tb
