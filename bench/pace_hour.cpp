// An hour of listening on another device, run on the scripted window with a fake clock, so it
// takes a second: the requests the poll sends, and how late each change reaches the messenger.
// The Web API's answers come from a timeline like the substitute's (tools/substitute_spotify.py
// POST /timeline): tracks of three to four minutes with their real progress and length, one
// skip and one pause in the hour. Nothing here is a timing of this machine; the CPU time of
// the real program is bench/pace_cost.py's.
//
//   pace_hour [--minutes N]
#include "common/utf.h"
#include "messenger/now_playing_payload.h"
#include "spotify/web_api/rest_client.h"
#include "support/eventually.h"
#include "support/scripted_form.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace tb {
namespace {

// The timeline: what plays at a moment of the fake clock, and when each change came.
class Timeline {
public:
    Timeline() {
        const std::uint64_t lengths[] = {183'000, 241'000, 207'000, 196'000, 228'000, 214'000};
        for (std::size_t i = 0; i < 20; ++i)
            tracks_.push_back({"Track " + std::to_string(i + 1), lengths[i % 6]});
    }
    static constexpr std::uint64_t kSkipAt = 20 * 60'000 + 37'000;
    static constexpr std::uint64_t kPauseAt = 41 * 60'000 + 12'000;
    static constexpr std::uint64_t kResumeAt = kPauseAt + 2 * 60'000;

    struct Change {
        std::uint64_t at;
        std::string what;
    };

    HttpResponse answer(std::uint64_t now) {
        std::lock_guard lock(mutex_);
        advance(now);
        const auto& t = tracks_[index_];
        const std::uint64_t progress = (paused_ ? pausedAt_ : now) - trackStart_;
        HttpResponse a;
        a.status = 200;
        a.headers.emplace_back("Content-Type", "application/json");
        a.body = R"({"progress_ms":)" + std::to_string(progress) + R"(,"is_playing":)" +
                 (paused_ ? "false" : "true") +
                 R"(,"currently_playing_type":"track","item":{"type":"track","id":"t)" +
                 std::to_string(index_) + R"(","name":")" + t.title + R"(","duration_ms":)" +
                 std::to_string(t.length) + R"(,"artists":[{"name":"Far Band"}]}})";
        return a;
    }
    std::vector<Change> changes(std::uint64_t until) {
        std::lock_guard lock(mutex_);
        advance(until);
        return changes_;
    }

private:
    struct Track {
        std::string title;
        std::uint64_t length;
    };
    void next(std::uint64_t at, const char* why) {
        index_ = (index_ + 1) % tracks_.size();
        trackStart_ = at;
        changes_.push_back({at, why});
    }
    void advance(std::uint64_t now) {
        for (;;) {
            const std::uint64_t end = trackStart_ + tracks_[index_].length;
            const std::uint64_t event = !skipped_               ? kSkipAt
                                        : !paused_ && !resumed_ ? kPauseAt
                                        : !resumed_             ? kResumeAt
                                                                : UINT64_MAX;
            if (!paused_ && end <= now && end <= event) {
                next(end, "natural change");
            } else if (event <= now) {
                if (!skipped_) {
                    skipped_ = true;
                    next(event, "skip");
                } else if (!paused_) {
                    paused_ = true;
                    pausedAt_ = event;
                    changes_.push_back({event, "pause"});
                } else {
                    paused_ = false;
                    resumed_ = true;
                    trackStart_ += event - pausedAt_;
                    changes_.push_back({event, "resume"});
                }
            } else {
                return;
            }
        }
    }

    std::mutex mutex_;
    std::vector<Track> tracks_;
    std::size_t index_ = 0;
    std::uint64_t trackStart_ = 0;
    bool skipped_ = false, paused_ = false, resumed_ = false;
    std::uint64_t pausedAt_ = 0;
    std::vector<Change> changes_;
};

struct Outcome {
    std::size_t requests = 0;
    std::vector<std::pair<Timeline::Change, std::uint64_t>> delays; // change, ms until the line
};

// One run: first-start settings ("Source" absent, "PoolInterval" 500, start minimized), the
// player on this computer absent, polling from the fake clock's 0.
Outcome run(bool messengerWindow, std::uint64_t minutes) {
    Timeline timeline;
    ScriptedForm h(false);
    h.frontEnd.broadcaster.receivers = messengerWindow;
    FakeUiLoop& loop = h.frontEnd.loop;
    h.frontEnd.http->answer([&](const HttpRequest&) { return timeline.answer(loop.now()); });
    h.form->FormCreate();
    h.frontEnd.show(); // the first start's close request hides it again at once
    loop.runPending();
    h.form->btnStartTimerClick();

    const std::uint64_t end = minutes * 60'000;
    std::vector<std::pair<std::uint64_t, NowPlayingPayload>> sent; // when, what
    std::size_t seen = 0;
    while (loop.now() < end) {
        loop.advance(50);
        eventually([&] {
            loop.runPending();
            return runningRequestWorkers() == 0;
        });
        loop.runPending();
        const auto& all = h.frontEnd.broadcaster.sent;
        for (; seen < all.size(); ++seen)
            sent.push_back({loop.now(), all[seen]});
    }
    Outcome out;
    out.requests = h.frontEnd.http->requests().size();
    for (const auto& change : timeline.changes(end)) {
        // The first message after the change that says something else than the line before.
        NowPlayingPayload before{};
        std::uint64_t reached = UINT64_MAX;
        for (const auto& [when, payload] : sent) {
            if (when < change.at) {
                before = payload;
                continue;
            }
            if (payload != before) {
                reached = when;
                break;
            }
        }
        out.delays.push_back({change, reached == UINT64_MAX ? reached : reached - change.at});
    }
    h.form->btnStopTimerClick();
    return out;
}

void report(const char* name, const Outcome& o, std::uint64_t minutes) {
    std::printf("%s: %zu requests in %llu min (%.0f an hour)\n", name, o.requests,
                static_cast<unsigned long long>(minutes), o.requests * 60.0 / minutes);
    std::uint64_t worstNatural = 0, worstOther = 0;
    for (const auto& [change, delay] : o.delays) {
        std::printf("  %6.1f s %-15s line after %s\n", change.at / 1000.0, change.what.c_str(),
                    delay == UINT64_MAX ? "never" : (std::to_string(delay) + " ms").c_str());
        auto& worst = change.what == "natural change" ? worstNatural : worstOther;
        worst = std::max(worst, delay);
    }
    std::printf("  worst: natural change %llu ms, skip or pause %llu ms\n",
                static_cast<unsigned long long>(worstNatural),
                static_cast<unsigned long long>(worstOther));
}

} // namespace
} // namespace tb

int main(int argc, char** argv) {
    std::uint64_t minutes = 60;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--minutes") == 0)
            minutes = std::strtoull(argv[i + 1], nullptr, 10);
    std::printf("today's fixed 500 ms: %llu requests in %llu min\n",
                static_cast<unsigned long long>(minutes * 120),
                static_cast<unsigned long long>(minutes));
    tb::report("a messenger window open", tb::run(true, minutes), minutes);
    tb::report("nobody sees it (no messenger, no file, window in the tray)",
               tb::run(false, minutes), minutes);
    return 0;
}
