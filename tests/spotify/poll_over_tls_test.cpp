// The poll with the real HTTPS client against the substitute Web API on loopback.
#include "messenger/now_playing_payload.h"
#include "spotify/sign_in/configuration.h"
#include "spotify/transport/http_client.h"
#include "spotify/web_api/rest_client.h"
#include "support/eventually.h"
#include "support/form_access.h"
#include "support/scripted_form.h"
#include "support/substitute_server.h"

#include <gtest/gtest.h>

namespace tb {
namespace {

using test::Listener;
using test::SubstituteServer;

// Runs the form's poll through the platform's HTTPS client against a local server whose next
// answer each test scripts. SetUp wires the client, the server's certificate authority and the
// base address into the form before FormCreate; pollOnce then drives one poll to its end, and the
// tests look at the song label, the messenger messages, the log and the requests the server saw.
// The form's loop moves only when a test runs it, while the network takes real time, so a test has
// to keep the loop running to see an answer arrive.
class PollOverTls : public ::testing::Test {
protected:
    // The listener decides which address the form polls, so a derived fixture can swap the
    // certificate and keep everything else.
    explicit PollOverTls(Listener listener = Listener::Good) : listener_(listener) {}

    // Declared before the form, so it is destroyed after it and is still there while the form goes
    // away.
    SubstituteServer server;
    Listener listener_;
    std::unique_ptr<ScriptedForm> h;

