// The whole window against the substitute services when the network, the certificates, the
// clock or the picture host misbehave: the program goes on, and the messenger line follows the
// last answered poll.
#include "common/utf.h"
#include "messenger/now_playing_payload.h"
#include "spotify/sign_in/configuration.h"
#include "spotify/transport/http_client.h"
#include "spotify/web_api/picture_client.h"
#include "spotify/web_api/rest_client.h"
#include "support/eventually.h"
#include "support/form_access.h"
#include "support/sanitizer_build.h"
#include "support/scripted_form.h"
#include "support/substitute_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace tb {
namespace {

using namespace std::chrono_literals;
using test::Listener;
using test::SubstituteServer;

constexpr char kNowPlaying[] = "/v1/me/player/currently-playing";
constexpr char kTrackA[] = R"({"fixture":"currently_playing_track_playing.json"})";
constexpr char16_t kTitleA[] = u"Northern Lanterns";
constexpr char kTrackB[] = R"({"fixture":"currently_playing_track_paused_older_answer.json"})";
constexpr char16_t kTitleB[] = u"Caf\u00e9 by the Lock";

// A host name that cannot resolve, and cannot even be asked for: its first label is longer
// than DNS allows, so the resolver fails before any query leaves the machine.
const std::string kUnresolvable = "https://" + std::string(64, 'x') + ".invalid";

// The title the messenger shows after the last message; empty when cleared or never set.
std::u16string messengerTitle(const std::vector<NowPlayingPayload>& sent) {
    if (sent.empty())
        return {};
    std::u16string text;
    for (std::size_t i = 0; i + 1 < kPayloadBytes; i += 2) {
        const char16_t c = static_cast<char16_t>(sent.back()[i] | sent.back()[i + 1] << 8);
        if (c == 0)
            break;
        text += c;
    }
    // "\0Music\0<flag>\0{1} - {0}\0<title>\0<artists>\0..."
    std::vector<std::u16string> fields;
    for (std::size_t at = 0, next; at != std::u16string::npos; at = next) {
        next = text.find(u"\\0", at);
        fields.push_back(text.substr(at, next == std::u16string::npos ? next : next - at));
        if (next != std::u16string::npos)
            next += 2;
    }
    return fields.size() > 5 && fields[2] == u"1" ? fields[4] : u"";
}

long statusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::strlen(field) + 1));
    return -1;
}

class Faults : public ::testing::Test {
protected:
    SubstituteServer server;
    std::unique_ptr<ScriptedForm> h;
    std::chrono::system_clock::time_point clock = std::chrono::system_clock::now();

    // The window with the real HTTPS client, its Web API at `apiBase` (the good listener when
    // empty) and request time-outs short enough for a test to sit through.
    void start(std::string apiBase = {}, RequestTimeouts timeouts = {300ms, 300ms, 3000ms},
               std::u16string exeName = {}) {
        h = std::make_unique<ScriptedForm>(true, [&](ScriptedFrontEnd& fe) {
            storeSource(fe, 0); // the Web API's answers alone make the line
            if (!exeName.empty())
                fe.setExeName(exeName);
            HttpClientOptions options;
            options.caFile = server.caFile();
            fe.useHttpClient(makePlatformHttpClient(options));
            auto config = std::make_shared<SpotifyConfiguration>();
            config->webApiBase = apiBase.empty() ? server.url("") : apiBase;
            config->accountsBase = server.url("");
            config->clientId = u"0123456789abcdef0123456789abcdef";
            config->timeouts = timeouts;
            fe.useSpotifyConfiguration(config);
            fe.useClock([this] { return clock; });
        });
        h->form->FormCreate();
    }
    void TearDown() override { settle(); }
    void settle() {
        if (!h)
            return;
        ASSERT_TRUE(eventually([&] {
            h->frontEnd.loop.runPending();
            return runningRequestWorkers() == 0;
        }));
        h->frontEnd.loop.runPending();
    }
    // Whatever waited for the messenger line's interval is out: between two polls it has passed.
    void pollOnce() {
        TfrmMainAccess::flushLine(*h->form);
        h->form->UpdateTimerTimer();
        ASSERT_TRUE(h->frontEnd.loop.runUntil([&] { return !h->form->nowPlayingPending(); }));
    }
    void answer(const std::string& json) { server.script(kNowPlaying, json); }
    std::u16string caption(const char* name) const { return h->form->model().get(name).caption; }
    std::vector<NowPlayingPayload>& sent() { return h->frontEnd.broadcaster.sent; }
    std::u16string messenger() { return messengerTitle(sent()); }

