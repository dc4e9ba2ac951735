// Which source of what plays makes the Now Playing line: the Web API, the player on this
// computer, or both, where the player on this computer wins while it plays (it costs no
// request) and the Web API is asked only while it does not (another device may play then).
#pragma once

#include "spotify/local_player/local_player.h"

namespace tb {

// The stored choice ("Source"); the numbers are the stored values.
enum class PlaySource { WebApi = 0, ThisComputer = 1, Both = 2 };

class SourceChoice {
public:
    // What to do with the line.
    enum class Action {
        None,       // it stays as it is
        ShowLocal,  // the player on this computer's track (localState())
        ShowWebApi, // the track of the Web API's answer
        Clear,      // nothing plays
    };
    // What a Web API answer says plays.
    enum class WebApi { Playing, Paused, Nothing };

    explicit SourceChoice(PlaySource source = PlaySource::Both) : source_(source) {}

    PlaySource source() const { return source_; }
    // A new choice starts from a cleared line; the player's last state is kept.
    void setSource(PlaySource source);
    bool followsLocal() const { return source_ != PlaySource::WebApi; }
    // Whether a Web API request would add anything now.
    bool pollsWebApi() const {
        return source_ == PlaySource::WebApi || (source_ == PlaySource::Both && !localPlays());
    }
    bool localPlays() const;
    // The Web API's track is the line.
    bool webApiShown() const { return shown_ == Shown::WebApi; }
    bool localShown() const { return shown_ == Shown::Local; }
    bool lineShown() const { return shown_ != Shown::Nothing; }
    const LocalPlayerState& localState() const { return local_; }

    // The player on this computer reported a state.
    Action local(const LocalPlayerState& state);
    // A Web API answer arrived (one with status 200 that could be read, or one that clears).
    Action webApi(WebApi answer);
    // The line was cleared from elsewhere (a sign-out).
    void cleared() { shown_ = Shown::Nothing; }

private:
    enum class Shown { Nothing, Local, WebApi };
    // Neither source plays: the paused track of this computer's player, else nothing.
    Action neitherPlays();
    Action clearOnce();

    PlaySource source_;
    LocalPlayerState local_;
    Shown shown_ = Shown::Nothing;
};

} // namespace tb
