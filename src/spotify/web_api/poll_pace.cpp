/*
 * Turns the outcome of each poll into the wait before the next one. An answer that differs from
 * the last sets step_ back to the shortest wait, a repeated one doubles it in grow(), and a track
 * end due sooner can cut the resulting wait. A request without an answer grows the same step from
 * the last known state, while a hold-back passes its wait through and changes nothing.
 */
#include "spotify/web_api/poll_pace.h"

#include <algorithm>

namespace tb {

std::u16string_view paceReasonText(PaceReason reason) {
    switch (reason) {
    case PaceReason::Change:
        return u"change";
    case PaceReason::NoChange:
        return u"no change";
    case PaceReason::TrackEnd:
        return u"track end";
    case PaceReason::Paused:
        return u"paused";
    case PaceReason::NothingPlaying:
        return u"nothing playing";
    case PaceReason::NobodySees:
        return u"nobody sees it";
    case PaceReason::RetryAfter:
        return u"Retry-After";
    case PaceReason::Quota:
        return u"quota";
    }
    // Reached only by a value outside the enumerators; a new reason needs its own case above.
    return u"";
}

void PollPace::setShortest(std::chrono::milliseconds shortest) {
    shortest_ = shortest;
    restart();
}

void PollPace::restart() {
    step_ = shortest_;
    last_.reset();
    askedAtEnd_ = false;
    endPassed_ = false;
}

PaceDecision PollPace::afterAnswer(const PollObservation& seen, bool nobodySees) {
    // The comparison leaves out the remaining time, so mere progress within a track is no change.
    // After restart() there is no last answer, and the next one counts as changed.
    const bool changed = !last_ || !(*last_ == seen);
    last_ = seen;
    if (changed)
        endPassed_ = false;
    else if (askedAtEnd_)
        endPassed_ = true;
    // Cleared only after it was read above: the flag speaks of the wait before this answer, and is
    // set again below if the new wait aims at the end as well.
    askedAtEnd_ = false;
    PaceDecision decision{shortest_, PaceReason::Change};
    if (changed)
        step_ = shortest_;
    else
        decision = grow(seen.state, nobodySees);
    if (seen.state == PollObservation::State::Playing && seen.remaining && !endPassed_) {
        // With 2000 ms remaining and a grown wait of 8000 ms, the wait becomes 2300 ms. A negative
        // remainder counts as 0 and gives 300 ms, which the next step raises to the shortest wait.
        const auto end =
            std::max(*seen.remaining, std::chrono::milliseconds(0)) + PaceLimits::kAfterTrackEnd;
        if (end < decision.wait) {
            decision = {std::max(end, shortest_), PaceReason::TrackEnd};
            askedAtEnd_ = true;
        }
    }
    return decision;
}

PaceDecision PollPace::afterNoAnswer(bool nobodySees) {
    // last_ and askedAtEnd_ stay as they are, so the next real answer is still compared with the
    // last one that told something.
    return grow(last_ ? last_->state : PollObservation::State::Nothing, nobodySees);
}

PaceDecision PollPace::afterHoldBack(std::chrono::milliseconds wait, bool quota) const {
    return {wait, quota ? PaceReason::Quota : PaceReason::RetryAfter};
}

PaceDecision PollPace::grow(PollObservation::State state, bool nobodySees) {
    using State = PollObservation::State;
    // From a shortest wait of 3000 ms, a playing track waits 6000, then 10000 and stays there;
    // unseen it goes 6000, 12000, 24000, 48000, 60000. Once seen again, the lower limit pulls the
    // step back down at the next repeat.
    const auto seenLongest =
        state == State::Playing ? PaceLimits::kLongestWhilePlaying : PaceLimits::kLongestWhileIdle;
    const auto longest =
        nobodySees ? std::max(seenLongest, PaceLimits::kLongestUnseen) : seenLongest;
    // The shortest wait is a floor even where it exceeds a limit: the user asked for it.
    step_ = std::max(shortest_, std::min(step_ * 2, longest));
    PaceReason reason = state == State::Playing  ? PaceReason::NoChange
                        : state == State::Paused ? PaceReason::Paused
                                                 : PaceReason::NothingPlaying;
    // The reason changes only when the wait is longer than a watched poll would get.
    if (nobodySees && step_ > seenLongest)
        reason = PaceReason::NobodySees;
    return {step_, reason};
}

} // namespace tb
