/*
 * Drives the main form's Web API poll with a fake HTTP client, a scripted event loop and a
 * recording broadcaster, and checks the captions, the log, the messages sent and when the next
 * request goes. A test sets the fake's answer first and then ticks the form; the request runs on a
 * worker thread and its result is handled when the loop is pumped, so captions and messages are
 * read once nothing is pending. Loop time moves by advance(), while the wall clock for HTTP dates
 * stands still. The last test builds its own form, to destroy it with a request still under way.
 */
#include "common/utf.h"
#include "messenger/now_playing_payload.h"
#include "spotify/web_api/rest_client.h"
#include "support/eventually.h"
#include "support/fixtures.h"
#include "support/form_access.h"
#include "support/scripted_form.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

namespace tb {
namespace {

// Wednesday, 15 July 2026, 12:00:00 UTC: the wall clock that HTTP dates are read against.
const std::chrono::system_clock::time_point kNow{std::chrono::seconds(1784116800)};

// Each test gets a fresh form, loop and fake client, so a hold-back or a grown wait does not reach
// the next test. Within one test they do carry over, which is why the loops over rate-limit cases
// finish with an ordinary answer before the next case starts.
class Poll : public ::testing::Test {
protected:
    // The Web API alone, as the poll's own rules have it.
    ScriptedForm h{true, [](ScriptedFrontEnd& fe) {
                       // This clock does not follow loop time. A date of 12:00:45 therefore means
                       // 45 s in whichever case it stands, however much loop time the earlier
                       // cases have used up.
                       fe.useClock([] { return kNow; });
                       storeSource(fe, 0);
                   }};
    // These references point into h, and members are initialised in the order of declaration, so
    // they must stay below it. They see live state: sent grows as the form sends, without being
    // fetched again.
    FakeHttpClient& http = *h.frontEnd.http;
    std::vector<NowPlayingPayload>& sent = h.frontEnd.broadcaster.sent;
    FormModel& model = h.form->model();

    void SetUp() override { h.form->FormCreate(); }
    void TearDown() override {
        // Workers hold the loop; let every one of them end before it goes.
        eventually([&] {
            // Pumping between the checks lets completions that workers have posted run on this
            // thread while the wait goes on. The wait is for the threads themselves, as a form
            // with nothing pending does not prove that they have ended.
            h.frontEnd.loop.runPending();
            return runningRequestWorkers() == 0;
        });
    }

