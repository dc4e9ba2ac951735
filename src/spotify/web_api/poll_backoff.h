// How long the poll leaves the Web API alone after it asked to be left alone.
#pragma once

#include <chrono>
#include <optional>

namespace tb {

// The kinds of answer that hold the poll back.
enum class HoldBack {
    Burst,       // 429: too many requests in a short time
    Quota,       // 429 whose reason is QUOTA_EXCEEDED: the app's quota is spent
    Unavailable, // 503: the service is down for a while
};

struct PollWaits {
    // Without a Retry-After, the first wait of a run of 429s, doubled for each 429 after it
    // up to the longest.
    static constexpr std::chrono::milliseconds kFirstBurst{5'000};
    static constexpr std::chrono::milliseconds kLongestBurst{60'000};
    static constexpr std::chrono::milliseconds kFirstQuota{5 * 60'000};
    static constexpr std::chrono::milliseconds kLongestQuota{60 * 60'000};
    // A Retry-After beyond this is taken as this: no server's word silences the poll longer.
    static constexpr std::chrono::milliseconds kLongestRetryAfter{10 * 60'000};
    // Even "now" waits this long, so a hold-back never makes the very next tick ask again.
    static constexpr std::chrono::milliseconds kShortest{1'000};
};

class PollBackoff {
public:
    // The wait before the next request after an answer of that kind. A Retry-After is
    // honoured between the shortest wait and kLongestRetryAfter; without one, a 429 waits its
    // kind's doubling wait and a 503 does not wait (nothing).
    std::optional<std::chrono::milliseconds> after(HoldBack kind,
                                                   std::optional<std::chrono::seconds> retryAfter);
    // An answer that did not hold the poll back: the next 429 starts again at the first wait.
    void reset();

private:
    std::chrono::milliseconds nextBurst_ = PollWaits::kFirstBurst;
    std::chrono::milliseconds nextQuota_ = PollWaits::kFirstQuota;
};

} // namespace tb
