/*
 * Tests LoopbackRedirectListener over real loopback sockets: the bytes it answers, the port it
 * takes, its limits, and how it stops while a handler runs. Client sends raw bytes and reads until
 * the connection closes, and Reply splits the result for the checks. Most listeners start on port
 * 0 and report the port they got, so tests do not compete for a fixed one. Handlers run on another
 * thread than the test, so what they record is shared under a mutex or passed through promises.
 * Where the user-interface thread matters, the test's thread plays it by pumping a FakeUiLoop.
 */
#include "spotify/transport/loopback_redirect_listener.h"

#include "common/app_error.h"
#include "shell/scripted/fake_ui_loop.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace tb {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;
using namespace std::string_literals;

// Generous limits that only catch a hang; no test depends on timing.
constexpr auto kHang = 20s;

// One raw connection to the listener, as a browser or a hostile visitor would make it.
class Client {
public:
    // Throws boost::system::system_error when nobody listens; the racing test below relies on that
    // to notice a stopped listener.
    explicit Client(const tcp::endpoint& endpoint) : socket_(io_) { socket_.connect(endpoint); }

    void send(std::string_view bytes) {
        // The listener may close before it has taken all the bytes, as with an oversized request.
        // The tests judge by what can be read back, so a failed write does not matter.
        boost::system::error_code ignored;
        asio::write(socket_, asio::buffer(bytes.data(), bytes.size()), ignored);
    }

    // All bytes until the listener closes the connection; none when it is still open after
    // the limit.
    std::optional<std::string> readToEnd(std::chrono::steady_clock::duration limit = kHang) {
        std::string bytes;
        bool ended = false;
        // Without a completion condition the read goes on until an error, normally end of file.
        // The error code is not looked at, so a reset connection counts as ended too, with the
        // bytes received so far.
        asio::async_read(socket_, asio::dynamic_buffer(bytes),
                         [&](boost::system::error_code, std::size_t) { ended = true; });
        // An io_context that ran out of work stays stopped until it is restarted; without this a
        // later run would return at once.
        io_.restart();
        // Returns as soon as the read completes, because no other work is left; the limit is used
        // up only when the connection stays open.
        io_.run_for(limit);
        if (!ended) {
            // The pending read refers to the locals bytes and ended. Closing the socket cancels
            // it, and the run below lets its completion handler finish before those locals go
            // away.
            socket_.close();
            io_.restart();
            io_.run();
            return std::nullopt;
        }
        return bytes;
    }

private:
    // socket_ is built on io_, so io_ is declared first and destroyed last.
    asio::io_context io_;
    tcp::socket socket_;
};

// An answer taken apart; header names in lower case.
struct Reply {
    std::string statusLine;
    std::map<std::string, std::string> headers;
    std::string body;

    explicit Reply(const std::string& raw) {
        const auto end = raw.find("\r\n\r\n");
        // Without a blank line nothing is split. A connection closed unanswered gives "" here,
        // with no headers, so headers.at() would throw.
        if (end == std::string::npos) {
            statusLine = raw;
            return;
        }
        body = raw.substr(end + 4);
        std::size_t at = 0;
        // Each pass takes one line and moves past its line break. For "HTTP/1.1 200 OK\r\nA:
        // b\r\n\r\n", end is 21: the first pass moves at to 17, the second finds the break at 21
        // and moves at to 23, which ends the loop.
        for (bool first = true; at < end; first = false) {
            auto next = raw.find("\r\n", at);
            const auto line = raw.substr(at, next - at);
            at = next + 2;
            if (first) {
                statusLine = line;
                continue;
            }
            const auto colon = line.find(':');
            // A line without a colon becomes a name with an empty value, because substr() up to
            // npos takes the whole line.
            std::string name = line.substr(0, colon);
            // tolower() is undefined for negative values, hence the detour through unsigned char.
            for (auto& ch : name)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            const auto value = colon == std::string::npos ? std::string::npos
                                                          : line.find_first_not_of(' ', colon + 1);
            // A repeated header keeps only its last value.
            headers[name] = value == std::string::npos ? "" : line.substr(value);
        }
    }
    bool has(const std::string& name) const { return headers.count(name) != 0; }
};

// Three outcomes to tell apart: text is an answer, "" is a connection closed without one, and
// nullopt is a connection still open after kHang. A failed connect throws.
std::optional<std::string> roundTrip(const tcp::endpoint& endpoint, std::string_view request) {
    Client client(endpoint);
    client.send(request);
    return client.readToEnd();
}

