#include "common/utf.h"
#include "messenger/now_playing_payload.h"
#include "spotify/rest_client.h"
#include "support/eventually.h"
#include "support/fixtures.h"
#include "support/headless_form.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

namespace tb {
namespace {

class Poll : public ::testing::Test {
protected:
    HeadlessForm h{true};
    FakeHttpClient& http = *h.frontEnd.http;
    std::vector<NowPlayingPayload>& sent = h.frontEnd.broadcaster.sent;
    FormModel& model = h.form->model();

    void SetUp() override { h.form->FormCreate(); }
    void TearDown() override {
        // Workers hold the loop; let every one of them end before it goes.
        eventually([&] {
            h.frontEnd.loop.runPending();
            return runningRequestWorkers() == 0;
        });
    }

    // One tick, and the request it starts answered and handled.
    void pollOnce() {
        h.form->UpdateTimerTimer();
        ASSERT_TRUE(h.frontEnd.loop.runUntil([&] { return !h.form->nowPlayingPending(); }));
    }
    std::u16string caption(const char* name) const { return model.get(name).caption; }
    std::vector<std::u16string> logAfterStart() const {
        const auto& log = h.log();
        return {log.begin() + 4, log.end()};
    }
    static NowPlayingPayload music(std::u16string_view artist, std::u16string_view title) {
        return buildNowPlayingPayload(nowPlayingText(u"Music", true, artist, title, u""));
    }
    static NowPlayingPayload clear() {
        return buildNowPlayingPayload(nowPlayingText(u"Music", false, u"", u"", u""));
    }
};

TEST_F(Poll, PlayingTrackSetsLabelsMarkLogAndMessage) {
    http.answer(200, spotifyFixture("currently_playing_track_playing.json"));
    pollOnce();
    EXPECT_EQ(caption("lblSong"), u"Northern Lanterns");
    EXPECT_EQ(caption("lblArtists"), u"Ida Marsh");
    EXPECT_EQ(caption("GroupBox1"), u"Now Playing(\u25B6)");
    EXPECT_EQ(logAfterStart(),
              (std::vector<std::u16string>{u"=[Now Playing update]=======",
                                           u"Is Playing: true\rNorthern Lanterns - Ida Marsh,",
                                           u"============================"}));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], music(u"Ida Marsh", u"Northern Lanterns"));
}

TEST_F(Poll, PausedTrackStaysInTheMessengerWithTheStopMark) {
    for (const char* fixture : {"currently_playing_track_paused.json",
                                "currently_playing_track_paused_older_answer.json"}) {
        http.answer(200, spotifyFixture(fixture));
        pollOnce();
        EXPECT_EQ(caption("GroupBox1"), u"Now Playing(\u25A0)") << fixture;
        EXPECT_EQ(h.log()[h.log().size() - 2].substr(0, 18), u"Is Playing: false\r");
    }
    EXPECT_EQ(caption("lblSong"), u"Caf\u00e9 by the Lock");
    EXPECT_EQ(caption("lblArtists"), u"S\u00f8ren Vale");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], music(u"The Tidewater Choir", u"Paper Boats"));
    EXPECT_EQ(sent[1], music(u"S\u00f8ren Vale", u"Caf\u00e9 by the Lock"));
}

TEST_F(Poll, LocalFileIsShownLikeAnyTrackThoughItHasNoIds) {
    http.answer(200, spotifyFixture("currently_playing_local_file.json"));
    pollOnce();
    EXPECT_EQ(caption("lblSong"), u"Kitchen Demo (Take 3)");
    EXPECT_EQ(caption("lblArtists"), u"Ida Marsh");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], music(u"Ida Marsh", u"Kitchen Demo (Take 3)"));
}

TEST_F(Poll, ArtistsAreJoinedByCommasAndAnEmptyListGivesEmptyText) {
    http.answer(200,
                R"({"is_playing":true,"item":{"name":"T","artists":[{"name":"A"},{"name":"B"}]}})");
    pollOnce();
    EXPECT_EQ(caption("lblArtists"), u"A,B");
    EXPECT_EQ(h.log()[h.log().size() - 2], u"Is Playing: true\rT - A,B,");
    http.answer(200, R"({"is_playing":true,"item":{"name":"Solo","artists":[]}})");
    pollOnce();
    EXPECT_EQ(caption("lblArtists"), u"");
    EXPECT_EQ(sent.back(), music(u"", u"Solo"));
}

TEST_F(Poll, OtherStatusesBelow500ClearEverything) {
    http.answer(200, spotifyFixture("currently_playing_track_playing.json"));
    pollOnce();
    for (int status : {204, 401, 403, 429}) {
        http.answer(status, status == 204 ? "" : R"({"error":{"status":401}})");
        pollOnce();
        EXPECT_EQ(caption("lblSong"), u"No Song");
        EXPECT_EQ(caption("lblArtists"), u"No Artist");
        EXPECT_EQ(caption("GroupBox1"), u"Now Playing(\u25A0)");
        EXPECT_EQ(sent.back(), clear());
        EXPECT_EQ(h.log().back(), u"Response Code :" + fromAscii(std::to_string(status)));
    }
    EXPECT_EQ(sent.size(), 5u);
}

