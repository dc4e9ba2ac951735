#include "spotify/transport/loopback_redirect_listener.h"

#include "common/app_error.h"
#include "spotify/transport/latin1_page.h"
#include "spotify/transport/listening_socket.h"
#include "spotify/transport/request_params.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/_experimental/test/stream.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <set>
#include <sstream>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

// Stopping without waiting for the user-interface thread
//
// A handler hands its work to the user-interface thread and waits for it there, and that
// same thread stops the listener on the first poll tick. So stop() must never wait for a
// connection whose handler has begun. Every connection thread passes one gate, under
// Shared::mutex, between reading its request and calling the handler:
// - Before the gate a connection is listed in Shared::reading. stop() sets Shared::stopping,
//   stops the io_context of each listed connection (which ends its read at once), and then
//   waits only until that list is empty. Such a connection never calls the handler.
// - The gate lets nothing through once stopping is set.
// - Past the gate nothing waits for a connection: its thread is detached and, through shared
//   pointers, owns all it uses (the handler, its socket and its own io_context), so it writes
//   its answer after stop() has returned, even after the listener is gone; its answer
//   time-out bounds its life once the handler has returned.
// The accepting threads never call the handler: stop() stops and joins them, which closes
// the port before stop() returns.
//
// Places
//
// At most maxConnections threads serve connections. When all places are taken, the connection
// that has waited longest for its request gives way to the new one, in the same way stop()
// ends it: a visitor that opens connections and sends nothing cannot shut the browser out.
// A browser sends its request as it connects, so it passes the gate long before it is the
// oldest, and graceTime protects one that was accepted just before its bytes came: until the
// oldest has waited that long, the accepting thread waits and new connections queue in the
// backlog. Only when every place is past the gate is a new connection closed at once.

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace tb {

namespace redirect_detail {

// One accepted connection. Its own io_context, run only by its own thread, gives it
// time-outs and lets stop() interrupt it without any other thread's help.
struct Connection {
    asio::io_context io;
    beast::tcp_stream stream{io};
    beast::flat_buffer buffer;
    http::request_parser<http::string_body> parser;
    bool requestRead = false;
    beast::error_code readError;
    bool evicted = false; // made to give way; under Shared::mutex
    std::chrono::steady_clock::time_point admitted;
};

struct Shared {
    RedirectListener::Handler handler;
    RedirectListenerLimits limits;
    std::mutex mutex;
    std::condition_variable readingEnded;
    bool stopping = false;
    std::size_t connections = 0;      // threads serving a connection
    std::vector<Connection*> reading; // those before the gate, oldest first
};

struct Acceptor {
    asio::io_context io;
    tcp::acceptor acceptor{io};
    asio::steady_timer retry{io};
    std::thread thread;
};

} // namespace redirect_detail

namespace {

using namespace redirect_detail;

constexpr char16_t kPortTaken[] = u"Could not bind socket. Address and port are already in use.";

std::string_view view(beast::string_view s) {
    return {s.data(), s.size()};
}

void runQuietly(asio::io_context& io) {
    for (;;) {
        try {
            io.run();
            return;
        } catch (...) {
            // A completion that failed ends only its own chain of work.
        }
    }
}

void closeSocket(tcp::socket& socket) {
    beast::error_code ignored;
    socket.close(ignored);
}

// Read errors that still deserve an answer; none when there is nobody to answer.
std::optional<http::status> refusalFor(const beast::error_code& ec) {
    if (ec == http::error::body_limit)
        return http::status::payload_too_large;
    if (ec == http::error::header_limit)
        return http::status::request_header_fields_too_large;
    if (ec == http::error::end_of_stream || ec == http::error::partial_message)
        return std::nullopt;
    if (ec.category() == make_error_code(http::error::bad_target).category())
        return http::status::bad_request;
    return std::nullopt; // the connection failed or timed out
}

std::optional<std::u16string> runHandler(const Shared& shared,
                                         const http::request<http::string_body>& request) {
    const auto verb = request.method();
    if (!shared.handler ||
        (verb != http::verb::get && verb != http::verb::head && verb != http::verb::post))
        return std::nullopt;
    try {
        return shared.handler(requestParams(view(request.method_string()), view(request.target()),
                                            view(request[http::field::content_type]),
                                            request.body()));
    } catch (...) {
        return std::nullopt;
    }
}

http::response<http::string_body>
makeAnswer(http::status status, const std::optional<std::u16string>& content, bool headersOnly) {
    http::response<http::string_body> answer{status, 11};
    answer.set(http::field::connection, "close");
    std::string body;
    if (content) {
        answer.set(http::field::content_type, "text/html; charset=ISO-8859-1");
        body = toLatin1Page(*content);
    }
    answer.content_length(body.size());
    if (!headersOnly)
        answer.body() = std::move(body);
    return answer;
}

void limitParser(const RedirectListenerLimits& limits,
                 http::request_parser<http::string_body>& parser) {
    parser.header_limit(static_cast<std::uint32_t>(
        std::min<std::size_t>(limits.maxHeaderBytes, std::numeric_limits<std::uint32_t>::max())));
    parser.body_limit(limits.maxBodyBytes);
}

void readRequest(const RedirectListenerLimits& limits, Connection& c) {
    limitParser(limits, c.parser);
    c.stream.expires_after(limits.requestTimeout);
    http::async_read(c.stream, c.buffer, c.parser, [&c](beast::error_code ec, std::size_t) {
        c.readError = ec;
        c.requestRead = true;
    });
    runQuietly(c.io); // returns early when stop() stops this io_context
}

// Past the gate the connection leaves the list stop() waits for; false, staying listed, when
// the listener is stopping.
bool passGate(Shared& shared, Connection& c) {
    std::lock_guard lock(shared.mutex);
    if (shared.stopping || c.evicted)
        return false;
    std::erase(shared.reading, &c);
    return true;
}

// What a read that ended (requestRead) with readError is answered with; none closes the
// connection unanswered.
std::optional<http::response<http::string_body>>
answerFor(const Shared& shared, bool requestRead, const beast::error_code& readError,
          const http::request_parser<http::string_body>& parser) {
    if (requestRead && !readError) {
        const auto& request = parser.get();
        return makeAnswer(http::status::ok, runHandler(shared, request),
                          request.method() == http::verb::head);
    }
    if (const auto status = requestRead ? refusalFor(readError) : std::nullopt)
        return makeAnswer(*status, std::nullopt, false);
    return std::nullopt;
}

void answer(const Shared& shared, Connection& c) {
    auto answer = answerFor(shared, c.requestRead, c.readError, c.parser);
    if (!answer)
        return;
    c.stream.expires_after(shared.limits.answerTimeout);
    http::async_write(c.stream, *answer, [](beast::error_code, std::size_t) {});
    c.io.restart();
    runQuietly(c.io);
    beast::error_code ignored;
    c.stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
}

void serve(std::shared_ptr<Shared> shared, std::shared_ptr<Connection> c) {
    try {
        readRequest(shared->limits, *c);
        if (passGate(*shared, *c))
            answer(*shared, *c);
    } catch (...) {
        // Out of memory and the like: this connection ends unanswered.
    }
    closeSocket(c->stream.socket()); // before stop() can see the connection gone
    std::lock_guard lock(shared->mutex);
    std::erase(shared->reading, c.get());
    --shared->connections;
    shared->readingEnded.notify_all();
}

// Waits, on the accepting thread, for a place to come free; the oldest connection still
// waiting for its request is made to give way. False when every place is past the gate.
bool takePlace(Shared& shared, std::unique_lock<std::mutex>& lock) {
    const std::size_t places = shared.limits.maxConnections;
    while (!shared.stopping && shared.connections >= places) {
        bool leaving = false;
        Connection* oldest = nullptr;
        for (auto* waiting : shared.reading) {
            leaving |= waiting->evicted;
            if (!waiting->evicted && !oldest)
                oldest = waiting;
        }
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
        if (oldest &&
            oldest->admitted + shared.limits.graceTime > std::chrono::steady_clock::now()) {
            until = oldest->admitted + shared.limits.graceTime; // new ones wait in the backlog
        } else if (oldest) {
            oldest->evicted = true;
            oldest->io.stop();
        } else if (!leaving) {
            return false;
        }
        shared.readingEnded.wait_until(
            lock, until, [&] { return shared.stopping || shared.connections < places; });
    }
    return !shared.stopping;
}

void admit(const std::shared_ptr<Shared>& shared, const std::shared_ptr<Connection>& c) {
    bool admitted = false;
    {
        std::unique_lock lock(shared->mutex);
        if (takePlace(*shared, lock)) {
            c->admitted = std::chrono::steady_clock::now();
            ++shared->connections;
            shared->reading.push_back(c.get());
            admitted = true;
        }
    }
    if (admitted) {
        try {
            std::thread(serve, shared, c).detach();
            return;
        } catch (const std::system_error&) {
            std::lock_guard lock(shared->mutex);
            --shared->connections;
            std::erase(shared->reading, c.get());
            shared->readingEnded.notify_all();
        }
    }
    closeSocket(c->stream.socket());
}

void acceptNext(const std::shared_ptr<Shared>& shared, Acceptor& a);

// Out of descriptors or memory: try again shortly rather than spin or stop accepting.
void acceptLater(const std::shared_ptr<Shared>& shared, Acceptor& a) {
    a.retry.expires_after(std::chrono::milliseconds(100));
    a.retry.async_wait([shared, &a](beast::error_code ec) {
        if (!ec)
            acceptNext(shared, a);
    });
}

void acceptNext(const std::shared_ptr<Shared>& shared, Acceptor& a) {
    std::shared_ptr<Connection> c;
    try {
        c = std::make_shared<Connection>();
    } catch (const std::exception&) {
        acceptLater(shared, a);
        return;
    }
    a.acceptor.async_accept(c->stream.socket(), [shared, &a, c](beast::error_code ec) {
        if (ec == asio::error::operation_aborted)
            return;
        if (ec) {
            acceptLater(shared, a);
            return;
        }
        admit(shared, c);
        acceptNext(shared, a);
    });
}

// Opens, binds and listens; on an error the acceptor is left closed.
beast::error_code listenOn(tcp::acceptor& acceptor, const tcp::endpoint& endpoint) {
    beast::error_code ec;
    acceptor.open(endpoint.protocol(), ec);
    if (!ec)
        prepareListeningSocket(acceptor, ec);
    if (!ec)
        acceptor.bind(endpoint, ec);
    if (!ec)
        acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        beast::error_code ignored;
        acceptor.close(ignored);
    }
    return ec;
}

bool noIpv6(const beast::error_code& ec) {
    namespace errc = boost::system::errc;
    return ec == errc::address_family_not_supported || ec == errc::address_not_available ||
           ec == errc::protocol_not_supported;
}

struct Listening {
    std::vector<std::unique_ptr<Acceptor>> acceptors;
    std::uint16_t port = 0;
};

// 127.0.0.1 comes first because the redirect URI names it; ::1 only serves browsers that
// resolve a host name to it, so it takes the port 127.0.0.1 got or is left out.
//
// Where another program holds the port, TakeFreePort moves to one the system chooses: the
// browser is sent to whatever port is in the redirect URI, so any loopback port does. A port
// the system chose for 127.0.0.1 may be taken on ::1 by chance, so it chooses again a few
// times before settling for 127.0.0.1 alone. With Fail the port asked for is the only one the
// caller can use, and it listens there on both addresses or not at all.
Listening listenOnLoopback(std::uint16_t port, RedirectListener::WhenTaken whenTaken) {
    constexpr int kChoices = 5;
    const bool mayMove = whenTaken == RedirectListener::WhenTaken::TakeFreePort;
    const asio::ip::address_v4 v4Loopback = asio::ip::address_v4::loopback();
    for (int attempt = 1;; ++attempt) {
        Listening listening;
        auto v4 = std::make_unique<Acceptor>();
        beast::error_code ec = listenOn(v4->acceptor, {v4Loopback, port});
        if (ec && mayMove && port != 0) {
            port = 0;
            ec = listenOn(v4->acceptor, {v4Loopback, port});
        }
        if (!ec)
            listening.port = v4->acceptor.local_endpoint(ec).port();
        if (ec)
            throw AppError(kPortTaken);
        listening.acceptors.push_back(std::move(v4));

        auto v6 = std::make_unique<Acceptor>();
        ec = listenOn(v6->acceptor, {asio::ip::address_v6::loopback(), listening.port});
        if (!ec)
            listening.acceptors.push_back(std::move(v6));
        if (!ec || noIpv6(ec))
            return listening;
        if (port == 0 && ec == asio::error::address_in_use && attempt < kChoices)
            continue;
        if (mayMove)
            return listening;
        throw AppError(kPortTaken);
    }
}

void halt(Shared& shared, std::vector<std::unique_ptr<Acceptor>>& acceptors) {
    {
        std::lock_guard lock(shared.mutex);
        shared.stopping = true;
        for (auto* c : shared.reading)
            c->io.stop();
    }
    shared.readingEnded.notify_all(); // an accepting thread may be waiting for a place
    for (auto& a : acceptors)
        a->io.stop();
    for (auto& a : acceptors)
        if (a->thread.joinable())
            a->thread.join();
    acceptors.clear();
    std::unique_lock lock(shared.mutex);
    shared.readingEnded.wait(lock, [&] { return shared.reading.empty(); });
}

} // namespace

