#include "spotify/web_api/poll_backoff.h"

#include <algorithm>

namespace tb {

namespace {

// The wait of this 429, and the next one's twice as long, up to the longest.
std::chrono::milliseconds takeDoubling(std::chrono::milliseconds& next,
                                       std::chrono::milliseconds longest) {
    const auto wait = next;
    next = std::min(next * 2, longest);
    return wait;
}

} // namespace

std::optional<std::chrono::milliseconds>
PollBackoff::after(HoldBack kind, std::optional<std::chrono::seconds> retryAfter) {
    // Each 429 moves its kind's doubling on, also when it names its own wait, so a server that
    // sometimes leaves the header out still meets a wait that grows while 429s go on.
    std::optional<std::chrono::milliseconds> doubling;
    if (kind == HoldBack::Burst)
        doubling = takeDoubling(nextBurst_, PollWaits::kLongestBurst);
    else if (kind == HoldBack::Quota)
        doubling = takeDoubling(nextQuota_, PollWaits::kLongestQuota);
    if (retryAfter)
        return std::clamp<std::chrono::milliseconds>(*retryAfter, PollWaits::kShortest,
                                                     PollWaits::kLongestRetryAfter);
    return doubling;
}

void PollBackoff::reset() {
    nextBurst_ = PollWaits::kFirstBurst;
    nextQuota_ = PollWaits::kFirstQuota;
}

} // namespace tb