    void SetUp() override {
        h = std::make_unique<ScriptedForm>(true, [&](ScriptedFrontEnd& fe) {
            storeSource(fe, 0); // the Web API's answers alone make the line
            HttpClientOptions options;
            // The client is given the substitute's own authority, so the good listener's
            // certificate can be verified like any other and verification stays on.
            options.caFile = server.caFile();
            fe.useHttpClient(makePlatformHttpClient(options));
            auto config = std::make_shared<SpotifyConfiguration>();
            config->webApiBase = server.url("", listener_);
            fe.useSpotifyConfiguration(config);
        });
        h->form->FormCreate();
    }
    void TearDown() override {
        // Keeps the loop turning until no request worker is left, so that none is still busy when
        // the form and the server are destroyed.
        eventually([&] {
            h->frontEnd.loop.runPending();
            return runningRequestWorkers() == 0;
        });
    }
    // Whatever waited for the messenger line's interval is out: between two polls it has passed.
    void pollOnce() {
        TfrmMainAccess::flushLine(*h->form);
        // Calls the timer's handler directly, so one call is one tick and the interval plays no
        // part.
        h->form->UpdateTimerTimer();
        // The request has run its course, answered or failed, once nowPlayingPending is false
        // again.
        ASSERT_TRUE(h->frontEnd.loop.runUntil([&] { return !h->form->nowPlayingPending(); }));
    }
    // The JSON tells the server how to behave (status, headers, body or fixture, delay, dropped
    // connection) and is not itself the body sent.
    void answer(const std::string& json) { server.script("/v1/me/player/currently-playing", json); }
    std::u16string song() const { return h->form->model().get("lblSong").caption; }
    std::vector<NowPlayingPayload>& sent() { return h->frontEnd.broadcaster.sent; }
};

TEST_F(PollOverTls, EachOutcomeOfTheFailureTable) {
    // The rows are one story on one form, so their order matters: each starts with the song,
    // message count and log the one before left. A 204 or a 401 clears the line and costs a
    // message, which is why the count goes 1, 1, 2, 3, 4, 5. A 429, a 503 or a lost connection
    // keeps the song and sends nothing, so it stays at 5 through all of those rows.
    struct Row {
        const char* answer;
        const char16_t* song; // what lblSong shows after it
        std::size_t messages; // messenger messages sent so far
        const char16_t* lastLog;
        std::uint32_t heldBackMs = 0; // how long the next request waits after it
    } rows[] = {
        {R"({"status":200,"fixture":"currently_playing_track_playing.json"})", u"Northern Lanterns",
         1, u"============================"},
        {R"({"status":200,"body":"<html>maintenance</html>","content_type":"text/html"})",
         u"Northern Lanterns", 1, nullptr},
        {R"({"status":204})", u"No Song", 2, u"Response Code :204"},
        {R"({"status":200,"fixture":"currently_playing_track_paused_older_answer.json"})",
         u"Caf\u00e9 by the Lock", 3, u"============================"},
        {R"({"status":401,"json":{"error":{"status":401,"message":"The access token expired"}}})",
         u"No Song", 4, u"Response Code :401"},
        {R"({"status":200,"fixture":"currently_playing_track_playing.json"})", u"Northern Lanterns",
         5, u"============================"},
        {R"({"status":429,"headers":{"Retry-After":"3"}})", u"Northern Lanterns", 5,
         u"Response Code :429", 3000},
        {R"({"status":503,"headers":{"Retry-After":"2"}})", u"Northern Lanterns", 5,
         u"Response Code :429", 2000},
        {R"({"status":503})", u"Northern Lanterns", 5, u"Response Code :429"},
        {R"({"action":"drop"})", u"Northern Lanterns", 5, u"Response Code :429"},
        {R"({"action":"drop_mid_body","status":200,"fixture":"currently_playing_track_playing.json"})",
         u"Northern Lanterns", 5, u"Response Code :429"},
        {R"({"status":200,"fixture":"currently_playing_episode_item_null.json"})", u"No Song", 6,
         nullptr},
        // "Ветер" by "Ирина", in Windows-1251
        {R"({"status":200,"content_type":"application/json; charset=windows-1251","body_b64":")"
         "eyJpc19wbGF5aW5nIjp0cnVlLCJpdGVtIjp7Im5hbWUiOiLC5fLl8CIsImFydGlzdHMiOlt7Im5hbWUiOiLI8Ojt4"
         "CJ9XX19"
         R"("})",
         u"\u0412\u0435\u0442\u0435\u0440", 7, u"============================"},
    };
    // The poll's own last line, before the pace's line that follows each completion.
    const auto lastPollLine = [&] {
        const auto& log = h->log();
        // Searches from the newest line back; rfind with position 0 tests for a prefix. Failure
        // lines are skipped too, so after a dropped connection the line found can be one from an
        // earlier row, such as Response Code :429.
        for (auto it = log.rbegin(); it != log.rend(); ++it)
            if (it->rfind(u"Next poll in ", 0) != 0 && it->rfind(u"The request failed: ", 0) != 0)
                return *it;
        return std::u16string();
    };
    // The wait asked for by the row before, since a Retry-After shows its effect only on the next
    // request.
    std::uint32_t heldBackMs = 0;
    for (const auto& row : rows) {
        answer(row.answer);
        if (heldBackMs > 0) {
            // A tick inside the wait must not start a request. The server already holds this row's
            // answer, so a request let through would use it too early.
            h->form->UpdateTimerTimer();
            EXPECT_FALSE(h->form->nowPlayingPending()) << "held back before " << row.answer;
            // Goes 5 percent and 1 ms past the wait: 3000 becomes 3151 ms and 2000 becomes 2101.
            h->frontEnd.loop.advance(heldBackMs + heldBackMs / 20 + 1);
        }
        heldBackMs = row.heldBackMs;
        pollOnce();
        EXPECT_EQ(song(), row.song) << row.answer;
        EXPECT_EQ(sent().size(), row.messages) << row.answer;
        // A null lastLog marks an answer that could not be read as a song. Only the first 37
        // characters are compared, the length of the fixed prefix, because the text after it
        // depends on the error.
        if (row.lastLog)
            EXPECT_EQ(lastPollLine(), row.lastLog) << row.answer;
        else
            EXPECT_EQ(lastPollLine().substr(0, 37), u"Raised Exception @ UpdateCurrentSong ")
                << row.answer;
    }
}