    // One tick, and the request it starts answered and handled; whatever waited for the
    // messenger line's interval is out first, as it is between two polls.
    void pollOnce() {
        TfrmMainAccess::flushLine(*h.form);
        h.form->UpdateTimerTimer();
        // A failed ASSERT leaves this helper but not the test that called it. A tick that is held
        // back leaves nothing pending, so the condition is true at once; a test that must know
        // whether a request went out uses tickStartsRequest() or counts http.requests().
        ASSERT_TRUE(h.frontEnd.loop.runUntil([&] { return !h.form->nowPlayingPending(); }));
    }
    // One tick; true when it started a request, which is then answered and handled.
    bool tickStartsRequest() {
        h.form->UpdateTimerTimer();
        // Read before the loop is pumped again: the completion runs on the loop, so a request the
        // worker has already answered still shows as pending here and is counted.
        if (!h.form->nowPlayingPending())
            return false;
        // EXPECT, because ASSERT returns without a value and does not compile in a function that
        // returns bool.
        EXPECT_TRUE(h.frontEnd.loop.runUntil([&] { return !h.form->nowPlayingPending(); }));
        return true;
    }
    // No tick starts a request until `ms` have passed since the last answer, and one does
    // once they have (the timers' margin of a twentieth after it included).
    void expectHeldBackFor(std::uint32_t ms, const std::string& what) {
        // For 30000 ms the first tick comes at 29999 ms and must start nothing. The second comes
        // 30000 / 20 + 2 = 1502 ms later, at 31501 ms, just past the hold-back with its margin
        // (31500 ms). That second tick consumes an answer, so the caller must set the one it
        // should meet beforehand.
        h.frontEnd.loop.advance(ms - 1);
        EXPECT_FALSE(tickStartsRequest()) << what << ": asked again before " << ms << " ms";
        h.frontEnd.loop.advance(ms / 20 + 2);
        EXPECT_TRUE(tickStartsRequest()) << what << ": still held back after " << ms << " ms";
    }
    void answerWith(int status, const char* retryAfter, std::string body = {}) {
        // The handler runs later on a worker, so it captures by copy. For retryAfter that copies
        // the pointer and not the text, so callers must pass something that outlives the handler,
        // such as a string literal. Null leaves the header out, which is a different case from an
        // unusable value.
        http.answer([=](const HttpRequest&) {
            HttpResponse r;
            r.status = status;
            r.body = body;
            r.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
            if (retryAfter)
                r.headers.emplace_back("Retry-After", retryAfter);
            return r;
        });
    }
    std::u16string caption(const char* name) const { return model.get(name).caption; }
    std::vector<std::u16string> logAfterStart() const {
        const auto& log = h.log();
        // Skips the four lines that the start of the form writes. The log must hold at least four,
        // or the range is invalid.
        return {log.begin() + 4, log.end()};
    }
    // The log without the pace's own lines.
    std::vector<std::u16string> pollLog() const {
        // Returns a new vector on each call, so an element taken from the result must be copied,
        // or used within the same expression. rfind with position 0 can match only at the start of
        // a line, so a line that merely contains "next poll in" further on is kept.
        std::vector<std::u16string> out;
        for (const auto& line : h.log())
            if (line.rfind(u"Next poll in ", 0) != 0)
                out.push_back(line);
        return out;
    }
    static NowPlayingPayload music(std::u16string_view artist, std::u16string_view title) {
        // The expected payload is built with the program's own functions, so comparing with it
        // checks which artist and title were sent and not the byte format. The artist comes first
        // here, although the log line puts the title first.
        return buildNowPlayingPayload(musicMessageText(true, artist, title, u""));
    }
    static NowPlayingPayload clear() {
        return buildNowPlayingPayload(musicMessageText(false, u"", u"", u""));
    }
};

TEST_F(Poll, PlayingTrackSetsLabelsMarkLogAndMessage) {
    http.answer(200, spotifyFixture("currently_playing_track_playing.json"));
    pollOnce();
    EXPECT_EQ(caption("lblSong"), u"Northern Lanterns");
    EXPECT_EQ(caption("lblArtists"), u"Ida Marsh");
    EXPECT_EQ(caption("GroupBox1"), u"Now Playing(\u25B6)");
    // The exact list also fixes the order: the track's three lines come first and the pace's line
    // last. The artists in the log end in a comma, which the caption does not have.
    EXPECT_EQ(logAfterStart(),
              (std::vector<std::u16string>{u"=[Now Playing update]=======",
                                           u"Is Playing: true\rNorthern Lanterns - Ida Marsh,",
                                           u"============================",
                                           u"Next poll in 500 ms: change"}));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], music(u"Ida Marsh", u"Northern Lanterns"));
}