LoopbackRedirectListener::LoopbackRedirectListener(RedirectListenerLimits limits)
    : limits_(limits) {}

LoopbackRedirectListener::~LoopbackRedirectListener() {
    stop();
}

void LoopbackRedirectListener::setHandler(Handler handler) {
    std::lock_guard life(lifecycle_);
    handler_ = std::move(handler);
}

void LoopbackRedirectListener::start(std::uint16_t port, WhenTaken whenTaken) {
    std::lock_guard life(lifecycle_);
    if (shared_)
        return;
    auto [acceptors, bound] = listenOnLoopback(port, whenTaken);

    auto shared = std::make_shared<Shared>();
    shared->handler = handler_;
    shared->limits = limits_;
    try {
        for (auto& a : acceptors) {
            acceptNext(shared, *a);
            a->thread = std::thread([&io = a->io] { runQuietly(io); });
        }
    } catch (...) {
        halt(*shared, acceptors);
        throw;
    }
    shared_ = std::move(shared);
    acceptors_ = std::move(acceptors);
    port_ = bound;
}

void LoopbackRedirectListener::stop() {
    std::lock_guard life(lifecycle_);
    if (!shared_)
        return;
    halt(*shared_, acceptors_);
    shared_.reset();
    port_ = 0;
}

bool LoopbackRedirectListener::active() const {
    return port_ != 0;
}

std::uint16_t LoopbackRedirectListener::port() const {
    return port_;
}

std::string answerRequestBytes(std::string_view bytes, const RedirectListener::Handler& handler,
                               const RedirectListenerLimits& limits) {
    Shared shared;
    shared.handler = handler;
    shared.limits = limits;
    asio::io_context io;
    beast::test::stream server(io), client(io);
    server.connect(client);
    client.write_some(asio::buffer(bytes.data(), bytes.size()));
    client.close(); // the server reads to the end of the bytes, then meets the end of the stream
    beast::flat_buffer buffer;
    http::request_parser<http::string_body> parser;
    limitParser(limits, parser);
    beast::error_code ec;
    http::read(server, buffer, parser, ec);
    const auto answer = answerFor(shared, true, ec, parser);
    if (!answer)
        return {};
    std::ostringstream out;
    out << *answer;
    return out.str();
}

std::unique_ptr<RedirectListener> makePlatformRedirectListener() {
    return std::make_unique<LoopbackRedirectListener>();
}

} // namespace tb
