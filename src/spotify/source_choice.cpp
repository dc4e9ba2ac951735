#include "spotify/source_choice.h"

namespace tb {

namespace {
// A player that names a track and has not stopped: playing or paused.
bool holdsTrack(const LocalPlayerState& s) {
    return s.present && !s.stopped && !s.title.empty();
}
} // namespace

void SourceChoice::setSource(PlaySource source) {
    source_ = source;
    awaiting_ = false;
    // What the line shows stays until the new choice's first report or answer replaces it, so
    // a switch sends the new line directly. The Web API's last answer is still true unless it
    // is no longer asked.
    if (source == PlaySource::ThisComputer)
        web_ = Web::Unknown;
}

bool SourceChoice::localPlays() const {
    return holdsTrack(local_) && local_.playing;
}

SourceChoice::Shown SourceChoice::preferred() const {
    if (localPlays())
        return Shown::Local;
    if (web_ == Web::Playing)
        return Shown::WebApi;
    if (holdsTrack(local_))
        return Shown::Local;
    if (web_ == Web::Paused)
        return Shown::WebApi;
    return Shown::Nothing;
}

SourceChoice::Action SourceChoice::follow(Shown target, bool again) {
    if (target == Shown::Nothing)
        return clearOnce();
    awaiting_ = false;
    if (target == shown_ && !again)
        return Action::None;
    shown_ = target;
    return target == Shown::Local ? Action::ShowLocal : Action::ShowWebApi;
}

SourceChoice::Action SourceChoice::local(const LocalPlayerState& state) {
    local_ = state;
    switch (source_) {
    case PlaySource::WebApi:
        return Action::None;
    case PlaySource::ThisComputer:
        return follow(holdsTrack(local_) ? Shown::Local : Shown::Nothing, true);
    case PlaySource::Both:
        break;
    }
    // Nothing is asked while this one plays, so the Web API's last word grows old meanwhile.
    if (localPlays())
        web_ = Web::Unknown;
    const Shown target = preferred();
    // This player's track gave way and the Web API has not been asked since: rather than a
    // clear now and another device's track a moment later, the line waits for the answer.
    if (target == Shown::Nothing && web_ == Web::Unknown && shown_ == Shown::Local) {
        awaiting_ = true;
        return Action::AwaitWebApi;
    }
    return follow(target, target == Shown::Local);
}

SourceChoice::Action SourceChoice::webApi(WebApi answer, const LocalPlayerState& track) {
    if (source_ == PlaySource::ThisComputer)
        return Action::None;
    // An answer to a request sent before this computer's player began to play.
    if (source_ == PlaySource::Both && localPlays())
        return Action::None;
    awaiting_ = false;
    web_ = answer == WebApi::Playing  ? Web::Playing
           : answer == WebApi::Paused ? Web::Paused
                                      : Web::Nothing;
    if (answer != WebApi::Nothing)
        webTrack_ = track;
    if (source_ == PlaySource::WebApi) {
        // Every answer makes the line again, a paused track included, and every other clears.
        shown_ = answer == WebApi::Nothing ? Shown::Nothing : Shown::WebApi;
        return answer == WebApi::Nothing ? Action::Clear : Action::ShowWebApi;
    }
    const Shown target = preferred();
    // An answer that names a track shows it again, as every poll does.
    return follow(target, target == Shown::WebApi);
}

SourceChoice::Action SourceChoice::webApiGone() {
    awaiting_ = false;
    web_ = Web::Unknown;
    switch (source_) {
    case PlaySource::ThisComputer:
        return Action::None;
    case PlaySource::WebApi:
        return clearOnce();
    case PlaySource::Both:
        break;
    }
    return follow(preferred(), false);
}

SourceChoice::Action SourceChoice::clearOnce() {
    awaiting_ = false;
    if (shown_ == Shown::Nothing)
        return Action::None;
    shown_ = Shown::Nothing;
    return Action::Clear;
}

} // namespace tb