TEST_F(Poll, PausedTrackStaysInTheMessengerWithTheStopMark) {
    for (const char* fixture : {"currently_playing_track_paused.json",
                                "currently_playing_track_paused_older_answer.json"}) {
        http.answer(200, spotifyFixture(fixture));
        pollOnce();
        EXPECT_EQ(caption("GroupBox1"), u"Now Playing(\u25A0)") << fixture;
        // With the pace's line filtered out, the last line is the closing rule and the one before
        // it describes the track. "Is Playing: false" and the \r after it make the 18 characters
        // compared.
        EXPECT_EQ(pollLog()[pollLog().size() - 2].substr(0, 18), u"Is Playing: false\r");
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
    EXPECT_EQ(pollLog()[pollLog().size() - 2], u"Is Playing: true\rT - A,B,");
    // An empty list of artists is a usable answer: the track is still shown and sent, with empty
    // text for the artist. It is not handled like a body that cannot be used.
    http.answer(200, R"({"is_playing":true,"item":{"name":"Solo","artists":[]}})");
    pollOnce();
    EXPECT_EQ(caption("lblArtists"), u"");
    EXPECT_EQ(sent.back(), music(u"", u"Solo"));
}

TEST_F(Poll, OtherStatusesBelow500ClearEverything) {
    http.answer(200, spotifyFixture("currently_playing_track_playing.json"));
    pollOnce();
    for (int status : {204, 401, 403}) {
        // The body names 401 even when the answer is 403, and the log must still say 403: the
        // number comes from the HTTP status and not from the JSON.
        http.answer(status, status == 204 ? "" : R"({"error":{"status":401}})");
        pollOnce();
        EXPECT_EQ(caption("lblSong"), u"No Song");
        EXPECT_EQ(caption("lblArtists"), u"No Artist");
        EXPECT_EQ(caption("GroupBox1"), u"Now Playing(\u25A0)");
        EXPECT_EQ(sent.back(), clear());
        EXPECT_EQ(pollLog().back(), u"Response Code :" + fromAscii(std::to_string(status)));
    }
    // One message for the track and one clear for each of the three statuses. A second clear in a
    // row is sent again and not dropped as a repeat.
    EXPECT_EQ(sent.size(), 4u);
}

TEST_F(Poll, ServerErrorsAndTransportFailuresChangeNothing) {
    http.answer(200, spotifyFixture("currently_playing_track_playing.json"));
    pollOnce();
    const auto logSize = pollLog().size();
    for (int status : {500, 503}) {
        http.answer(status, "busy");
        pollOnce();
    }
    EXPECT_EQ(pollLog().size(), logSize) << "a server error shows and logs nothing";
    // An empty handler makes the fake fail the request itself, so there is no status at all.
    // Unlike the 500 and 503 above, this adds a line to the log.
    http.answer(FakeHttpClient::Handler{}); // no route to host
    pollOnce();
    EXPECT_EQ(caption("lblSong"), u"Northern Lanterns");
    EXPECT_EQ(caption("GroupBox1"), u"Now Playing(\u25B6)");
    EXPECT_EQ(sent.size(), 1u);
    // A failure on the way says why, and when the next request goes.
    ASSERT_EQ(pollLog().size(), logSize + 1);
    EXPECT_EQ(pollLog().back().rfind(u"The request failed: no route to host; next poll in ", 0),
              0u);
}

TEST_F(Poll, UnusableBodiesOnlyLogTheException) {
    http.answer(200, spotifyFixture("currently_playing_track_playing.json"));
    pollOnce();
    // These answers all have status 200 and fail only when the body is read: text that is not
    // JSON, JSON that is not an object, or an object lacking a needed field. The track shown first
    // must survive each of them, which is why a good answer comes before the loop.
    const std::string unusable[] = {
        spotifyFixture("currently_playing_ad.json"), // the music resumes after it
        "<html>not json</html>",
        R"({"is_playing":true,"item":{"type":"episode","name":"E"}})", // no show
        R"({"item":{"name":"T","artists":[]}})",                       // no is_playing
        R"([1,2])",
    };
    for (const auto& body : unusable) {
        http.answer(200, body);
        pollOnce();
        // A copy, because pollLog() returns a temporary that is gone after this statement.
        const std::u16string line = pollLog().back();
        EXPECT_EQ(line.substr(0, 38), u"Raised Exception @ UpdateCurrentSong \r") << body;
        EXPECT_EQ(line.back(), u'\r') << "empty stack trace after the message";
        // The prefix takes 38 characters and the closing \r one more, so an empty message would
        // give exactly 39. Anything longer proves that there is text between them.
        EXPECT_GT(line.size(), 39u) << "the failure's message is there";
    }
    EXPECT_EQ(caption("lblSong"), u"Northern Lanterns");
    EXPECT_EQ(caption("GroupBox1"), u"Now Playing(\u25B6)");
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(Poll, AnEpisodeWithoutItemIsNoLongerTheLastTrack) {
    http.answer(200, spotifyFixture("currently_playing_track_playing.json"));
    pollOnce();
    http.answer(200, spotifyFixture("currently_playing_episode_item_null.json"));
    pollOnce();
    // The same log line as for an unusable body, but here the captions are reset and a clear is
    // sent as well. Treating both cases alike would leave the old track standing while an episode
    // plays.
    EXPECT_EQ(pollLog().back().substr(0, 38), u"Raised Exception @ UpdateCurrentSong \r");
    EXPECT_EQ(caption("lblSong"), u"No Song");
    EXPECT_EQ(caption("lblArtists"), u"No Artist");
    EXPECT_EQ(caption("GroupBox1"), u"Now Playing(\u25A0)");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent.back(), clear());
}

TEST_F(Poll, AnEpisodeShowsItsNameWithItsShowInPlaceOfTheArtists) {
    http.answer(200, spotifyFixture("currently_playing_episode.json"));
    pollOnce();
    EXPECT_EQ(caption("lblSong"), u"Episode 12: Soldering by Lamplight");
    EXPECT_EQ(caption("lblArtists"), u"Signals from the Workshop");
    EXPECT_EQ(caption("GroupBox1"), u"Now Playing(\u25B6)");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], music(u"Signals from the Workshop", u"Episode 12: Soldering by Lamplight"));
    // The request must name episodes as an additional type, or the service does not describe them
    // as episodes.
    EXPECT_EQ(http.requests().back().url.find("additional_types=episode") != std::string::npos,
              true);
}