std::string get(std::string_view target) {
    return "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

bool ipv6Loopback() {
    asio::io_context io;
    tcp::acceptor probe(io);
    boost::system::error_code ec;
    // Opening a v6 socket can succeed on a machine that has no ::1, so the probe binds to it as
    // well. Port 0 avoids a clash, and the acceptor gives the port back on return.
    probe.open(tcp::v6(), ec);
    if (!ec)
        probe.bind({asio::ip::address_v6::loopback(), 0}, ec);
    return !ec;
}

bool refused(const tcp::endpoint& endpoint) {
    asio::io_context io;
    tcp::socket socket(io);
    boost::system::error_code ec;
    socket.connect(endpoint, ec);
    // Only an active refusal counts; any other error gives false, just like a successful connect.
    return ec == asio::error::connection_refused;
}

// Runs the hand-overs waiting for the test's thread, which plays the user-interface thread,
// until the condition holds.
bool pumpUntil(FakeUiLoop& ui, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kHang;
    while (std::chrono::steady_clock::now() < deadline) {
        // Pumps before testing, so a condition that depends on a queued hand-over can hold in the
        // first pass.
        ui.runPending();
        if (done())
            return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

template <typename T> bool ready(const std::future<T>& f) {
    // A zero wait only polls. The future must still be valid, so ask before calling get().
    return f.wait_for(0s) == std::future_status::ready;
}

// stop() called the way the user-interface thread calls it: nothing is pumped until it
// returns. False when it did not return; the hand-overs are then run so the test can end.
bool stopsWithoutPumping(RedirectListener& listener, FakeUiLoop& ui) {
    // The future from std::async waits in its destructor for the task to end. Returning false
    // while stop() still waits for a hand-over would therefore block for good, which is why the
    // loop is pumped first.
    auto stopped = std::async(std::launch::async, [&] { listener.stop(); });
    if (stopped.wait_for(kHang) == std::future_status::ready)
        return true;
    pumpUntil(ui, [&] { return ready(stopped); });
    return false;
}

class RedirectListenerTest : public ::testing::Test {
protected:
    // Port 0 lets the system choose a free port, which v4() and v6() then read back from the
    // listener.
    void start(RedirectListenerLimits limits = {}) {
        listener = std::make_unique<LoopbackRedirectListener>(limits);
        listener->setHandler([this](const Params& params) {
            // The handler runs on a thread of the listener while the test reads calls, so both
            // sides take the mutex. A test changes page before start(), whereas throws is atomic
            // and can be switched between requests.
            std::lock_guard lock(mutex);
            // Recorded before the throw, so failing calls are counted too.
            calls.push_back(params);
            if (throws)
                throw AppError(u"REST request failed: test");
            return page;
        });
        listener->start(0, RedirectListener::WhenTaken::Fail);
        ASSERT_TRUE(listener->active());
        ASSERT_NE(listener->port(), 0);
    }
    tcp::endpoint v4() const { return {asio::ip::address_v4::loopback(), listener->port()}; }
    tcp::endpoint v6() const { return {asio::ip::address_v6::loopback(), listener->port()}; }
    std::vector<Params> handlerCalls() {
        std::lock_guard lock(mutex);
        return calls;
    }

    std::unique_ptr<LoopbackRedirectListener> listener;
    // One character that ISO-8859-1 can hold and one that it cannot, so both ways of encoding are
    // exercised.
    std::optional<std::u16string> page = u"<p>Caf\u00e9 \u20ac</p>";
    std::atomic<bool> throws = false;
    std::mutex mutex;
    std::vector<Params> calls;
};

TEST_F(RedirectListenerTest, AnswersThePageInIso88591AndClosesTheConnection) {
    start();
    const auto raw = roundTrip(v4(), get("/?code=abc"));
    ASSERT_TRUE(raw);
    const Reply reply(*raw);
    EXPECT_EQ(reply.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(reply.headers.at("content-type"), "text/html; charset=ISO-8859-1");
    EXPECT_EQ(reply.headers.at("connection"), "close");
    // U+00E9 becomes the single byte E9. U+20AC has no place in ISO-8859-1 and becomes a character
    // reference with its decimal value, 0x20AC = 8364. The body is 19 bytes, and Content-Length
    // must count these encoded bytes, not the characters of the page.
    EXPECT_EQ(reply.body, "<p>Caf\xe9 &#8364;</p>");
    EXPECT_EQ(reply.headers.at("content-length"), std::to_string(reply.body.size()));
    EXPECT_EQ(handlerCalls(), std::vector<Params>{{u"code=abc"}});
}

TEST_F(RedirectListenerTest, MethodDecidesWhetherTheHandlerRunsAndWhatIsSent) {
    start();
    const std::string pageBytes = "<p>Caf\xe9 &#8364;</p>";
    // GET, HEAD and POST reach the handler; other methods get an empty 200 without a content type.
    // Methods are case-sensitive, so "get" is one of the others.
    const struct {
        std::string request;
        bool handled;
        bool body;
    } cases[] = {
        {get("/?code=1"), true, true},
        {"HEAD /?code=1 HTTP/1.1\r\nHost: x\r\n\r\n", true, false},
        {"POST /?code=1 HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", true, true},
        {"PUT /?code=1 HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", false, false},
        {"DELETE /?code=1 HTTP/1.1\r\nHost: x\r\n\r\n", false, false},
        {"OPTIONS /?code=1 HTTP/1.1\r\nHost: x\r\n\r\n", false, false},
        {"get /?code=1 HTTP/1.1\r\nHost: x\r\n\r\n", false, false},
    };
    for (const auto& c : cases) {
        // Calls add up over the loop, so each case is measured against the count just before it.
        const auto before = handlerCalls().size();
        const auto raw = roundTrip(v4(), c.request);
        ASSERT_TRUE(raw) << c.request;
        const Reply reply(*raw);
        EXPECT_EQ(reply.statusLine, "HTTP/1.1 200 OK") << c.request;
        EXPECT_EQ(reply.headers.at("connection"), "close") << c.request;
        EXPECT_EQ(handlerCalls().size(), before + (c.handled ? 1 : 0)) << c.request;
        EXPECT_EQ(reply.has("content-type"), c.handled) << c.request;
        // HEAD announces the 19 bytes of the page but sends none, so the length is tied to handled
        // and not to body.
        EXPECT_EQ(reply.headers.at("content-length"),
                  std::to_string(c.handled ? pageBytes.size() : 0))
            << c.request;
        EXPECT_EQ(reply.body, c.body ? pageBytes : "") << c.request;
    }
}

TEST_F(RedirectListenerTest, NoPageOrAFailingHandlerGivesTheEmptyAnswer) {
    page.reset();
    start();
    // The first pass has a handler that returns no page, the second one that throws. The browser
    // must not see a difference.
    for (bool fail : {false, true}) {
        throws = fail;
        const auto raw = roundTrip(v4(), get("/favicon.ico"));
        ASSERT_TRUE(raw);
        const Reply reply(*raw);
        EXPECT_EQ(reply.statusLine, "HTTP/1.1 200 OK");
        EXPECT_FALSE(reply.has("content-type"));
        EXPECT_EQ(reply.headers.at("content-length"), "0");
        EXPECT_EQ(reply.headers.at("connection"), "close");
        EXPECT_EQ(reply.body, "");
    }
    // Both requests reached the handler, so its path /favicon.ico is not filtered out beforehand.
    EXPECT_EQ(handlerCalls().size(), 2u);
}

TEST_F(RedirectListenerTest, HandlerGetsQueryAndFormBodyOnItsOwnThread) {
    std::thread::id handlerThread;
    listener = std::make_unique<LoopbackRedirectListener>();
    listener->setHandler([&](const Params& params) {
        // Written before the lock is taken. The test calls handlerCalls(), which takes the same
        // lock, before it reads the id, so the read is ordered after the write.
        handlerThread = std::this_thread::get_id();
        std::lock_guard lock(mutex);
        calls.push_back(params);
        return std::optional<std::u16string>();
    });
    listener->start(0, RedirectListener::WhenTaken::Fail);
    // Covers the form decoding rules: %2B becomes "+", "+" becomes a space, and x without "="
    // stays a parameter of its own. The code therefore arrives as "a+b c".
    const std::string body = "code=a%2Bb+c&x";
    ASSERT_TRUE(roundTrip(v4(), "POST /any/path?state=%C3%A9 HTTP/1.1\r\nHost: x\r\n"
                                "Content-Type: application/x-www-form-urlencoded\r\n"
                                "Content-Length: " +
                                    std::to_string(body.size()) + "\r\n\r\n" + body));
    // Query parameters come before those of the body, and the path is not passed on. %C3%A9 is
    // decoded as UTF-8 into one character.
    EXPECT_EQ(handlerCalls(), (std::vector<Params>{{u"state=\u00e9", u"code=a+b c", u"x"}}));
    EXPECT_NE(handlerThread, std::this_thread::get_id());
}

TEST_F(RedirectListenerTest, AnswersOnIpv4AndIpv6Loopback) {
    start();
    // IPv4 is checked before the possible skip, so that half is tested on machines without IPv6
    // too.
    ASSERT_TRUE(roundTrip(v4(), get("/?code=4")));
    if (!ipv6Loopback())
        GTEST_SKIP() << "no IPv6 loopback here";
    ASSERT_TRUE(roundTrip(v6(), get("/?code=6")));
    EXPECT_EQ(handlerCalls(), (std::vector<Params>{{u"code=4"}, {u"code=6"}}));
}

TEST_F(RedirectListenerTest, ASecondListenerOnTheSamePortFindsItTaken) {
    start();
    LoopbackRedirectListener second;
    try {
        // The port is the one the first listener holds, so start() must throw. Afterwards the
        // second must look as if never started, and the first must still answer.
        second.start(listener->port(), RedirectListener::WhenTaken::Fail);
        FAIL() << "a second listener took the port";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), u"Could not bind socket. Address and port are already in use.");
    }
    EXPECT_FALSE(second.active());
    EXPECT_EQ(second.port(), 0);
    const auto raw = roundTrip(v4(), get("/?code=1"));
    ASSERT_TRUE(raw);
    EXPECT_EQ(Reply(*raw).statusLine, "HTTP/1.1 200 OK");
}

TEST_F(RedirectListenerTest, PortTakenOnIpv6AloneLeavesNothingListening) {
    if (!ipv6Loopback())
        GTEST_SKIP() << "no IPv6 loopback here";
    asio::io_context io;
    tcp::acceptor squatter(io);
    squatter.open(tcp::v6());
    // Only ::1 is held, so the port can still be free on 127.0.0.1. A listener that gets that
    // address but not this one has to give it up again.
    squatter.bind({asio::ip::address_v6::loopback(), 0});
    squatter.listen();
    const auto port = squatter.local_endpoint().port();

    LoopbackRedirectListener listener;
    EXPECT_THROW(listener.start(port, RedirectListener::WhenTaken::Fail), AppError);
    EXPECT_FALSE(listener.active());
    // Refusal on IPv4 shows that no half-started socket is left behind.
    EXPECT_TRUE(refused({asio::ip::address_v4::loopback(), port}));
}

// Another program listening on a loopback port, as Cockpit or Prometheus may on 9090. It asks
// for SO_REUSEADDR as many servers do: a listener that asked for it too where it lets a
// second socket share the port would share it rather than find it taken.
class OtherProgram {
public:
    OtherProgram(bool onIpv4, bool onIpv6) {
        for (int attempt = 0; attempt < 20 && !port_; ++attempt) {
            // Bound even when only ::1 is to be held: it shows the number is free on IPv4 too. In
            // that case it is not stored, and its socket closes at the end of the pass.
            auto v4 = listen({asio::ip::address_v4::loopback(), 0});
            const auto port = v4->local_endpoint().port();
            auto v6 = onIpv6 ? listen({asio::ip::address_v6::loopback(), port}) : nullptr;
            if (onIpv6 && !v6)
                continue; // taken on ::1 by chance
            if (onIpv4)
                acceptors_.push_back(std::move(v4));
            if (v6)
                acceptors_.push_back(std::move(v6));
            port_ = port;
        }
    }
    std::uint16_t port() const { return port_; }

    // Every address it listens on still brings connections to it and to nothing else.
    bool stillServes() {
        for (auto& acceptor : acceptors_) {
            tcp::socket client(io_), served(io_);
            boost::system::error_code ec;
            // The system completes the connection in the backlog, so this blocking connect returns
            // before anything is accepted and one thread is enough.
            client.connect(acceptor->local_endpoint(), ec);
            if (ec)
                return false;
            bool accepted = false;
            acceptor->async_accept(served, [&](boost::system::error_code e) { accepted = !e; });
            // The run for the previous address left io_ stopped.
            io_.restart();
            io_.run_for(kHang);
            if (!accepted) {
                // The pending accept refers to accepted and served, so it is cancelled and its
                // handler run before they go out of scope. This happens when the connection went
                // to another socket on the port.
                acceptor->cancel();
                io_.restart();
                io_.run();
                return false;
            }
            // Makes sure the accepted peer is this very client and not some other visitor.
            if (served.remote_endpoint() != client.local_endpoint())
                return false;
        }
        return true;
    }

private:
    std::unique_ptr<tcp::acceptor> listen(const tcp::endpoint& endpoint) {
        auto acceptor = std::make_unique<tcp::acceptor>(io_);
        // Each step runs only if the one before succeeded, so ec keeps the first failure. A null
        // result tells the constructor that the address could not be had.
        boost::system::error_code ec;
        acceptor->open(endpoint.protocol(), ec);
        if (!ec)
            acceptor->set_option(asio::socket_base::reuse_address(true), ec);
        if (!ec)
            acceptor->bind(endpoint, ec);
        if (!ec)
            acceptor->listen(asio::socket_base::max_listen_connections, ec);
        return ec ? nullptr : std::move(acceptor);
    }

    // The acceptors are built on io_, so it must be destroyed after them.
    asio::io_context io_;
    std::vector<std::unique_ptr<tcp::acceptor>> acceptors_;
    std::uint16_t port_ = 0;
};

struct Holding {
    const char* name;
    bool onIpv4;
    bool onIpv6;
    // Lets GoogleTest print the name in failure messages instead of the raw bytes of the struct.
    friend void PrintTo(const Holding& holding, std::ostream* out) { *out << holding.name; }
};

class RedirectListenerPortHeld : public ::testing::TestWithParam<Holding> {
protected:
    void SetUp() override {
        if (GetParam().onIpv6 && !ipv6Loopback())
            GTEST_SKIP() << "no IPv6 loopback here";
        other = std::make_unique<OtherProgram>(GetParam().onIpv4, GetParam().onIpv6);
        ASSERT_NE(other->port(), 0) << "no port free on both loopback addresses";
        // Echoes the first parameter, so the body of an answer proves that this listener served
        // the request and not the other program.
        listener.setHandler([](const Params& params) {
            return std::optional<std::u16string>(params.empty() ? u"" : params[0]);
        });
    }

    std::unique_ptr<OtherProgram> other;
    LoopbackRedirectListener listener;
};

TEST_P(RedirectListenerPortHeld, TakeFreePortListensElsewhereAndLeavesTheOtherProgramAlone) {
    // The handler is set and the other program is listening before this call, so the listener
    // meets a port that is already held.
    ASSERT_NO_THROW(listener.start(other->port(), RedirectListener::WhenTaken::TakeFreePort));
    ASSERT_TRUE(listener.active());
    if (GetParam().onIpv4) {
        EXPECT_NE(listener.port(), other->port());
    } else {
        EXPECT_EQ(listener.port(), other->port()) << "::1 alone held: 127.0.0.1 keeps the port";
    }
    const auto raw =
        roundTrip({asio::ip::address_v4::loopback(), listener.port()}, get("/?code=moved"));
    ASSERT_TRUE(raw);
    EXPECT_EQ(Reply(*raw).body, "code=moved");
    // With ::1 alone held, a request there would reach the other program on the same number, so
    // this is asked only when the port has moved.
    if (GetParam().onIpv4 && ipv6Loopback()) {
        const auto v6 =
            roundTrip({asio::ip::address_v6::loopback(), listener.port()}, get("/?code=moved6"));
        ASSERT_TRUE(v6) << "::1 takes the port chosen for 127.0.0.1";
        EXPECT_EQ(Reply(*v6).body, "code=moved6");
    }
    EXPECT_TRUE(other->stillServes());
    // Stopping may close only the listener's own sockets, so the other program is checked once
    // more.
    listener.stop();
    EXPECT_TRUE(other->stillServes());
}

TEST_P(RedirectListenerPortHeld, FailReportsThePortTakenAndListensOnNothing) {
    try {
        listener.start(other->port(), RedirectListener::WhenTaken::Fail);
        FAIL() << "started on a port another program holds";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), u"Could not bind socket. Address and port are already in use.");
    }
    EXPECT_FALSE(listener.active());
    EXPECT_EQ(listener.port(), 0);
    // An address the other program does not hold must refuse connections; an open one would mean
    // that a partial start was left behind. With OnBoth neither check applies, since the other
    // program itself answers on both.
    if (!GetParam().onIpv4) {
        EXPECT_TRUE(refused({asio::ip::address_v4::loopback(), other->port()}));
    }
    if (!GetParam().onIpv6 && ipv6Loopback()) {
        EXPECT_TRUE(refused({asio::ip::address_v6::loopback(), other->port()}));
    }
    EXPECT_TRUE(other->stillServes());
}

