// A redirect listener without sockets: a test delivers requests' parameters to the handler.
#pragma once

#include "common/app_error.h"
#include "spotify/redirect_listener.h"

#include <atomic>
#include <mutex>

namespace tb {

class FakeRedirectListener : public RedirectListener {
public:
    void setHandler(Handler handler) override {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
    }
    void start(std::uint16_t port) override {
        if (portTaken)
            throw AppError(u"Could not bind socket. Address and port are already in use.");
        port_ = port;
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

    bool portTaken = false;
    std::atomic<int> stops{0};

private:
    std::mutex mutex_;
    Handler handler_;
    std::atomic<bool> active_{false};
    std::uint16_t port_ = 0;
};

} // namespace tb