TEST_F(Poll, TitlesInOtherCharsetsReachTheWindowAndTheMessenger) {
    // "Северный ветер" by "Ирина Морозова", each in its own charset.
    const std::u16string title =
        u"\u0421\u0435\u0432\u0435\u0440\u043d\u044b\u0439 \u0432\u0435\u0442\u0435\u0440";
    const std::u16string artist =
        u"\u0418\u0440\u0438\u043d\u0430 \u041c\u043e\u0440\u043e\u0437\u043e\u0432\u0430";
    // Both rows hold the same two names as raw bytes in different encodings, so the Content-Type
    // alone tells how to read the body. The second row puts the charset in quotes, which must be
    // taken off before the name is looked up.
    const struct {
        const char* contentType;
        std::string title, artist;
    } answers[] = {
        {"application/json; charset=windows-1251",
         "\xD1\xE5\xE2\xE5\xF0\xED\xFB\xE9\x20\xE2\xE5\xF2\xE5\xF0",
         "\xC8\xF0\xE8\xED\xE0\x20\xCC\xEE\xF0\xEE\xE7\xEE\xE2\xE0"},
        {"application/json; charset=\"KOI8-R\"",
         "\xF3\xC5\xD7\xC5\xD2\xCE\xD9\xCA\x20\xD7\xC5\xD4\xC5\xD2",
         "\xE9\xD2\xC9\xCE\xC1\x20\xED\xCF\xD2\xCF\xDA\xCF\xD7\xC1"},
    };
    for (const auto& a : answers) {
        http.answer(200,
                    R"({"is_playing":true,"item":{"name":")" + a.title +
                        R"(","artists":[{"name":")" + a.artist + R"("}]}})",
                    a.contentType);
        pollOnce();
        EXPECT_EQ(caption("lblSong"), title) << a.contentType;
        EXPECT_EQ(caption("lblArtists"), artist) << a.contentType;
        EXPECT_EQ(sent.back(), music(artist, title)) << a.contentType;
    }
}

TEST_F(Poll, RateLimitChangesNothingShownAndWritesItsStatus) {
    http.answer(200, spotifyFixture("currently_playing_track_playing.json"));
    pollOnce();
    // 429 is below 500 too, yet it must not clear the way 401 and 403 do: it says nothing about
    // what is playing.
    answerWith(429, "30", R"({"error":{"status":429,"message":"API rate limit exceeded"}})");
    pollOnce();
    EXPECT_EQ(caption("lblSong"), u"Northern Lanterns");
    EXPECT_EQ(caption("lblArtists"), u"Ida Marsh");
    EXPECT_EQ(caption("GroupBox1"), u"Now Playing(\u25B6)");
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(pollLog().back(), u"Response Code :429");
}

TEST_F(Poll, TicksWhileHeldBackStartNothing) {
    // Seen from a service: "Retry-After: 30" answered with 40 requests in 20 seconds.
    answerWith(429, "30");
    pollOnce();
    auto& timer = h.form->UpdateTimer();
    // The timer goes on ticking every half second through the wait, so it is the form that must
    // turn the ticks down. The count of requests below stays at the one made by pollOnce().
    timer.setInterval(500);
    timer.setEnabled(true);
    h.frontEnd.loop.advance(30000);
    EXPECT_FALSE(h.form->nowPlayingPending());
    EXPECT_EQ(http.requests().size(), 1u);
    http.answer(204, "");
    h.frontEnd.loop.advance(1500); // the hold-back's end, a twentieth after the 30 s
    // Stopped before the pending answer is awaited, so that no further tick can add a third
    // request to the count.
    timer.setEnabled(false);
    h.frontEnd.loop.runUntil([&] { return !h.form->nowPlayingPending(); });
    EXPECT_EQ(http.requests().size(), 2u) << "one request once the wait was over";
}

