// Which source of what plays makes the Now Playing line: the Web API, the player on this
// computer, or both. With both, the line shows, in this order of preference: this computer's
// player playing (it costs no request), another device playing, this computer's player paused,
// another device paused, nothing. The Web API is asked only while this computer's player does
// not play.
#pragma once

#include "spotify/local_player/local_player.h"

namespace tb {

// The stored choice ("Source"); the numbers are the stored values.
enum class PlaySource { WebApi = 0, ThisComputer = 1, Both = 2 };

class SourceChoice {
public:
    // What to do with the line.
    enum class Action {
        None,        // it stays as it is
        ShowLocal,   // the player on this computer's track (localState())
        ShowWebApi,  // the track of the Web API's last answer (webApiState())
        Clear,       // nothing plays
        AwaitWebApi, // it stays until a Web API answer says what plays instead
    };
    // What a Web API answer says plays.
    enum class WebApi { Playing, Paused, Nothing };

    explicit SourceChoice(PlaySource source = PlaySource::Both) : source_(source) {}

    PlaySource source() const { return source_; }
    // A new choice; the line stays as it is until the caller or the new choice's first report
    // or answer changes it.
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
    // The line waits for a Web API answer (AwaitWebApi was the last word).
    bool awaitingWebApi() const { return awaiting_; }
    const LocalPlayerState& localState() const { return local_; }
    // The track of the Web API's last answer that named one.
    const LocalPlayerState& webApiState() const { return webTrack_; }

    // The player on this computer reported a state.
    Action local(const LocalPlayerState& state);
    // A Web API answer arrived (one with status 200 that could be read, or one that clears);
    // `track` is what it names for Playing and Paused.
    Action webApi(WebApi answer, const LocalPlayerState& track = {});
    // The Web API will say nothing more for now (the session ended or was signed out of, or a
    // request the line waited for failed): what it last said no longer counts.
    Action webApiGone();
    // The line was cleared from elsewhere.
    void cleared() {
        shown_ = Shown::Nothing;
        awaiting_ = false;
    }

private:
    enum class Shown { Nothing, Local, WebApi };
    enum class Web { Unknown, Playing, Paused, Nothing };
    // The line the order of preference gives with what is known now.
    Shown preferred() const;
    // Carries out the preferred line; `again` shows it even when it is already the line (its
    // source has just said something new).
    Action follow(Shown target, bool again);
    Action clearOnce();

    PlaySource source_;
    LocalPlayerState local_;
    LocalPlayerState webTrack_;
    Web web_ = Web::Unknown;
    Shown shown_ = Shown::Nothing;
    bool awaiting_ = false;
};

} // namespace tb