// A 200 whose body is over the limit is one that is not JSON, however it would have parsed.
TEST_F(PollOverTls, BodiesOverTheLimitAreNotJson) {
    // The name alone is already one character over the limit, so the body around it is over it
    // too.
    const std::size_t over = kServiceBodyLimit + 1;
    const std::string longName(over, 'x');
    // The first body is well-formed and would name a song, so only its size can turn it down. The
    // second is three million open brackets, which would nest very deeply in a parser, and the
    // third never ends, so reading has to stop by itself.
    const std::string rows[] = {
        R"({"status":200,"json":{"is_playing":true,"item":{"name":")" + longName +
            R"(","artists":[]}}})",
        R"({"status":200,"body":")" + std::string(3000000, '[') + R"("})",
        R"({"status":200,"action":"endless","content_type":"application/json"})",
    };
    for (const auto& row : rows) {
        answer(row);
        pollOnce();
        // No row may set a song or send a message, so both checks hold across all three rows on
        // the same form. The row is cut to 60 characters to keep megabytes out of a failure
        // message.
        EXPECT_EQ(song(), u"No Song") << row.substr(0, 60);
        EXPECT_TRUE(sent().empty()) << row.substr(0, 60);
        // Before the pace's own line, which ends every completion.
        const auto& log = h->log();
        // Guards the size() - 2 below, which would wrap around on a shorter log.
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[log.size() - 2].substr(0, 37), u"Raised Exception @ UpdateCurrentSong ")
            << row.substr(0, 60);
    }
}

TEST_F(PollOverTls, SendsTheResourceHeadersAndTokenParameter) {
    answer(R"({"status":204})");
    pollOnce();
    // These are the requests as the server received them, so what the client itself does to the
    // headers is covered too.
    const auto requests = server.requests("/v1/me/player/currently-playing");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].query, "additional_types=episode&access_token=");
    // Compared as exact text, including the comma that ends the value.
    EXPECT_EQ(requests[0].header("Accept"),
              "application/json, text/plain; q=0.9, text/html;q=0.8,");
    EXPECT_EQ(requests[0].header("Accept-Charset"), "UTF-8, *;q=0.8");
}

TEST_F(PollOverTls, SlowAnswersKeepOneRequestInFlight) {
    // The delay is real time on the server, while the timer's 50 ms are counted on the form's
    // loop.
    answer(R"({"status":204,"delay_ms":600})");
    auto& timer = h->form->UpdateTimer();
    timer.setInterval(50);
    timer.setEnabled(true);
    // Ticks keep coming while the answer is on its way: none may start a second request.
    for (int i = 0; i < 40; ++i) {
        // Forty rounds make 2000 ms on the loop, enough for 40 ticks, but only about 600 ms of
        // real time. Without the check for a pending request the server could see dozens of
        // requests.
        h->frontEnd.loop.advance(50);
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    // Stops the ticks first, so that waiting for the last answer does not start another poll.
    timer.setEnabled(false);
    h->frontEnd.loop.runUntil([&] { return !h->form->nowPlayingPending(); });
    const auto requests = server.requests("/v1/me/player/currently-playing");
    EXPECT_GE(requests.size(), 1u);
    // A second one is allowed, because the first answer may arrive just before the rounds are over
    // and the next tick then polls again.
    EXPECT_LE(requests.size(), 2u) << "about 600 ms of ticks at 50 ms gave at most two polls";
}

// The same form, client and authority, pointed at the listener whose certificate that authority
// does not vouch for.
class PollOverUntrustedTls : public PollOverTls {
protected:
    PollOverUntrustedTls() : PollOverTls(Listener::Untrusted) {}
};

TEST_F(PollOverUntrustedTls, AnUntrustedCertificateIsATransportFailure) {
    answer(R"({"status":200,"fixture":"currently_playing_track_playing.json"})");
    // Taken before the poll because starting the form may already have logged lines; only the
    // growth is checked.
    const auto logSize = h->log().size();
    pollOnce();
    EXPECT_EQ(song(), u"No Song");
    EXPECT_EQ(h->form->model().get("GroupBox1").caption, u"Now Playing") << "no mark: nothing ran";
    EXPECT_TRUE(sent().empty());
    // An assertion, so that back() below is sure to be the line this poll added.
    ASSERT_EQ(h->log().size(), logSize + 1) << "one line that says why";
    EXPECT_EQ(h->log().back().rfind(u"The request failed: ", 0), 0u);
    EXPECT_NE(h->log().back().find(u"certificate"), std::u16string::npos)
        << toUtf8(h->log().back());
    // The handshake fails before any HTTP is sent, so the scripted answer is never used and the
    // server has no request to show.
    EXPECT_TRUE(server.requests("/v1/me/player/currently-playing").empty());
}

} // namespace
} // namespace tb