TEST_F(Poll, ServerErrorsAndTransportFailuresChangeNothing) {
    http.answer(200, spotifyFixture("currently_playing_track_playing.json"));
    pollOnce();
    const auto logSize = h.log().size();
    for (int status : {500, 503}) {
        http.answer(status, "busy");
        pollOnce();
    }
    http.answer(FakeHttpClient::Handler{}); // no route to host
    pollOnce();
    EXPECT_EQ(caption("lblSong"), u"Northern Lanterns");
    EXPECT_EQ(caption("GroupBox1"), u"Now Playing(\u25B6)");
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(h.log().size(), logSize);
}

TEST_F(Poll, UnusableBodiesOnlyLogTheException) {
    http.answer(200, spotifyFixture("currently_playing_track_playing.json"));
    pollOnce();
    const std::string unusable[] = {
        spotifyFixture("currently_playing_episode_item_null.json"),
        "<html>not json</html>",
        spotifyFixture("currently_playing_episode.json"), // no artists
        R"({"item":{"name":"T","artists":[]}})",          // no is_playing
        R"([1,2])",
    };
    for (const auto& body : unusable) {
        http.answer(200, body);
        pollOnce();
        const std::u16string line = h.log().back();
        EXPECT_EQ(line.substr(0, 38), u"Raised Exception @ UpdateCurrentSong \r") << body;
        EXPECT_EQ(line.back(), u'\r') << "empty stack trace after the message";
        EXPECT_GT(line.size(), 39u) << "the failure's message is there";
    }
    EXPECT_EQ(caption("lblSong"), u"Northern Lanterns");
    EXPECT_EQ(caption("GroupBox1"), u"Now Playing(\u25B6)");
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(Poll, RequestGoesToTheResourceWithItsHeadersAndTheToken) {
    http.answer(204, "");
    pollOnce();
    const auto requests = http.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.method, "GET");
    // Before sign-in the token type is none: an empty access_token parameter.
    EXPECT_EQ(r.url, "https://api.spotify.com/v1/me/player/currently-playing?access_token=");
    auto header = [&](const std::string& name) {
        for (const auto& [k, v] : r.headers)
            if (k == name)
                return v;
        return std::string("<absent>");
    };
    EXPECT_EQ(header("Accept"), "application/json, text/plain; q=0.9, text/html;q=0.8,");
    EXPECT_EQ(header("Accept-Charset"), "UTF-8, *;q=0.8");
    EXPECT_EQ(header("Authorization"), "<absent>");
    EXPECT_EQ(r.connectTimeout, std::chrono::milliseconds(30000));
    EXPECT_EQ(r.readTimeout, std::chrono::milliseconds(30000));
    EXPECT_TRUE(r.followRedirects);
}

TEST_F(Poll, SlowAnswerSkipsTicksInsteadOfQueueingThem) {
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    http.answer([&](const HttpRequest&) {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return release; });
        HttpResponse r;
        r.status = 204;
        return r;
    });
    auto& timer = h.form->UpdateTimer();
    timer.setInterval(100);
    timer.setEnabled(true);
    h.frontEnd.loop.advance(1000); // ten ticks while the first request hangs
    EXPECT_TRUE(h.form->nowPlayingPending());
    ASSERT_TRUE(eventually([&] { return http.requests().size() == 1; }));
    h.frontEnd.loop.advance(1000);
    EXPECT_EQ(http.requests().size(), 1u);
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    ASSERT_TRUE(h.frontEnd.loop.runUntil([&] { return !h.form->nowPlayingPending(); }));
    h.frontEnd.loop.advance(100);
    h.frontEnd.loop.runUntil([&] { return !h.form->nowPlayingPending(); });
    EXPECT_EQ(http.requests().size(), 2u) << "the next tick after the answer starts one more";
    timer.setEnabled(false);
}

TEST_F(Poll, IntervalZeroNeverPolls) {
    http.answer(204, "");
    h.form->UpdateTimer().setInterval(0);
    h.form->UpdateTimer().setEnabled(true);
    h.frontEnd.loop.advance(60000);
    EXPECT_TRUE(http.requests().empty());
}

} // namespace
} // namespace tb

namespace tb {
namespace {

TEST(PollAtTheEnd, ARequestStillHangingIsAbandonedAndItsCompletionNeverRuns) {
    HeadlessFrontEnd frontEnd;
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    frontEnd.http->answer([&](const HttpRequest&) {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return release; });
        HttpResponse r;
        r.status = 200;
        r.body = R"({"is_playing":true,"item":{"name":"Late","artists":[]}})";
        return r;
    });
    auto form = std::make_unique<TfrmMain>(frontEnd.platform(), true);
    frontEnd.attach(*form);
    form->UpdateTimerTimer();
    ASSERT_TRUE(eventually([&] { return frontEnd.http->requests().size() == 1; }));
    // The event loop ends and the window goes while the answer is still on its way.
    frontEnd.loop.shutdown();
    form.reset();
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    EXPECT_TRUE(eventually([] { return runningRequestWorkers() == 0; }));
    EXPECT_TRUE(frontEnd.broadcaster.sent.empty());
}

} // namespace
} // namespace tb
