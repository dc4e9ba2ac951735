// When the next currently-playing request is due. Spotify counts a personal app's requests
// against a quota of unknown size, so the poll asks often only right after something changed,
// and at the moment the track it knows of should end; in between its wait grows, and grows
// further while nobody would see the line.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tb {

// Why the wait is what it is; each has the text the debug log shows.
enum class PaceReason {
    Change,         // something changed: ask again soon
    NoChange,       // the same track plays as before
    TrackEnd,       // the track should end before the grown wait is over
    Paused,         // the same track stays paused
    NothingPlaying, // still nothing plays
    NobodySees,     // no messenger, no file and no window would show the result
    RetryAfter,     // the service asked to be left alone this long
    Quota,          // the app's quota is spent
};

std::u16string_view paceReasonText(PaceReason reason);

// What one answer told of what plays.
struct PollObservation {
    enum class State { Playing, Paused, Nothing };
    State state = State::Nothing;
    // Tells one track from another (its id, else its title and artists); empty for Nothing.
    std::u16string track;
    // While it plays: how long until it ends, when the answer gives progress and duration.
    std::optional<std::chrono::milliseconds> remaining;
    bool operator==(const PollObservation& o) const { return state == o.state && track == o.track; }
};

struct PaceDecision {
    std::chrono::milliseconds wait;
    PaceReason reason;
};

struct PaceLimits {
    // A track's end is seen a little after Spotify's own count says it comes, so the answer
    // already names the next one.
    static constexpr std::chrono::milliseconds kAfterTrackEnd{300};
    static constexpr std::chrono::milliseconds kLongestWhilePlaying{10'000};
    static constexpr std::chrono::milliseconds kLongestWhileIdle{30'000};
    static constexpr std::chrono::milliseconds kLongestUnseen{60'000};
};

class PollPace {
public:
    // `shortest`: the wait right after a change, and the least wait there ever is.
    explicit PollPace(std::chrono::milliseconds shortest) : shortest_(shortest), step_(shortest) {}

    std::chrono::milliseconds shortest() const { return shortest_; }
    // A new shortest wait (a setting stored) also starts the waits again from it.
    void setShortest(std::chrono::milliseconds shortest);

    // After an answer that says what plays. `nobodySees`: no messenger window, no text file
    // and no visible window would show the result.
    PaceDecision afterAnswer(const PollObservation& seen, bool nobodySees);
    // After a request that told nothing (no answer, a server error): as an unchanged answer.
    PaceDecision afterNoAnswer(bool nobodySees);
    // After an answer that holds the poll back: its wait stands, and the growing wait is kept
    // for the answer after it.
    PaceDecision afterHoldBack(std::chrono::milliseconds wait, bool quota) const;
    // Something the answers do not show changed (the window shown, a setting stored): the
    // waits start again from the shortest, and the next answer counts as a change.
    void restart();

private:
    PaceDecision grow(PollObservation::State state, bool nobodySees);

    std::chrono::milliseconds shortest_;
    std::chrono::milliseconds step_;
    std::optional<PollObservation> last_;
    // The last wait was set for the track's expected end. The end counts once: a device that
    // went offline keeps saying it plays, its progress frozen near or past the end, and each
    // such answer would otherwise ask again at the shortest wait.
    bool askedAtEnd_ = false;
    bool endPassed_ = false; // an answer at or past the end showed the same track
};

} // namespace tb