    // Signs in as a browser would: the sign-in page redirects at once, and its code comes back
    // through the window's redirect handler, which exchanges it with the accounts service.
    void signIn() {
        ASSERT_FALSE(h->frontEnd.urlOpener.opened.empty());
        HttpClientOptions options;
        options.caFile = server.caFile();
        HttpRequest page;
        page.url = toUtf8(h->frontEnd.urlOpener.opened.back()) + "&auto_redirect=1";
        const HttpResponse redirect = makePlatformHttpClient(options)->send(page);
        ASSERT_EQ(redirect.status, 302);
        const std::string location = redirect.header("Location");
        Params params;
        for (std::size_t at = location.find('?') + 1, next; at != 0; at = next) {
            next = location.find('&', at) + 1;
            params.push_back(fromUtf8(location.substr(at, next == 0 ? next - 1 : next - 1 - at)));
        }
        std::atomic<bool> done{false};
        std::thread connection([&] {
            h->frontEnd.listener->deliver(params);
            done = true;
        });
        EXPECT_TRUE(eventually([&] {
            h->frontEnd.loop.runPending();
            return done.load();
        }));
        connection.join();
        settle();
        ASSERT_EQ(server.requests("/api/token").size(), 1u);
        ASSERT_EQ(server.requests("/api/token")[0].status, 200);
    }
};

// Each failure below HTTP leaves everything as the last answered poll set it, and the poll
// after it shows the new track.
TEST_F(Faults, FailedPollsKeepTheLastAnswerAndTheNextAnswerIsShown) {
    start();
    answer(kTrackA);
    pollOnce();
    ASSERT_EQ(messenger(), kTitleA);

    const char* failures[] = {
        R"({"action":"drop_mid_body","status":200,"fixture":"currently_playing_track_paused_older_answer.json"})",
        R"({"action":"hang"})",                                               // the read time-out
        R"({"status":200,"body":"{\"is_playing\":true,","trickle_ms":2000})", // stops mid-body
        // each piece within the read time-out, the whole past the total one
        R"({"status":200,"fixture":"currently_playing_track_paused_older_answer.json","trickle_ms":200,"chunk_bytes":64})",
        R"({"action":"drop"})",
        R"({"status":502})",
    };
    for (const char* failure : failures) {
        const auto messages = sent().size();
        const auto logLines = h->log().size();
        answer(failure);
        pollOnce();
        EXPECT_EQ(sent().size(), messages) << failure;
        // A failure on the way says why in one line; a server error says nothing.
        EXPECT_LE(h->log().size(), logLines + 1) << failure;
        for (auto i = logLines; i < h->log().size(); ++i)
            EXPECT_EQ(h->log()[i].rfind(u"The request failed: ", 0), 0u) << failure;
        EXPECT_EQ(caption("lblSong"), kTitleA) << failure;
        EXPECT_EQ(messenger(), kTitleA) << failure;
    }
    answer(kTrackB);
    pollOnce();
    EXPECT_EQ(caption("lblSong"), kTitleB);
    EXPECT_EQ(messenger(), kTitleB);
    answer(R"({"status":204})");
    pollOnce();
    EXPECT_EQ(messenger(), u"") << "nothing plays: cleared at the first answer that says so";
}

// Nothing reaches the program past a bad certificate, an unknown name or a silent port: no
// completion runs, and each such poll ends within its time-outs so the next one can start.
TEST_F(Faults, TlsNameAndConnectFailuresChangeNothing) {
    const struct {
        const char* what;
        Listener listener;
        bool unresolvable;
    } rows[] = {
        {"untrusted CA", Listener::Untrusted, false},
        {"wrong host name", Listener::WrongHost, false},
        {"expired certificate", Listener::Expired, false},
        {"name does not resolve", Listener::Good, true},
        {"no TLS handshake", Listener::Stall, false},
    };
    answer(kTrackA);
    for (const auto& row : rows) {
        start(row.unresolvable ? kUnresolvable : server.url("", row.listener));
        const auto logLines = h->log().size();
        for (int i = 0; i < 2; ++i)
            pollOnce();
        EXPECT_TRUE(sent().empty()) << row.what;
        EXPECT_EQ(caption("lblSong"), u"No Song") << row.what;
        EXPECT_EQ(caption("GroupBox1"), u"Now Playing") << row.what << ": no mark, nothing ran";
        ASSERT_EQ(h->log().size(), logLines + 2) << row.what << ": one line for each poll";
        for (auto i = logLines; i < h->log().size(); ++i)
            EXPECT_EQ(h->log()[i].rfind(u"The request failed: ", 0), 0u) << row.what;
        settle();
    }
    EXPECT_TRUE(server.requests(kNowPlaying).empty()) << "no request got past its connection";
}

