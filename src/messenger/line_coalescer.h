// Paces what goes to the Now Playing outputs. A player may change track thousands of times a
// second, and on Windows each message is a blocking send to every messenger window: the outputs
// follow the latest state, at most once an interval, and the last state always goes out.
#pragma once

#include "common/ui_thread.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tb {

// The least time between two deliveries of the line.
inline constexpr std::chrono::milliseconds kLineCoalescingInterval{250};

// Runs on the user-interface thread. A change after a quiet interval is delivered at once; the
// changes that follow within the interval replace one another, and the latest is delivered when
// the interval ends, which starts another.
template <typename State> class LineCoalescer {
public:
    using Deliver = std::function<void(const State&)>;

    LineCoalescer(UiThread& ui, Deliver deliver,
                  std::chrono::milliseconds interval = kLineCoalescingInterval)
        : deliver_(std::move(deliver)), timer_(ui.createTimer([this] { intervalEnded(); })) {
        timer_->setInterval(static_cast<std::uint32_t>(interval.count()));
    }
    LineCoalescer(const LineCoalescer&) = delete;
    LineCoalescer& operator=(const LineCoalescer&) = delete;

    // The latest state of the line.
    void offer(State state) {
        if (timer_->enabled()) {
            pending_ = std::move(state);
            return;
        }
        deliverNow(state);
    }

    // Delivers the state at once, in place of any that waits: a person's deliberate act, which
    // should not wait behind the pace of a player.
    void sendNow(const State& state) {
        pending_.reset();
        deliverNow(state);
    }

    // Forgets what waits: something else took the outputs' turn (a person's act), and what
    // comes next waits for the interval that starts now.
    void discard() {
        pending_.reset();
        timer_->setEnabled(false);
        timer_->setEnabled(true);
    }

    // Delivers what waits at once, and nothing later: for the end of the program.
    void flush() {
        timer_->setEnabled(false);
        if (auto state = std::exchange(pending_, std::nullopt))
            deliver_(*state);
    }

    bool waiting() const { return pending_.has_value(); }

private:
    void deliverNow(const State& state) {
        // Restarted, so the interval counts from this delivery.
        timer_->setEnabled(false);
        timer_->setEnabled(true);
        deliver_(state);
    }

    void intervalEnded() {
        if (auto state = std::exchange(pending_, std::nullopt)) {
            deliver_(*state); // the timer runs on: the next interval starts now
            return;
        }
        timer_->setEnabled(false);
    }

    Deliver deliver_;
    std::unique_ptr<Timer> timer_;
    std::optional<State> pending_;
};

} // namespace tb
