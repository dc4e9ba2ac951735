// The redirect listener on Boost.Beast over Boost.Asio: an accepting thread per address and a
// thread per connection, one request per connection.
#pragma once

#include "spotify/transport/redirect_listener.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tb {

namespace redirect_detail {
struct Shared;
struct Acceptor;
} // namespace redirect_detail

// What one visitor on loopback may cost the listener.
struct RedirectListenerLimits {
    // Connections served at once. Beyond it, the one that has waited longest for its request
    // is closed to make room, once it has waited graceTime; when every one has its request,
    // the new one is closed.
    std::size_t maxConnections = 64;
    // A browser's request comes with its connection; one that has sent nothing complete in
    // this time may be made to give way.
    std::chrono::milliseconds graceTime{250};
    // Request line and headers together; more is answered with 431.
    std::size_t maxHeaderBytes = 16 * 1024;
    // More body than this is answered with 413.
    std::size_t maxBodyBytes = 64 * 1024;
    // From the connection's acceptance to its complete request; then it is closed unanswered.
    std::chrono::milliseconds requestTimeout{10000};
    // For writing the answer; a client that does not read it loses it.
    std::chrono::milliseconds answerTimeout{10000};
};

class LoopbackRedirectListener : public RedirectListener {
public:
    explicit LoopbackRedirectListener(RedirectListenerLimits limits = {});
    // Stops; connections inside the handler finish on their own.
    ~LoopbackRedirectListener() override;

    void setHandler(Handler handler) override;
    void start(std::uint16_t port, WhenTaken whenTaken) override;
    void stop() override;
    bool active() const override;
    std::uint16_t port() const override;

private:
    RedirectListenerLimits limits_;
    Handler handler_;
    std::mutex lifecycle_; // start and stop one at a time
    std::shared_ptr<redirect_detail::Shared> shared_;
    std::vector<std::unique_ptr<redirect_detail::Acceptor>> acceptors_;
    std::atomic<std::uint16_t> port_{0};
};

// A connection's handling without a socket: these bytes read as the listener reads them,
// with the end of the stream after them, and the bytes it answers with; empty when the
// connection would be closed unanswered.
std::string answerRequestBytes(std::string_view bytes, const RedirectListener::Handler& handler,
                               const RedirectListenerLimits& limits = {});

} // namespace tb