TEST_F(Poll, HoldsBackAsLongAsTheAnswerSays) {
    const std::string quota =
        R"({"error":{"status":429,"message":"Quota exceeded","reason":"QUOTA_EXCEEDED"}})";
    // A number is taken as seconds and a date as its distance from kNow, so 12:00:45 gives 45000
    // ms. The result is kept between 1 s and ten minutes: "0" and a past date give 1000, while
    // "3600" and a number too large for any integer give 600000. A value that cannot be read
    // counts as no header, which means 5 s, or 300 s when the body reports the quota. A 503 with
    // Retry-After is held back in the same way.
    const struct {
        const char* what;
        int status;
        const char* retryAfter; // none when null
        std::string body;
        std::uint32_t ms;
    } cases[] = {
        {"seconds", 429, "30", "", 30000},
        {"seconds among blanks", 429, " 12 ", "", 12000},
        {"IMF date", 429, "Wed, 15 Jul 2026 12:00:45 GMT", "", 45000},
        {"RFC 850 date", 429, "Wednesday, 15-Jul-26 12:01:00 GMT", "", 60000},
        {"asctime date", 429, "Wed Jul 15 12:00:20 2026", "", 20000},
        {"zero: not the very next tick", 429, "0", "", 1000},
        {"a date gone by", 429, "Wed, 15 Jul 2026 11:00:00 GMT", "", 1000},
        {"over ten minutes", 429, "3600", "", 600000},
        {"more digits than any clock", 429, "99999999999999999999999999", "", 600000},
        {"a date in the next century", 429, "Fri, 01 Jan 2100 00:00:00 GMT", "", 600000},
        {"negative: as none", 429, "-5", "", 5000},
        {"fraction: as none", 429, "2.5", "", 5000},
        {"words: as none", 429, "soon", "", 5000},
        {"no such day: as none", 429, "Wed, 31 Feb 2026 12:00:00 GMT", "", 5000},
        {"no header", 429, nullptr, "", 5000},
        {"quota, its Retry-After", 429, "120", quota, 120000},
        {"quota, Retry-After over ten minutes", 429, "7200", quota, 600000},
        {"quota without header", 429, nullptr, quota, 300000},
        {"quota at the top of the body", 429, nullptr, R"({"reason":"QUOTA_EXCEEDED"})", 300000},
        {"outage with seconds", 503, "20", "", 20000},
        {"outage with a date", 503, "Wed, 15 Jul 2026 12:01:30 GMT", "", 90000},
    };
    for (const auto& c : cases) {
        answerWith(c.status, c.retryAfter, c.body);
        pollOnce();
        // The request that ends the wait gets an ordinary answer, which starts the doubling
        // waits afresh for the next case.
        http.answer(204, "");
        expectHeldBackFor(c.ms, c.what);
    }
}

TEST_F(Poll, WaitsWithoutRetryAfterDoubleWhileRateLimitsGoOn) {
    const std::string quota = R"({"error":{"status":429,"reason":"QUOTA_EXCEEDED"}})";
    // Without a header the wait doubles up to a limit: 40 s is followed by 60 s and not 80 s, and
    // for the quota 2400 s by 3600 s and not 4800 s. The quota's waits may pass ten minutes, since
    // that limit applies to Retry-After values. The last wait stands twice to show that it stays
    // at the limit.
    const struct {
        std::string body;
        std::vector<std::uint32_t> waits;
    } runs[] = {
        {"", {5000, 10000, 20000, 40000, 60000, 60000}},
        {quota, {300000, 600000, 1200000, 2400000, 3600000, 3600000}},
    };
    for (const auto& run : runs) {
        answerWith(429, nullptr, run.body);
        pollOnce();
        for (const std::uint32_t ms : run.waits)
            expectHeldBackFor(ms, run.body); // its last tick meets the next 429
        // An ordinary answer ends the run; the next 429 waits the first wait again.
        http.answer(200, spotifyFixture("currently_playing_track_playing.json"));
        // The last tick of the loop above met one more 429, so a wait at the limit is running. For
        // the first run this advances 60000 + 3000 + 1 ms, just past that wait and its margin, and
        // the tick then meets the 200.
        h.frontEnd.loop.advance(run.waits.back() + run.waits.back() / 20 + 1);
        ASSERT_TRUE(tickStartsRequest());
        answerWith(429, nullptr, run.body);
        pollOnce();
        http.answer(204, ""); // and the request after it ends this run for the next
        expectHeldBackFor(run.waits.front(), "after an answer of 200");
    }
}

