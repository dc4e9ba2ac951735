// The window's redirect listener under a burst of connections from another process on
// loopback, half of them malformed or stalled (tools/redirect_load.py).
#include "spotify/sign_in/configuration.h"
#include "spotify/transport/loopback_redirect_listener.h"
#include "support/eventually.h"
#include "support/sanitizer_build.h"
#include "support/scripted_form.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>

extern char** environ;

namespace tb {
namespace {

using namespace std::chrono_literals;

struct ProcessStatus {
    long threads = 0;
    long rssKb = 0;
};

ProcessStatus processStatus() {
    ProcessStatus s;
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Threads:", 0) == 0)
            s.threads = std::stol(line.substr(8));
        else if (line.rfind("VmRSS:", 0) == 0)
            s.rssKb = std::stol(line.substr(6));
    }
    return s;
}

long member(const std::string& json, const std::string& name) {
    std::smatch m;
    if (!std::regex_search(json, m, std::regex("\"" + name + "\": (-?[0-9]+)")))
        return -1;
    return std::stol(m[1]);
}

bool refused(std::uint16_t port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool failed = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0;
    ::close(s);
    return failed;
}

// tools/redirect_load.py as a child process: its result line, then it holds its stalled
// connections until release().
class LoadClient {
public:
    LoadClient(std::uint16_t port, long connections) {
        int in[2], out[2];
        EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        const std::string portText = std::to_string(port);
        const std::string count = std::to_string(connections);
        const char* argv[] = {
            TUNEBEACON_PYTHON3, TUNEBEACON_LOAD_SCRIPT, "--port", portText.c_str(),
            "--connections",    count.c_str(),          nullptr};
        EXPECT_EQ(
            ::posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        stdin_ = in[1];
        stdout_ = out[0];
    }
    ~LoadClient() {
        release();
        ::close(stdout_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    // The result line once it is there; empty while the burst goes on.
    std::string result() {
        pollfd p{stdout_, POLLIN, 0};
        while (::poll(&p, 1, 0) == 1) {
            char buffer[512];
            const ssize_t n = ::read(stdout_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            text_.append(buffer, static_cast<std::size_t>(n));
        }
        const auto end = text_.find('\n');
        return end == std::string::npos ? std::string() : text_.substr(0, end);
    }
    // Lets the stalled connections go, and the client end.
    void release() {
        if (stdin_ >= 0)
            ::close(stdin_);
        stdin_ = -1;
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    std::string text_;
};

// The program starts the browser while it listens: the browser must not keep the port, or
// the port would stay open unanswered after the first tick, and taken for the next start.
TEST(RedirectListenerAndOtherProcesses, AProgramStartedWhileListeningDoesNotHoldThePort) {
    LoopbackRedirectListener listener;
    listener.start(0, RedirectListener::WhenTaken::Fail);
    const auto port = listener.port();
    const char* argv[] = {"sleep", "30", nullptr};
    pid_t child = 0;
    ASSERT_EQ(::posix_spawnp(&child, "sleep", nullptr, nullptr, const_cast<char**>(argv), environ),
              0);
    listener.stop();
    // The child holds copies of every descriptor until its exec has closed them; a port
    // still open after that stays open for as long as the child lives.
    EXPECT_TRUE(eventually([&] { return refused(port); }, 5s));
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
}

// Every well-formed redirect is answered while stalled and broken connections keep coming;
// the listener's threads and memory stay within its limits; and the first tick still stops
// it, ending the stalled connections it holds, while the burst's stragglers are still open.
TEST(RedirectListenerUnderLoad, AnswersEveryGoodRequestWithinItsLimitsAndStopsAtTheFirstTick) {
    const char* scale = std::getenv("TUNEBEACON_LOAD_CONNECTIONS");
    const long connections = scale ? std::atol(scale) : 2000;
    LoopbackRedirectListener* listener = nullptr;
    ScriptedForm h(true, [&](ScriptedFrontEnd& fe) {
        fe.useRedirectListeners([&] {
            auto made = std::make_unique<LoopbackRedirectListener>();
            listener = made.get();
            return std::unique_ptr<RedirectListener>(std::move(made));
        });
        auto config = std::make_shared<SpotifyConfiguration>();
        config->redirectPort = 0;
        fe.useSpotifyConfiguration(config);
    });
    h.form->FormCreate();
    ASSERT_TRUE(listener && listener->active());
    const std::uint16_t port = listener->port();
    const ProcessStatus before = processStatus();

    LoadClient client(port, connections);
    ProcessStatus peak = before;
    std::string result;
    const auto limit =
        std::chrono::steady_clock::now() + std::chrono::seconds(60 + connections / 500);
    while ((result = client.result()).empty() && std::chrono::steady_clock::now() < limit) {
        // The user-interface thread at work: the handlers log through it.
        h.frontEnd.loop.runUntil([] { return false; }, 2ms);
        const ProcessStatus now = processStatus();
        peak.threads = std::max(peak.threads, now.threads);
        peak.rssKb = std::max(peak.rssKb, now.rssKb);
    }
    ASSERT_FALSE(result.empty()) << "the burst did not end";
    std::printf("load: %s; at most %ld threads and %ld kB VmRSS more than before\n", result.c_str(),
                peak.threads - before.threads, peak.rssKb - before.rssKb);
    EXPECT_EQ(member(result, "connections"), connections) << result;
    EXPECT_EQ(member(result, "answered"), member(result, "good")) << result;
    EXPECT_EQ(member(result, "refused"), 0) << result;
    const long places = static_cast<long>(RedirectListenerLimits{}.maxConnections);
    // A thread that has given back its place may still be ending as the next one starts.
    if (!test::kSanitizedBuild) {
        EXPECT_LE(peak.threads - before.threads, places + 4)
            << "connection threads beyond the limit";
        EXPECT_LT(peak.rssKb - before.rssKb, 64 * 1024) << "memory grew with the burst";
    }
    const auto logged = h.log().size();
    EXPECT_GE(logged, static_cast<std::size_t>(member(result, "good")))
        << "each well-formed redirect reached the handler";

    h.form->UpdateTimerTimer(); // the first tick, while stalled connections are still held
    EXPECT_FALSE(listener->active());
    EXPECT_TRUE(refused(port));
    EXPECT_TRUE(eventually([&] {
        h.frontEnd.loop.runPending();
        return processStatus().threads <= before.threads + 1;
    })) << "connection threads outlived the stop";
    client.release();
    EXPECT_TRUE(eventually([&] {
        h.frontEnd.loop.runPending();
        return runningRequestWorkers() == 0;
    }));
}

} // namespace
} // namespace tb
