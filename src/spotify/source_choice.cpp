#include "spotify/source_choice.h"

namespace tb {

namespace {
// A player that names a track and has not stopped: playing or paused.
bool holdsTrack(const LocalPlayerState& s) {
    return s.present && !s.stopped && !s.title.empty();
}
} // namespace

void SourceChoice::setSource(PlaySource source) {
    // The player's state is still true; what the line shows is the new choice's to say.
    source_ = source;
    shown_ = Shown::Nothing;
}

bool SourceChoice::localPlays() const {
    return holdsTrack(local_) && local_.playing;
}

SourceChoice::Action SourceChoice::local(const LocalPlayerState& state) {
    local_ = state;
    if (source_ == PlaySource::WebApi)
        return Action::None;
    // Another device's track stays until the Web API says it ended, unless this one plays.
    if (source_ == PlaySource::Both && !localPlays() && shown_ == Shown::WebApi)
        return Action::None;
    if (holdsTrack(local_)) {
        shown_ = Shown::Local;
        return Action::ShowLocal;
    }
    return clearOnce();
}

SourceChoice::Action SourceChoice::webApi(WebApi answer) {
    switch (source_) {
    case PlaySource::ThisComputer:
        return Action::None;
    case PlaySource::WebApi:
        // Every answer makes the line again, a paused track included.
        shown_ = answer == WebApi::Nothing ? Shown::Nothing : Shown::WebApi;
        return answer == WebApi::Nothing ? Action::Clear : Action::ShowWebApi;
    case PlaySource::Both:
        break;
    }
    // An answer to a request sent before this computer's player began to play.
    if (localPlays())
        return Action::None;
    if (answer == WebApi::Playing) {
        shown_ = Shown::WebApi;
        return Action::ShowWebApi;
    }
    return neitherPlays();
}

SourceChoice::Action SourceChoice::neitherPlays() {
    if (holdsTrack(local_)) {
        if (shown_ == Shown::Local)
            return Action::None;
        shown_ = Shown::Local;
        return Action::ShowLocal;
    }
    return clearOnce();
}

SourceChoice::Action SourceChoice::clearOnce() {
    if (shown_ == Shown::Nothing)
        return Action::None;
    shown_ = Shown::Nothing;
    return Action::Clear;
}

} // namespace tb
