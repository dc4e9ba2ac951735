// The sources of what plays: the player on this computer (no sign-in, no request, its own
// reports) and the Web API poll. Which of them makes the line is the choice's to say; this
// file starts and stops them as the setting asks.
#include "common/utf.h"
#include "settings/registry.h"
#include "shell/frm_main.h"
#include "spotify/local_player/local_player.h"
#include "spotify/transport/redirect_listener.h"
#include "spotify/web_api/oauth2_authenticator.h"

#include <utility>

namespace tb {

namespace {
constexpr char16_t kSource[] = u"Source";
} // namespace

void TfrmMain::cbxSourceCloseUp() {
    const int index = model_.get("cbxSource").itemIndex;
    if (index < static_cast<int>(PlaySource::WebApi) || index > static_cast<int>(PlaySource::Both))
        return;
    ChooseSource(static_cast<PlaySource>(index));
}

void TfrmMain::btnUseLocalPlayerClick() {
    model_.setItemIndex("cbxSource", static_cast<int>(PlaySource::ThisComputer));
    ChooseSource(PlaySource::ThisComputer);
}

void TfrmMain::ChooseSource(PlaySource source) {
    if (cfgManager) {
        OpenedKey settings(*cfgManager, kSettingsKey);
        cfgManager->WriteInteger(kSource, static_cast<int>(source));
    }
    RestartPace();
    SwitchSource(source);
}

void TfrmMain::SwitchSource(PlaySource to) {
    if (to != PlaySource::WebApi && !platform_.makeLocalPlayer) {
        DebugLine(u"The player on this computer cannot be followed here: using the Web API");
        to = PlaySource::WebApi;
        model_.setItemIndex("cbxSource", static_cast<int>(to));
    }
    const PlaySource from = sources_.source();
    if (to == from)
        return;
    const bool webBefore = from != PlaySource::ThisComputer;
    const bool webAfter = to != PlaySource::ThisComputer;
    sources_.setSource(to);
    if (webBefore && !webAfter) {
        // The Web API path rests: no poll, no listener, and what is on its way is dropped. A
        // stored session stays stored for a switch back.
        updateTimer_->setEnabled(false);
        if (pollHoldBack_)
            pollHoldBack_->setEnabled(false);
        WatchForSight(false);
        DeactivateRedirectListener();
        ++tokenGeneration_;
        OAuth2Authenticator1->ResetToDefaults();
        session_ = Session::None;
        ShowNotSignedIn();
    }
    if (to == PlaySource::WebApi) {
        StopLocalPlayer();
        // The player's track is no longer the line: cleared once; the next poll fills it.
        if (sources_.localShown())
            ShowNoSong();
    }
    if (webAfter && !webBefore) {
        ShowNotSignedIn();
        authStatus_ = AuthStatus::None;
        refreshRefused_ = false;
        StartAuthorization();
        // The player followed so far goes on; its last state is the line while it plays.
        LocalPlayerChanged(sources_.localState());
    } else if (to == PlaySource::ThisComputer) {
        StartLocalOnly();
    } else if (to == PlaySource::Both && !localPlayer_) {
        StartLocalPlayer();
    }
    ShowSignInPanel();
}

void TfrmMain::StartLocalOnly() {
    // The player's state replaces what the Web API showed: its first report, or at once the
    // state already known.
    authStatus_ = AuthStatus::NoSignInNeeded;
    ClearAuthPageNote();
    ShowSignInPanel();
    model_.setActivePage(1);
    if (!localPlayer_)
        StartLocalPlayer();
    else
        LocalPlayerChanged(sources_.localState());
}

void TfrmMain::StartLocalPlayer() {
    localPlayer_ = platform_.makeLocalPlayer(u"");
    DebugLine(u"Following " + localPlayer_->description());
    localPlayer_->start([this](const LocalPlayerState& state) { LocalPlayerChanged(state); });
}

void TfrmMain::StopLocalPlayer() {
    if (localPlayer_)
        localPlayer_->stop();
    localPlayer_.reset();
}

void TfrmMain::RestartLocalPlayer() {
    if (!localPlayer_)
        return;
    // A follower that lost the player while the computer slept finds it again from the start.
    localPlayer_->stop();
    localPlayer_->start([this](const LocalPlayerState& state) { LocalPlayerChanged(state); });
}

void TfrmMain::LocalPlayerChanged(const LocalPlayerState& state) {
    if (!sources_.followsLocal())
        return;
    const bool first = std::exchange(firstPlayerReport_, false);
    const LocalPlayerState before = sources_.localState();
    // As a poll's 204 is logged: the player says nothing plays, or is gone.
    if (before.present && !state.present)
        DebugLine(u"The Spotify program on this computer quit");
    else if (state.present && state.stopped && (!before.stopped || !before.present))
        DebugLine(u"The Spotify program on this computer stopped");
    // Without a Client ID, a first start that finds no player here has nothing to show.
    if (first && !state.present && clientId_.empty() && !localOnly() &&
        session_ == Session::Waiting)
        ShowWhereUserMustAct();
    const bool polledBefore = sources_.pollsWebApi();
    ShowChosen(sources_.local(state));
    // It stopped playing here: another device may have taken over.
    if (!polledBefore && sources_.pollsWebApi()) {
        RestartPace();
        PollNow();
    }
}

void TfrmMain::ShowChosen(SourceChoice::Action action) {
    auto show = [this](const LocalPlayerState& s) {
        ShowSong(s.playing ? u"true" : u"false", s.title, s.artists, s.album, s.artUrl);
    };
    switch (action) {
    case SourceChoice::Action::None:
        break;
    case SourceChoice::Action::ShowLocal:
        show(sources_.localState());
        break;
    case SourceChoice::Action::ShowWebApi:
        show(sources_.webApiState());
        break;
    case SourceChoice::Action::Clear:
        ShowNoSong();
        break;
    case SourceChoice::Action::AwaitWebApi:
        // Only a poll that can go out may keep the line waiting.
        if (updateTimer_->enabled() && session_ == Session::SignedIn &&
            pace_.shortest().count() != 0 && !(pollHoldBack_ && pollHoldBack_->enabled()))
            PollNow();
        else
            ShowChosen(sources_.webApiGone());
        return;
    }
    ShowActivity();
}

} // namespace tb