TEST_F(Poll, QuotaExceededSaysSoInItsOwnLine) {
    answerWith(429, nullptr, R"({"error":{"status":429,"reason":"QUOTA_EXCEEDED"}})");
    pollOnce();
    // Binding the returned temporary to a const reference keeps it alive to the end of the test.
    // The size is asserted first because the line before the last is read by index.
    const auto& log = pollLog();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], u"Response Code :429");
    EXPECT_EQ(log.back(), u"The app's quota is exceeded (QUOTA_EXCEEDED): next request in 300 s");
    EXPECT_TRUE(sent.empty());
}

TEST_F(Poll, RequestGoesToTheResourceWithItsHeadersAndTheToken) {
    http.answer(204, "");
    pollOnce();
    const auto requests = http.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.method, "GET");
    // Before sign-in the token type is none: an empty access_token parameter.
    EXPECT_EQ(r.url, "https://api.spotify.com/v1/me/player/"
                     "currently-playing?additional_types=episode&access_token=");
    // Names are compared exactly, case included. The marker for a missing header tells it apart
    // from one that was sent empty, which matters for Authorization: the token travels in the URL
    // instead.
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
        // The predicate makes the wait correct in either order: if release is set before the
        // worker gets here, it does not sleep and cannot miss the notification. The flag stays
        // true, so the second request is answered at once.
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
    // The worker records the request in its own time, so the count is polled for rather than read
    // once. From here on, a count that stays at one shows that the ticks were dropped and not
    // merely late.
    ASSERT_TRUE(eventually([&] { return http.requests().size() == 1; }));
    h.frontEnd.loop.advance(1000);
    EXPECT_EQ(http.requests().size(), 1u);
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    ASSERT_TRUE(h.frontEnd.loop.runUntil([&] { return !h.form->nowPlayingPending(); }));
    // After an answer, the next request waits at least the poll interval.
    h.frontEnd.loop.advance(500);
    // Ticks come every 100 ms, but the first answer asks for a 500 ms wait, so one more request
    // fits into this advance and not five.
    h.frontEnd.loop.runUntil([&] { return !h.form->nowPlayingPending(); });
    EXPECT_EQ(http.requests().size(), 2u) << "the next tick after the answer starts one more";
    timer.setEnabled(false);
}

TEST_F(Poll, IntervalZeroNeverPolls) {
    // An answer is ready, so a request sent by mistake would complete normally and show up in the
    // count.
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
    ScriptedFrontEnd frontEnd;
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    frontEnd.http->answer([&](const HttpRequest&) {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return release; });
        HttpResponse r;
        r.status = 200;
        // A complete playing track, which would be sent to the messenger if its completion ran. A
        // weaker body would leave the broadcaster empty in either case and prove nothing.
        r.body = R"({"is_playing":true,"item":{"name":"Late","artists":[]}})";
        return r;
    });
    // Held by pointer so that the form can be destroyed in the middle of the test, while the front
    // end it uses lives on.
    auto form = std::make_unique<TfrmMain>(frontEnd.platform(), true);
    frontEnd.attach(*form);
    form->UpdateTimerTimer();
    // Makes sure that the worker is inside the request before the form goes; otherwise the test
    // might end the loop before there was anything to abandon.
    ASSERT_TRUE(eventually([&] { return frontEnd.http->requests().size() == 1; }));
    // The event loop ends and the window goes while the answer is still on its way.
    frontEnd.loop.shutdown();
    form.reset();
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    // The handler refers to m, cv and release on this stack, so the worker must have ended before
    // the test returns. It also shows that an abandoned request still lets its thread finish.
    EXPECT_TRUE(eventually([] { return runningRequestWorkers() == 0; }));
    EXPECT_TRUE(frontEnd.broadcaster.sent.empty());
}

} // namespace
} // namespace tb