// The empty first argument leaves out the instantiation prefix. The last one names each run after
// its Holding, as in "RedirectListenerPortHeld.FailReportsThePortTakenAndListensOnNothing/OnIpv4",
// so the names must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(, RedirectListenerPortHeld,
                         ::testing::Values(Holding{"OnIpv4", true, false},
                                           Holding{"OnIpv6", false, true},
                                           Holding{"OnBoth", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RedirectListenerTest, StopClosesThePortAndIsHarmlessBeforeStartAndTwice) {
    LoopbackRedirectListener idle;
    idle.stop();
    EXPECT_FALSE(idle.active());

    start();
    ASSERT_TRUE(roundTrip(v4(), get("/?code=1"))); // leaves a closed connection behind
    // Kept in a local because port() is 0 once the listener has stopped.
    const auto port = listener->port();
    listener->stop();
    listener->stop();
    EXPECT_FALSE(listener->active());
    EXPECT_EQ(listener->port(), 0);
    EXPECT_TRUE(refused({asio::ip::address_v4::loopback(), port}));

    LoopbackRedirectListener next; // a program started again right away
    // The listener closed the earlier connection first, so the system may keep it in TIME_WAIT on
    // this port for a while. The new start must succeed all the same, and with Fail it cannot move
    // elsewhere.
    EXPECT_NO_THROW(next.start(port, RedirectListener::WhenTaken::Fail));
    EXPECT_TRUE(next.active());
}

TEST_F(RedirectListenerTest, AStalledRequestIsClosedUnansweredAfterItsTimeOut) {
    RedirectListenerLimits limits;
    limits.requestTimeout = 200ms;
    start(limits);
    Client stalled(v4());
    // Both lines are complete, but the blank line that ends the headers is missing, so the
    // listener goes on waiting for more.
    stalled.send("GET /?code=1 HTTP/1.1\r\nHost: x\r\n");
    // "" means closed without a byte; nullopt would mean still open after kHang.
    EXPECT_EQ(stalled.readToEnd(), "");
    EXPECT_TRUE(handlerCalls().empty());
}

// Stalled connections cannot shut the browser out: at the limit, the one that has waited
// longest for its request is closed to make room.
TEST_F(RedirectListenerTest, AtTheLimitTheConnectionWaitingLongestGivesWay) {
    RedirectListenerLimits limits;
    limits.maxConnections = 2;
    // Longer than kHang, so when the oldest connection ends within the reading limit, the limit on
    // connections closed it and not the timeout.
    limits.requestTimeout = 60s;
    start(limits);
    Client oldest(v4());
    oldest.send("GET / HTTP/1.1\r\n");
    Client second(v4());
    // oldest and second fill both places, so this third connection forces the choice. oldest has
    // waited longest even though it has sent a line and second has sent nothing.
    const auto raw = roundTrip(v4(), get("/?code=late"));
    ASSERT_TRUE(raw);
    EXPECT_EQ(Reply(*raw).statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(oldest.readToEnd(), "") << "closed without an answer";
    EXPECT_EQ(handlerCalls(), std::vector<Params>{{u"code=late"}});
}

// Only connections whose handler runs hold their places for good; a new one is then closed.
TEST(RedirectListenerLimit, WithEveryPlaceInTheHandlerANewConnectionIsClosedAtOnce) {
    std::atomic<int> entered{0};
    std::promise<void> release;
    // A shared future can be waited on by both handler calls; one set_value() then lets them all
    // go.
    auto released = release.get_future().share();
    RedirectListenerLimits limits;
    limits.maxConnections = 2;
    LoopbackRedirectListener listener(limits);
    listener.setHandler([&entered, released](const Params&) {
        ++entered;
        released.wait();
        return std::optional<std::u16string>(u"ok");
    });
    listener.start(0, RedirectListener::WhenTaken::Fail);
    const tcp::endpoint endpoint{asio::ip::address_v4::loopback(), listener.port()};
    std::vector<std::future<std::optional<std::string>>> busy;
    for (int i = 0; i < 2; ++i)
        busy.push_back(std::async(std::launch::async,
                                  [&] { return roundTrip(endpoint, get("/?code=busy")); }));
    // Gives both handlers at least 20 seconds to be entered; the limit has to be filled by running
    // handlers before the next request means anything.
    for (int i = 0; i < 20000 && entered < 2; ++i)
        std::this_thread::sleep_for(1ms);
    // EXPECT rather than ASSERT, so that a miss still reaches release.set_value() and the waiting
    // handlers can finish.
    EXPECT_EQ(entered.load(), 2);
    // With a place still free, this request would enter the handler too and wait there for a
    // release that comes only afterwards.
    if (entered == 2) {
        EXPECT_EQ(roundTrip(endpoint, get("/?code=over")), "");
    }
    release.set_value();
    // A missing answer becomes "", whose empty body then fails the comparison.
    for (auto& reply : busy)
        EXPECT_EQ(Reply(reply.get().value_or("")).body, "ok");
}

TEST_F(RedirectListenerTest, MalformedSlowAndOversizedRequestsLeaveItServing) {
    RedirectListenerLimits limits;
    limits.maxHeaderBytes = 1024;
    limits.maxBodyBytes = 2048;
    limits.requestTimeout = 60s; // the stalled ones stay until stop()
    start(limits);

    std::vector<std::unique_ptr<Client>> stalled;
    // These eight stay open during the whole test. Odd ones send header lines without the closing
    // blank line, even ones stop inside the request line.
    for (int i = 0; i < 8; ++i) {
        stalled.push_back(std::make_unique<Client>(v4()));
        stalled.back()->send(i % 2 ? "GET /?code=slow HTTP/1.1\r\nHost: x\r\n" : "POST / HT");
    }
    // Each Client is a temporary, so its connection is dropped right after the partial bytes; even
    // ones leave without sending any.
    for (int i = 0; i < 8; ++i)
        Client(v4()).send(i % 2 ? "GET /?code=cut HTTP/1.1\r\nHo" : "");

    // The limits above decide the status: 4000 header bytes exceed 1024, and the chunk size 1000
    // is hexadecimal, so its 4096 bytes exceed 2048. The request that declares 100000 sends only 6
    // bytes, so it must be refused on the declared length alone.
    const struct {
        std::string request;
        const char* status;
    } cases[] = {
        {"HELLO\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET /?code=1 HTTP/1.1\r\nNo colon here\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET /?code=1 HTTP/9.9\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET /?code=1 HTTP/1.1\r\nX: " + std::string(4000, 'x') + "\r\n\r\n",
         "HTTP/1.1 431 Request Header Fields Too Large"},
        {"POST /?code=1 HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: 100000\r\n\r\ncode=2",
         "HTTP/1.1 413 Payload Too Large"},
        {"POST /?code=1 HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1000\r\n" +
             std::string(4096, 'x') + "\r\n0\r\n\r\n",
         "HTTP/1.1 413 Payload Too Large"},
        {"POST /?code=1 HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n\r\n",
         "HTTP/1.1 400 Bad Request"},
        {"POST /?code=1 HTTP/1.1\r\nContent-Length: -5\r\n\r\n", "HTTP/1.1 400 Bad Request"},
    };
    std::vector<std::future<std::optional<std::string>>> replies;
    // All requests go out at the same time. Capturing c by reference works because it names an
    // element of cases, which outlives the futures.
    for (const auto& c : cases)
        replies.push_back(
            std::async(std::launch::async, [&] { return roundTrip(v4(), c.request); }));
    // Collected by index, so each answer is compared with its own case whatever order they arrive
    // in.
    for (std::size_t i = 0; i < replies.size(); ++i) {
        const auto raw = replies[i].get();
        ASSERT_TRUE(raw) << cases[i].request.substr(0, 60);
        const Reply reply(*raw);
        EXPECT_EQ(reply.statusLine, cases[i].status) << cases[i].request.substr(0, 60);
        EXPECT_EQ(reply.headers.at("connection"), "close");
        EXPECT_EQ(reply.headers.at("content-length"), "0");
    }

    const auto raw = roundTrip(v4(), get("/?code=good"));
    ASSERT_TRUE(raw);
    EXPECT_EQ(Reply(*raw).statusLine, "HTTP/1.1 200 OK");
    // The only call: neither the refused requests nor the partial ones got as far as the handler.
    EXPECT_EQ(handlerCalls(), std::vector<Params>{{u"code=good"}});

    FakeUiLoop ui;
    EXPECT_TRUE(stopsWithoutPumping(*listener, ui));
    // Their own timeout is 60 seconds, so an end within kHang has to come from stop().
    for (auto& client : stalled)
        EXPECT_EQ(client->readToEnd(), "") << "stop() ends the stalled connections";
}

TEST_F(RedirectListenerTest, WithoutASocketTheSameBytesGetTheSameAnswer) {
    RedirectListenerLimits limits;
    // The same limits go to both sides. The last request has 2000 header bytes, so both must
    // refuse it in the same way.
    limits.maxHeaderBytes = 1024;
    start(limits);
    const RedirectListener::Handler handler = [this](const Params&) { return page; };
    // The s suffix gives the literals the type std::string, like the calls beside them, so that
    // the braced list has a single element type.
    for (const std::string& request : {
             get("/?code=abc&state=%E2%82%AC"),
             "HEAD /?code=1 HTTP/1.0\r\n\r\n"s,
             "POST /?a=1 HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
             "Content-Length: 6\r\n\r\ncode=2"s,
             "DELETE /?code=1 HTTP/1.1\r\n\r\n"s,
             "HELLO\r\n\r\n"s,
             "GET / HTTP/1.1\r\nX: " + std::string(2000, 'x') + "\r\n\r\n",
         })
        EXPECT_EQ(answerRequestBytes(request, handler, limits), roundTrip(v4(), request))
            << request.substr(0, 40);
    // Compared with "" and not with a round trip, because over an open connection the listener
    // would wait for the missing bytes.
    EXPECT_EQ(answerRequestBytes("GET /?code=cut HTTP/1.1\r\nHo", handler, limits), "")
        << "a request cut short is not answered";
}

// The handler waits for the user-interface thread, and that thread stops the listener.
TEST(RedirectListenerStop, DoesNotWaitForAHandlerThatWaitsForTheUiThread) {
    FakeUiLoop ui;
    std::promise<void> entered;
    // A plain bool will do: the hand-over that sets it runs on the test's thread, inside
    // pumpUntil().
    bool ranOnUi = false;
    LoopbackRedirectListener listener;
    listener.setHandler([&](const Params&) {
        // A promise can be set only once, so this handler allows for exactly one request.
        entered.set_value();
        ui.invokeAndWait([&] { ranOnUi = true; });
        return std::optional<std::u16string>(u"Authenticated!!!");
    });
    listener.start(0, RedirectListener::WhenTaken::Fail);
    const tcp::endpoint endpoint{asio::ip::address_v4::loopback(), listener.port()};
    auto reply =
        std::async(std::launch::async, [&] { return roundTrip(endpoint, get("/?code=1")); });
    // From here on the handler is running, and it stays in invokeAndWait() because nothing pumps
    // the loop. stop() is thus called at the worst moment.
    ASSERT_EQ(entered.get_future().wait_for(kHang), std::future_status::ready);

    EXPECT_TRUE(stopsWithoutPumping(listener, ui));
    EXPECT_FALSE(listener.active());
    EXPECT_TRUE(refused(endpoint));

    // Pumping now runs the hand-over, the handler returns, and its connection is answered although
    // the listener has already stopped.
    ASSERT_TRUE(pumpUntil(ui, [&] { return ready(reply); }));
    EXPECT_TRUE(ranOnUi);
    const auto raw = reply.get();
    ASSERT_TRUE(raw);
    EXPECT_EQ(Reply(*raw).body, "Authenticated!!!") << "the browser still gets its page";
}

TEST(RedirectListenerStop, RacesWithRedirectsWithoutDeadlock) {
    for (int round = 0; round < 30; ++round) {
        FakeUiLoop ui;
        LoopbackRedirectListener listener;
        listener.setHandler([&](const Params&) {
            // Two hand-overs in a row give the stop more points to fall on: before, between and
            // after them.
            ui.invokeAndWait([] {});
            ui.invokeAndWait([] {});
            return std::optional<std::u16string>(u"ok");
        });
        listener.start(0, RedirectListener::WhenTaken::Fail);
        const tcp::endpoint endpoint{asio::ip::address_v4::loopback(), listener.port()};
        auto reply = std::async(std::launch::async, [&]() -> std::optional<std::string> {
            try {
                return roundTrip(endpoint, get("/?code=1"));
            } catch (const boost::system::system_error&) {
                return std::string(); // refused: the listener had already stopped
            }
        });
        // The user-interface thread runs hand-overs for a while, then its tick stops the
        // listener: before, during or after the handler.
        const auto tick = std::chrono::steady_clock::now() + std::chrono::microseconds(150 * round);
        while (std::chrono::steady_clock::now() < tick)
            ui.runPending();
        ASSERT_TRUE(stopsWithoutPumping(listener, ui)) << "round " << round;
        // A handler may still be waiting for its hand-overs after the stop, so the loop is pumped
        // until the client has its result.
        ASSERT_TRUE(pumpUntil(ui, [&] { return ready(reply); })) << "round " << round;
        const auto raw = reply.get();
        ASSERT_TRUE(raw) << "round " << round;
        // Empty means the stop came before an answer. Anything else must be the full page, never a
        // part of it; a connection left open has already failed above.
        if (!raw->empty()) {
            EXPECT_EQ(Reply(*raw).body, "ok") << "round " << round;
        }
    }
}

TEST(RedirectListenerStop, DestroyingTheListenerWhileAHandlerRunsIsSafe) {
    std::promise<void> entered;
    std::promise<void> release;
    auto released = release.get_future().share();
    auto listener = std::make_unique<LoopbackRedirectListener>();
    // released is captured by copy, so each waiting handler has its own handle on the shared
    // state.
    listener->setHandler([&entered, released](const Params& params) {
        entered.set_value();
        released.wait();
        return std::optional<std::u16string>(params.at(0));
    });
    listener->start(0, RedirectListener::WhenTaken::Fail);
    const tcp::endpoint endpoint{asio::ip::address_v4::loopback(), listener->port()};
    auto reply =
        std::async(std::launch::async, [&] { return roundTrip(endpoint, get("/?code=late")); });
    ASSERT_EQ(entered.get_future().wait_for(kHang), std::future_status::ready);
    // Runs on another thread, so a destructor that waited for the handler would show up as a
    // timeout here instead of blocking the test.
    auto destroyed = std::async(std::launch::async, [&] { listener.reset(); });
    // Must be read before the release below; once the handler is let go, a destructor that waited
    // for it would return as well.
    const bool returned = destroyed.wait_for(kHang) == std::future_status::ready;
    release.set_value();
    destroyed.wait();
    EXPECT_TRUE(returned) << "destruction waited for the handler";
    const auto raw = reply.get();
    ASSERT_TRUE(raw);
    // The answer still arrives, so the connection and its handler live on after the listener
    // object is gone.
    EXPECT_EQ(Reply(*raw).body, "code=late");
}

} // namespace
} // namespace tb
