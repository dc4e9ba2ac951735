// The player on this computer as the source of what plays: no sign-in, no poll; the player's
// own reports drive the Now Playing group and the messenger line, as the poll's answers do.
#include "common/utf.h"
#include "settings/registry.h"
#include "shell/frm_main.h"
#include "spotify/local_player.h"
#include "spotify/redirect_listener.h"

namespace tb {

namespace {
constexpr char16_t kSource[] = u"Source";
constexpr int kSourceWebApi = 0;
constexpr int kSourceLocalPlayer = 1;
} // namespace

void TfrmMain::chkLocalPlayerClick() {
    const bool local = model_.get("chkLocalPlayer").checked;
    if (cfgManager) {
        OpenedKey settings(*cfgManager, kSettingsKey);
        cfgManager->WriteInteger(kSource, local ? kSourceLocalPlayer : kSourceWebApi);
    }
    SwitchSource(local);
}

void TfrmMain::btnUseLocalPlayerClick() {
    model_.setChecked("chkLocalPlayer", true);
    chkLocalPlayerClick();
}

void TfrmMain::SwitchSource(bool local) {
    if (local == localSource_)
        return;
    if (local) {
        // The Web API path rests: no poll, no listener, and what is on its way is dropped. A
        // stored session stays stored for a switch back.
        updateTimer_->setEnabled(false);
        if (pollHoldBack_)
            pollHoldBack_->setEnabled(false);
        DeactivateRedirectListener();
        ++tokenGeneration_;
        OAuth2Authenticator1->ResetToDefaults();
        session_ = Session::None;
        StartLocalPlayer();
        return;
    }
    StopLocalPlayer();
    authStatus_ = AuthStatus::None;
    refreshRefused_ = false;
    StartAuthorization();
}

void TfrmMain::StartLocalPlayer() {
    if (!platform_.makeLocalPlayer) {
        DebugLine(u"The player on this computer cannot be followed here: using the Web API");
        model_.setChecked("chkLocalPlayer", false);
        return;
    }
    localSource_ = true;
    // The line shows nothing of the Web API's any more; the player's first report refills it.
    ShowNoSong();
    localLineCleared_ = true;
    localPlayer_ = platform_.makeLocalPlayer(u"");
    DebugLine(u"Following " + localPlayer_->description());
    authStatus_ = AuthStatus::NoSignInNeeded;
    ClearAuthPageNote();
    ShowSignInPanel();
    model_.setActivePage(1);
    localPlayer_->start([this](const LocalPlayerState& state) { LocalPlayerChanged(state); });
}

void TfrmMain::StopLocalPlayer() {
    if (localPlayer_)
        localPlayer_->stop();
    localPlayer_.reset();
    localSource_ = false;
    if (!localLineCleared_)
        ShowNoSong();
    localLineCleared_ = true;
}

void TfrmMain::LocalPlayerChanged(const LocalPlayerState& state) {
    if (!localSource_)
        return;
    if (!state.present || state.stopped || state.title.empty()) {
        // Gone, or stopped with nothing loaded: cleared once, not at every report.
        if (!localLineCleared_)
            ShowNoSong();
        localLineCleared_ = true;
        return;
    }
    localLineCleared_ = false;
    ShowSong(state.playing ? u"true" : u"false", state.title, state.artists, state.album,
             state.artUrl);
}

} // namespace tb
