#include "common/utf.h"
#include "shell/frm_main.h"
#include "spotify/transport/retry_after.h"
#include "spotify/web_api/album_of_item.h"
#include "spotify/web_api/json_reading.h"

#include <utility>

namespace tb {

namespace {
// Episodes too: without it the Web API says an episode plays but not which.
constexpr char kNowPlayingResource[] = "v1/me/player/currently-playing?additional_types=episode";
constexpr char16_t kPlayingMark[] = u"(\u25B6)";
constexpr char16_t kStoppedMark[] = u"(\u25A0)";

// A development-mode app's quota is counted per developer account; a 429 that has spent it says
// so in its error object (or, from some services, at the top of the body).
bool quotaExceeded(const RestResponse& response) {
    const JsonValue root = response.JSONValue();
    if (!root.isObject())
        return false;
    try {
        for (const JsonValue& holder : {root, root["error"]}) {
            if (holder.isObject() && !holder["reason"].absent() &&
                holder["reason"].text() == u"QUOTA_EXCEEDED")
                return true;
        }
    } catch (const JsonReadError&) {
    }
    return false;
}

// An episode the Web API cannot describe comes with "item" null. Whatever the answer still
// holds, the last track is no longer what plays.
bool episodeWithoutItem(const RestResponse& response) {
    if (response.StatusCode() != 200)
        return false;
    const JsonValue root = response.JSONValue();
    if (!root.isObject())
        return false;
    const JsonValue item = root["item"];
    const JsonValue type = root["currently_playing_type"];
    return (item.absent() || item.isNull()) && !type.absent() && type.text() == u"episode";
}
// A whole number of milliseconds, as the Web API writes them; absent for anything else (a
// string of digits is no number).
std::optional<std::int64_t> milliseconds(const JsonValue& value) {
    if (!value.isNumber())
        return std::nullopt;
    try {
        const std::string digits = toUtf8(value.text());
        std::size_t used = 0;
        const long long n = std::stoll(digits, &used);
        // Beyond a few years no track plays; such a number only risks overflowing the sums.
        constexpr long long kLongest = 1LL << 40;
        if (used != digits.size() || n < 0 || n > kLongest)
            return std::nullopt;
        return n;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// How long until the track ends, when the answer gives both its progress and its length.
std::optional<std::chrono::milliseconds> remainingOf(const JsonValue& root, const JsonValue& item) {
    const auto progress = milliseconds(root["progress_ms"]);
    const auto duration = milliseconds(item["duration_ms"]);
    // A progress beyond the length is a count gone wrong: the end is not known.
    if (!progress || !duration || *progress > *duration)
        return std::nullopt;
    return std::chrono::milliseconds(*duration - *progress);
}

// A transport's message may quote the address, which carries the access token where the
// token goes in the query: the token never reaches the log.
std::u16string withoutToken(std::u16string message) {
    constexpr std::u16string_view kToken = u"access_token=";
    for (auto at = message.find(kToken); at != std::u16string::npos;
         at = message.find(kToken, at + 1)) {
        const auto from = at + kToken.size();
        auto to = message.find_first_of(u"& \t\r\n\"'", from);
        if (to == std::u16string::npos)
            to = message.size();
        message.replace(from, to - from, u"\u2026");
    }
    return message;
}

// Starts the timer anew for at least `wait`: a timer may fire up to a twentieth early to share
// wake-ups (Qt's coarse timers do), so it runs that much longer, and nothing it holds back
// starts before the wait is over. Returns the interval it runs.
std::chrono::milliseconds startFullWait(Timer& timer, std::chrono::milliseconds wait) {
    const auto interval = wait + (wait + std::chrono::milliseconds(19)) / 20;
    timer.setEnabled(false);
    timer.setInterval(static_cast<std::uint32_t>(interval.count()));
    timer.setEnabled(true);
    return interval;
}

std::u16string joined(const std::u16string& title, const std::vector<std::u16string>& artists) {
    std::u16string key = title;
    for (const auto& a : artists)
        key += u'\n' + a;
    return key;
}
} // namespace

void TfrmMain::UpdateTimerTimer() {
    // The player on this computer reports what plays, alone or while it plays: nothing the Web
    // API could say would change the line.
    if (!sources_.pollsWebApi()) {
        // Its ticks need not come often meanwhile: the player's stop asks at once.
        const auto rest = static_cast<std::uint32_t>(PaceLimits::kLongestUnseen.count());
        if (updateTimer_->enabled() && pace_.shortest().count() != 0 &&
            updateTimer_->interval() < rest)
            updateTimer_->setInterval(rest);
        WatchForSight(false);
        return;
    }
    if (DeactivateRedirectListener())
        model_.setActivePage(1);
    RefreshTokenIfDue(false);
    // A stored session whose renewal has not reached Spotify yet has no token to ask with.
    if (session_ == Session::SignedIn && OAuth2Authenticator1->token().accessToken.empty())
        return;
    // A slow answer makes the ticks in between start nothing; they are skipped, not queued.
    // So are the ticks while the poll holds back after a rate limit.
    if (NowPlayingPending)
        return;
    if (pollHoldBack_ && pollHoldBack_->enabled()) {
        pollAfterHoldBack_ = true;
        return;
    }
    CloseRequestGate();
    NowPlayingPending = true;
    pollGeneration_ = tokenGeneration_;
    ExecuteAsync(
        RESTClient1, kNowPlayingResource, *platform_.ui,
        [this](RestResponse response) {
            // An answer to a session that has ended or been signed out of changes nothing.
            if (TokenChangedSince(pollGeneration_) && session_ != Session::SignedIn)
                return;
            respNowPlaying = std::move(response);
            UpdateCurrentSong();
        },
        [this] { NowPlayingPending = false; },
        [this](const RestRequestFailed& failure) {
            // An outage that says when it ends is taken at its word; other failures change
            // nothing, and the next tick asks again.
            if (failure.status() == 503) {
                if (const auto wait = pollBackoff_.after(
                        HoldBack::Unavailable, retryAfterDelay(failure.retryAfter(), now()))) {
                    SchedulePoll(pace_.afterHoldBack(HoldPollBack(*wait), false), false);
                    return;
                }
            }
            // The line waited for this answer: what it showed is over, and no other word came.
            if (sources_.awaitingWebApi())
                ShowChosen(sources_.webApiGone());
            const PaceDecision next = pace_.afterNoAnswer(NobodySees());
            // A network that is down or a certificate that fails would otherwise leave no
            // trace at all.
            if (failure.status() == 0)
                DebugLine(u"The request failed: " + withoutToken(fromUtf8(failure.what())) +
                          u"; next poll in " + fromAscii(std::to_string(next.wait.count())) +
                          u" ms");
            SchedulePoll(next, false);
        });
}

void TfrmMain::UpdateCurrentSong() {
    const int status = respNowPlaying.StatusCode();
    if (status != 429) {
        pollBackoff_.reset();
        quotaUntil_.reset();
    }
    if (status == 200)
        renewedAfter401_ = false;
    if (status == 401 && SessionCannotBeMended()) {
        DebugLine(u"Response Code :401");
        EndSession(AuthStatus::SessionEnded);
        return;
    }
    // A refusal ends a session; without one (the timer started by hand) it is a 403 as any.
    if (const auto refusal = refusalOf(respNowPlaying); refusal && session_ == Session::SignedIn) {
        RefusedBySpotify(*refusal);
        return;
    }
    PaceDecision next{};
    try {
        if (status == 200) {
            // All reading comes first, so a body that does not fit changes nothing.
            const JsonValue root = respNowPlaying.JSONValue();
            if (!root.isObject())
                throw JsonReadError(root.absent() ? "The answer is not JSON"
                                                  : "The answer is not a JSON object");
            const std::u16string playing = root["is_playing"].text();
            const JsonValue item = root["item"];
            if (!item.isObject())
                throw JsonReadError("\"item\" is not an object");
            const std::u16string title = item["name"].text();
            std::vector<std::u16string> artists;
            const JsonValue type = item["type"];
            if (!type.absent() && type.text() == u"episode") {
                // A podcast's show stands where a track's artists do.
                artists.push_back(item["show"]["name"].text());
            } else {
                const JsonValue list = item["artists"];
                for (std::size_t i = 0, n = list.size(); i < n; ++i)
                    artists.push_back(list.at(i)["name"].text());
            }
            const AlbumOfItem album = albumOfItem(item);
            const bool isPlaying = playing == u"true";
            PollObservation seen;
            seen.state =
                isPlaying ? PollObservation::State::Playing : PollObservation::State::Paused;
            seen.track = joined(title, artists);
            if (isPlaying)
                seen.remaining = remainingOf(root, item);
            const LocalPlayerState track{.present = true,
                                         .playing = isPlaying,
                                         .title = title,
                                         .artists = artists,
                                         .album = album.name,
                                         .artUrl = album.pictureUrl};
            ShowChosen(sources_.webApi(
                isPlaying ? SourceChoice::WebApi::Playing : SourceChoice::WebApi::Paused, track));
            next = pace_.afterAnswer(seen, NobodySees());
        } else if (status == 429) {
            // A rate limit says nothing about what plays: the window and the messenger keep it.
            DebugLine(u"Response Code :429");
            const bool quota = quotaExceeded(respNowPlaying);
            const auto wait =
                pollBackoff_.after(quota ? HoldBack::Quota : HoldBack::Burst,
                                   retryAfterDelay(respNowPlaying.RetryAfter(), now()));
            const auto held = HoldPollBack(*wait);
            if (quota) {
                quotaUntil_ = now() + held;
                DebugLine(u"The app's quota is exceeded (QUOTA_EXCEEDED): next request in " +
                          fromAscii(std::to_string(wait->count() / 1000)) + u" s");
            }
            next = pace_.afterHoldBack(held, quota);
        } else {
            ShowChosen(sources_.webApi(SourceChoice::WebApi::Nothing));
            DebugLine(u"Response Code :" + fromAscii(std::to_string(status)));
            // The clear above stands for this tick; a renewed token serves the next one.
            if (status == 401)
                RefreshTokenIfDue(true);
            next = pace_.afterAnswer(PollObservation{}, NobodySees());
        }
    } catch (const std::exception& e) {
        // No stack traces are recorded, so the part after the last carriage return is empty.
        DebugLine(u"Raised Exception @ UpdateCurrentSong \r" + fromUtf8(e.what()) + u"\r");
        if (episodeWithoutItem(respNowPlaying)) {
            ShowChosen(sources_.webApi(SourceChoice::WebApi::Nothing));
            next = pace_.afterAnswer(PollObservation{}, NobodySees());
        } else {
            next = pace_.afterNoAnswer(NobodySees());
        }
    }
    ShowActivity();
    SchedulePoll(next, true);
}

bool TfrmMain::SessionCannotBeMended() const {
    if (session_ != Session::SignedIn)
        return false;
    // A renewal asked for by an earlier 401 brought the token this request went out with.
    if (renewedAfter401_ && pollGeneration_ == tokenGeneration_)
        return true;
    return OAuth2Authenticator1->token().refreshToken.empty() || refreshRefused_;
}

void TfrmMain::ShowSong(const std::u16string& playing, const std::u16string& title,
                        const std::vector<std::u16string>& artistNames, const std::u16string& album,
                        const std::u16string& coverUrl) {
    std::u16string artists;
    for (const auto& name : artistNames)
        artists += name + u",";
    const std::u16string artistsShown =
        artists.empty() ? artists : artists.substr(0, artists.size() - 1);

    DebugLine(u"=[Now Playing update]=======");
    DebugLine(u"Is Playing: " + playing + u"\r" + title + u" - " + artists);
    DebugLine(u"============================");
    nowPlayingMark_ = playing == u"true" ? NowPlayingMark::Playing : NowPlayingMark::Stopped;
    ShowNowPlayingCaption();
    model_.setCaption("lblSong", title);
    model_.setCaption("lblArtists", artistsShown);
    songShown_ = true;
    DeliverLine({.shown = true,
                 .playing = playing == u"true",
                 .artists = artistsShown,
                 .title = title,
                 .album = album,
                 .coverUrl = coverUrl});
}

void TfrmMain::ShowNowPlayingCaption() {
    const char16_t* mark = nowPlayingMark_ == NowPlayingMark::Playing   ? kPlayingMark
                           : nowPlayingMark_ == NowPlayingMark::Stopped ? kStoppedMark
                                                                        : u"";
    model_.setCaption("GroupBox1", NowPlayingText + mark);
}

void TfrmMain::ShowNoSong(bool clearLine) {
    model_.setCaption("lblSong", NoSongText);
    model_.setCaption("lblArtists", NoArtistText);
    songShown_ = false;
    nowPlayingMark_ = NowPlayingMark::Stopped;
    ShowNowPlayingCaption();
    if (clearLine)
        DeliverLine({});
    sources_.cleared();
}

void TfrmMain::CloseRequestGate() {
    if (pace_.shortest().count() == 0)
        return;
    if (!requestGate_)
        requestGate_ = platform_.ui->createTimer([this] {
            requestGate_->setEnabled(false);
            if (std::exchange(pollAfterGate_, false))
                PollNow();
        });
    startFullWait(*requestGate_, pace_.shortest());
    pollAfterGate_ = false;
}

std::chrono::milliseconds TfrmMain::HoldPollBack(std::chrono::milliseconds wait) {
    if (!pollHoldBack_)
        pollHoldBack_ = platform_.ui->createTimer([this] {
            pollHoldBack_->setEnabled(false);
            ShowActivity();
            // A tick that came during the wait asks now, not a whole interval later.
            if (std::exchange(pollAfterHoldBack_, false))
                PollNow();
        });
    pollAfterHoldBack_ = false;
    return startFullWait(*pollHoldBack_, wait);
}

} // namespace tb