// The machine sleeps past the token's lifetime: the tick after waking renews the token, and
// the line is wrong for no answered poll: cleared on the refusal, right on the next answer.
TEST_F(Faults, AfterASleepPastTheTokensLifetimeTheTokenIsRenewed) {
    start({}, {});
    signIn();
    server.script(kNowPlaying,
                  R"({"check_token":true,"fixture":"currently_playing_track_playing.json"})");
    pollOnce();
    ASSERT_EQ(messenger(), kTitleA);

    clock += 2h;
    server.expireTokens();
    server.script(
        kNowPlaying,
        R"({"check_token":true,"fixture":"currently_playing_track_paused_older_answer.json"})");
    pollOnce();
    EXPECT_NE(messenger(), kTitleA) << "the first answer after waking is a refusal or track B";
    settle(); // the renewal has come back
    const auto tokens = server.requests("/api/token");
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[1].body.rfind("grant_type=refresh_token&", 0), 0u);
    EXPECT_EQ(tokens[1].status, 200);
    pollOnce();
    EXPECT_EQ(messenger(), kTitleB);
    EXPECT_EQ(caption("lblSong"), kTitleB);
    const auto polls = server.requests(kNowPlaying);
    EXPECT_EQ(polls.back().status, 200);
    EXPECT_NE(polls.back().header("Authorization"), polls.front().header("Authorization"));
}

// The token answer is read on the redirect listener's connection thread, whose stack is no
// deeper than any other: a deeply nested body is not JSON there, and signs nothing in.
TEST_F(Faults, ADeeplyNestedTokenAnswerSignsNothingIn) {
    start({}, {});
    server.script("/api/token", R"({"status":200,"content_type":"application/json","body":")" +
                                    std::string(1000000, '[') + R"("})");
    signIn();
    pollOnce(); // the Web API's own answer: 401 without a token
    EXPECT_EQ(server.requests(kNowPlaying).back().header("Authorization"), "");
    EXPECT_EQ(server.requests(kNowPlaying).back().status, 401);
    const auto& log = h->log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], u"Response Code :401") << "before the pace's own line";
}

// Without its language files the window has blank texts, and goes on polling all the same.
TEST_F(Faults, WithoutTheLangFolderThePollGoesOn) {
    const auto folder = std::filesystem::temp_directory_path() / "tb-no-lang";
    std::filesystem::create_directories(folder);
    start({}, {}, fromUtf8((folder / "tunebeacon").string()));
    EXPECT_TRUE(h->form->model().get("cbxLanguages").items.empty());
    EXPECT_TRUE(h->frontEnd.dialogs.shown.empty());
    answer(kTrackA);
    pollOnce();
    EXPECT_EQ(caption("lblSong"), kTitleA);
    EXPECT_EQ(messenger(), kTitleA);
    EXPECT_EQ(caption("GroupBox1"), u"(\u25B6)") << "the group's caption is blank but its mark";
}

// A picture host that never stops sending: the download ends at its size limit, holds
// nothing like the body in memory, and the window goes on.
TEST_F(Faults, APictureHostServingWithoutEndIsCutAtTheLimit) {
    start({}, {});
    const struct {
        const char* what;
        const char* answer;
    } rows[] = {
        {"no length", R"({"action":"endless"})"},
        {"announces 8 GiB", R"({"action":"endless","announce_length":8589934592})"},
    };
    answer(kTrackA);
    pollOnce(); // the TLS library and the CA store are set up before the peak is taken
    const long peakBefore = statusKb("VmHWM:");
    for (const auto& row : rows) {
        server.script("/v1/me", R"({"status":200,"json":{"display_name":"Ana","images":[{"url":")" +
                                    server.url("/pictures/big.jpg") + R"("}]}})");
        server.script("/pictures/big.jpg", row.answer);
        h->form->RequestProfile();
        settle();
        EXPECT_EQ(caption("lblUsername"), u"Ana") << row.what;
        EXPECT_FALSE(h->form->model().get("imgPicture").bitmap) << row.what;
        EXPECT_TRUE(h->frontEnd.dialogs.shown.empty()) << row.what;
        EXPECT_EQ(server.requests("/pictures/big.jpg").size(), 1u) << row.what;
        server.reset();
    }
    const long grownKb = statusKb("VmHWM:") - peakBefore;
    if (!test::kSanitizedBuild) {
        EXPECT_LT(grownKb, static_cast<long>(4 * PictureClient::kSizeLimit / 1024))
            << "the downloads kept far more than their limit";
    }
    answer(kTrackB);
    pollOnce();
    EXPECT_EQ(messenger(), kTitleB);
}

} // namespace
} // namespace tb
