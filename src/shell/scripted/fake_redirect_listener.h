// A redirect listener without sockets: a test delivers requests' parameters to the handler.
#pragma once

#include "common/app_error.h"
#include "spotify/transport/redirect_listener.h"

#include <atomic>
#include <mutex>

namespace tb {

class FakeRedirectListener : public RedirectListener {
public:
    void setHandler(Handler handler) override {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
    }
    void start(std::uint16_t port, WhenTaken whenTaken) override {
        const bool taken = portTaken || port == takenPort;
        if (everyPortTaken || (taken && whenTaken == WhenTaken::Fail))
            throw AppError(u"Could not bind socket. Address and port are already in use.");
        port_ = taken ? freePort : port;
        active_ = true;
    }
    void stop() override {
        active_ = false;
        ++stops;
    }
    bool active() const override { return active_; }
    std::uint16_t port() const override { return active_ ? port_ : 0; }

    // Runs the handler on the calling thread, as a connection thread would.
    std::optional<std::u16string> deliver(const Params& params) {
        Handler handler;
        {
            std::lock_guard lock(mutex_);
            handler = handler_;
        }
        return handler ? handler(params) : std::nullopt;
    }

    bool portTaken = false;         // the port asked for is taken
    std::uint16_t takenPort = 0;    // also taken: this one port
    bool everyPortTaken = false;    // no loopback port can be bound
    std::uint16_t freePort = 49200; // what the system chooses in place of a taken port
    std::atomic<int> stops{0};

private:
    std::mutex mutex_;
    Handler handler_;
    std::atomic<bool> active_{false};
    std::uint16_t port_ = 0;
};

} // namespace tb
