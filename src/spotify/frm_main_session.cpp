// The session around the sign-in: kept across starts in the platform's secret store, renewed
// without a browser, ended when Spotify will renew it no longer, and signed out of by the user.
// The Authenticate page's panel shows where it stands.
#include "common/app_error.h"
#include "common/trim.h"
#include "common/utf.h"
#include "settings/registry.h"
#include "shell/frm_main.h"
#include "shell/tray.h"
#include "shell/window_host.h"
#include "spotify/sign_in/authorization_request.h"
#include "spotify/sign_in/client_registration.h"
#include "spotify/sign_in/configuration.h"
#include "spotify/sign_in/secret_keeper.h"
#include "spotify/sign_in/sign_in_browser_choice.h"
#include "spotify/sign_in/sign_in_end.h"
#include "spotify/sign_in/sign_in_help.h"
#include "spotify/sign_in/token_exchange.h"
#include "spotify/transport/redirect_listener.h"

namespace tb {

namespace {
constexpr int kSessionBalloonTimeout = 10000;
} // namespace

void TfrmMain::ResumeStoredSession() {
    session_ = Session::Resuming;
    // The renewal needs the endpoint and the registration, not the listener: it never starts.
    UseAuthSettings(NewAuthSettings(platform_.spotify->redirectPort));
    ShowSignInPanel();
    DebugLine(u"Looking for a stored Spotify session");
    ReadSignInTime();
    secrets_->load(toUtf8(clientId_),
                   [this](std::optional<std::string> token, std::u16string problem) {
                       AfterStoredToken(std::move(token), problem);
                   });
}

void TfrmMain::AfterStoredToken(std::optional<std::string> token, const std::u16string& problem) {
    if (session_ != Session::Resuming)
        return; // the user started a sign-in of his own meanwhile
    if (!problem.empty())
        SecretStoreProblem(problem);
    if (!token || token->empty()) {
        // No session kept (the last one ended, or none was ever made): the user signs in.
        BeginSignIn();
        ShowWhereUserMustAct();
        return;
    }
    DebugLine(u"Renewing the stored Spotify session");
    auto http = platform_.http;
    auto settings = authSettings();
    auto& ui = *platform_.ui;
    const auto at = now();
    RequestWorkerScope::start([this, http, settings, &ui, at, stored = std::move(*token)] {
        OAuth2Authenticator scratch;
        OAuth2Authenticator::Token start;
        start.refreshToken = stored;
        scratch.setToken(start);
        const RefreshOutcome outcome = refreshAccessToken(*http, *settings, scratch, at);
        ui.post([this, outcome, renewed = scratch.token(), stored] {
            if (session_ != Session::Resuming)
                return;
            if (outcome == RefreshOutcome::Refreshed || outcome == RefreshOutcome::Unavailable)
                OAuth2Authenticator1->setToken(renewed);
            ++tokenGeneration_;
            AfterStoredSessionRenewal(
                outcome, renewed.refreshToken != stored ? renewed.refreshToken : std::string(),
                stored);
        });
    });
}

void TfrmMain::AfterStoredSessionRenewal(RefreshOutcome outcome, const std::string& refreshToken,
                                         const std::string& refusedToken) {
    switch (outcome) {
    case RefreshOutcome::Refused:
        // Spotify's refresh tokens end six months after the sign-in, renewals or not.
        DebugLine(u"Spotify refused the stored session (invalid_grant): signing in again");
        ForgetRefusedToken(refusedToken);
        authStatus_ = AuthStatus::StoredSessionExpired;
        BeginSignIn();
        ShowWhereUserMustAct();
        return;
    case RefreshOutcome::Refreshed:
        DebugLine(u"Signed in with the stored Spotify session");
        if (!refreshToken.empty())
            KeepRefreshToken(refreshToken);
        break;
    case RefreshOutcome::Unavailable:
        // Often the network is not up yet at login: the poll renews it once Spotify answers.
        DebugLine(u"Spotify could not be reached to renew the stored session: trying again");
        lastRefreshAttempt_ = now();
        break;
    }
    session_ = Session::SignedIn;
    refreshRefused_ = false;
    renewedAfter401_ = false;
    authStatus_ = AuthStatus::SignedIn;
    ShowSignInPanel();
    model_.setActivePage(1);
    if (outcome == RefreshOutcome::Refreshed) {
        DebugLine(u"Requesting profile data");
        RequestProfile();
    }
    DebugLine(u"Enabling UpdateTimer");
    updateTimer_->setEnabled(true);
}

void TfrmMain::AfterRefresh(RefreshOutcome outcome) {
    const bool for401 = refreshFor401_;
    refreshFor401_ = false;
    switch (outcome) {
    case RefreshOutcome::Refreshed:
        renewedAfter401_ = for401;
        // A stored session that could not be renewed at start has no profile yet.
        if (respProfile.StatusCode() != 200 && session_ == Session::SignedIn)
            RequestProfile();
        return;
    case RefreshOutcome::Unavailable:
        return;
    case RefreshOutcome::Refused:
        refreshRefused_ = true;
        DebugLine(u"Token refresh refused (invalid_grant): sign in again");
        if (session_ == Session::SignedIn)
            EndSession(AuthStatus::SessionExpired);
        return;
    }
}

void TfrmMain::RefusedBySpotify(const Refusal& refusal) {
    DebugLine(u"Spotify refused the request: " + refusal.message);
    refusal_ = refusal;
    EndSession(AuthStatus::Refused);
}

void TfrmMain::NoteSignInTime(std::optional<std::chrono::system_clock::time_point> at) {
    signedInAt_ = at;
    signInEndSaid_ = false;
    if (!cfgManager)
        return;
    try {
        OpenedKey settings(*cfgManager, kSettingsKey);
        if (at)
            cfgManager->WriteString(kSignInTime, storedSignInTime(*at));
        else if (cfgManager->ValueExists(kSignInTime))
            cfgManager->DeleteValue(kSignInTime);
    } catch (const std::exception&) {
        // Only the notice ahead of the end depends on it.
    }
}

void TfrmMain::ReadSignInTime() {
    if (!cfgManager)
        return;
    try {
        OpenedKey settings(*cfgManager, kSettingsKey);
        if (cfgManager->ValueExists(kSignInTime))
            signedInAt_ = signInTimeOf(cfgManager->ReadString(kSignInTime));
    } catch (const std::exception&) {
        // A value of another type says nothing of when the sign-in was made.
    }
}

bool TfrmMain::SignInEndDue() const {
    return signedInAt_ && session_ == Session::SignedIn &&
           now() >= signInEnd(*signedInAt_) - kSignInEndNotice;
}

std::u16string TfrmMain::SignInEndNotice() {
    if (!SignInEndDue())
        return {};
    const auto end = signInEnd(*signedInAt_);
    const std::u16string notice = fillIn(signInTexts_.SignInEnds, {signInEndDay(end)});
    if (!std::exchange(signInEndSaid_, true)) {
        SetBalloon(notice, platform_.app->title(), kSessionBalloonTimeout, BalloonIcon::Warning);
        platform_.tray->showBalloonHint();
        sessionBalloon_ = true; // a click on it shows the Authenticate page
    }
    return notice;
}

void TfrmMain::EndSession(AuthStatus why) {
    updateTimer_->setEnabled(false);
    if (pollHoldBack_)
        pollHoldBack_->setEnabled(false);
    session_ = Session::Ended;
    authStatus_ = why;
    ++tokenGeneration_; // what is still on its way belongs to the session that ended
    const std::string ended = OAuth2Authenticator1->token().refreshToken;
    OAuth2Authenticator1->ResetToDefaults();
    ForgetRefusedToken(ended);
    DebugLine(u"The Spotify session ended: sign in again on the Authenticate page");
    // Once, not at every tick: nothing polls any more. The 401 that ended it may have
    // cleared the line already; the player on this computer's track is not the Web API's.
    // The Web API's track gives way to the player here's, or the line is cleared once.
    if (const auto action = sources_.webApiGone();
        action == SourceChoice::Action::None && !sources_.localShown())
        ShowNoSong(lastLine_.shown);
    else
        ShowChosen(action);
    ShowNotSignedIn();
    model_.setActivePage(0);
    ClearAuthPageNote();
    ShowSignInPanel();
    if (!platform_.window->visible()) {
        SetBalloon(model_.get("lblAuthStatus").caption, platform_.app->title(),
                   kSessionBalloonTimeout, BalloonIcon::Warning);
        platform_.tray->showBalloonHint();
        sessionBalloon_ = true;
    }
}

void TfrmMain::btnSignInClick() {
    if (localOnly() || session_ == Session::SignedIn || session_ == Session::Resuming)
        return;
    // The field holds the stored Client ID; a wrong one is corrected here and stored anew.
    const std::u16string typed = model_.get("edtClientId").text;
    if (trimBlanksAndLineEnds(typed).empty()) {
        authStatus_ = AuthStatus::EmptyClientId;
        ShowSignInPanel();
        model_.selectText("edtClientId");
        return;
    }
    const std::u16string id = clientIdFrom(typed);
    if (id.empty()) {
        authStatus_ = AuthStatus::NotAClientId;
        ShowSignInPanel();
        model_.selectText("edtClientId");
        return;
    }
    // A second click while the browser is still coming up would open another window for a
    // sign-in that the first one's state no longer answers.
    if (signInJustStarted_ && signInJustStarted_->enabled() && session_ == Session::Waiting) {
        DebugLine(u"Sign in was clicked again while the browser was starting: not opened twice");
        return;
    }
    UseClientId(id, u"Authenticate");
    authStatus_ = AuthStatus::None;
    refreshRefused_ = false;
    BeginSignIn();
    if (!signInJustStarted_) {
        signInJustStarted_ =
            platform_.ui->createTimer([this] { signInJustStarted_->setEnabled(false); });
        signInJustStarted_->setInterval(kSignInClickGapMs);
    }
    signInJustStarted_->setEnabled(false);
    signInJustStarted_->setEnabled(true);
}

void TfrmMain::edtSettingsClientIdExit() {
    const std::u16string typed = model_.get("edtSettingsClientId").text;
    if (model_.get("edtSettingsClientId").readOnly || typed == clientId_)
        return;
    const std::u16string id = clientIdFrom(typed);
    if (id.empty()) {
        // The one in use stays, and the field says so again.
        model_.setText("edtSettingsClientId", clientId_);
        throw AppError(trimBlanksAndLineEnds(typed).empty() ? signInTexts_.EmptyClientId
                                                            : signInTexts_.NotAClientId);
    }
    // A sign-in waiting in the browser was for the old one: Sign in starts over with this.
    UseClientId(id, u"Settings");
    ShowSignInPanel();
}

void TfrmMain::UseClientId(const std::u16string& id, std::u16string_view page) {
    if (id != clientId_) {
        storeClientId(id); // an error is reported, and nothing changes
        if (!clientId_.empty())
            DebugLine(u"The Client ID was changed on the " + std::u16string(page) + u" page");
        clientId_ = id;
    }
    model_.setText("edtClientId", id);
    model_.setText("edtSettingsClientId", id);
}

void TfrmMain::btnSignOutClick() {
    if (session_ != Session::SignedIn)
        return;
    DebugLine(u"Signing out of Spotify");
    updateTimer_->setEnabled(false);
    if (pollHoldBack_)
        pollHoldBack_->setEnabled(false);
    DeactivateRedirectListener();
    ++tokenGeneration_;
    OAuth2Authenticator1->ResetToDefaults();
    ForgetRefreshToken();
    if (const auto action = sources_.webApiGone();
        action == SourceChoice::Action::None && !sources_.localShown())
        ShowNoSong();
    else
        ShowChosen(action);
    ShowNotSignedIn();
    session_ = Session::SignedOut;
    authStatus_ = AuthStatus::SignedOut;
    ClearAuthPageNote();
    ShowSignInPanel();
}

void TfrmMain::KeepRefreshToken(const std::string& token) {
    if (!secrets_ || token.empty() || clientId_.empty())
        return;
    secrets_->save(toUtf8(clientId_), token, [this](std::u16string problem) {
        SecretStoreProblem(problem);
        if (problem.empty())
            NoteSignInKept(true);
    });
}

void TfrmMain::NoteSignInKept(bool kept) {
    if (!cfgManager)
        return;
    // Only a hint for the next start's preparations: a failure to write it changes nothing now.
    try {
        OpenedKey settings(*cfgManager, kSettingsKey);
        if (kept)
            cfgManager->WriteInteger(kSignInKept, 1);
        else if (cfgManager->ValueExists(kSignInKept))
            cfgManager->DeleteValue(kSignInKept);
    } catch (const std::exception&) {
    }
}

void TfrmMain::ForgetRefreshToken() {
    NoteSignInKept(false);
    NoteSignInTime(std::nullopt);
    if (!secrets_ || clientId_.empty())
        return;
    secrets_->erase(toUtf8(clientId_),
                    [this](std::u16string problem) { SecretStoreProblem(problem); });
}

void TfrmMain::ForgetRefusedToken(const std::string& token) {
    NoteSignInKept(false);
    NoteSignInTime(std::nullopt);
    if (!secrets_ || clientId_.empty() || token.empty())
        return;
    secrets_->eraseIfStored(toUtf8(clientId_), token,
                            [this](std::u16string problem) { SecretStoreProblem(problem); });
}

void TfrmMain::SecretStoreProblem(const std::u16string& problem) {
    if (problem.empty() || secretStoreProblemSaid_)
        return;
    secretStoreProblemSaid_ = true;
    DebugLine(u"No secret store to keep the sign-in (" + problem + u"): signing in at every start");
}

void TfrmMain::ShowSignInPanel() {
    const SignInTexts& t = signInTexts_;
    // The player on this computer needs no sign-in: nothing of it is offered then.
    const bool needsClientId = clientId_.empty() && !localOnly();
    // Whatever went wrong on the way in (a wrong Client ID, a cancelled page, a browser that
    // never came), the field and Sign in start over while no session is signed in.
    const bool canSignIn =
        !localOnly() && session_ != Session::SignedIn && session_ != Session::Resuming;
    const bool canSignOut = !localOnly() && session_ == Session::SignedIn;
    std::u16string status;
    switch (authStatus_) {
    case AuthStatus::None:
        break;
    case AuthStatus::NotAClientId:
        status = t.NotAClientId;
        break;
    case AuthStatus::EmptyClientId:
        status = t.EmptyClientId;
        break;
    case AuthStatus::SignInFailed:
        status = t.SignInFailed;
        break;
    case AuthStatus::SignInCancelled:
        status = t.SignInCancelled;
        break;
    case AuthStatus::BrowserNotStarted:
        status = fillIn(t.BrowserNotStarted, {browserProblem_});
        break;
    case AuthStatus::SignedIn:
        status = signedInName_.empty() ? t.SignedIn : fillIn(t.SignedInAs, {signedInName_});
        if (const std::u16string notice = SignInEndNotice(); !notice.empty())
            status += u" " + notice;
        break;
    case AuthStatus::Refused:
        if (refusal_ && refusal_->cause == Refusal::Cause::OwnerWithoutPremium)
            status = t.RefusedPremium;
        else if (refusal_ && refusal_->cause == Refusal::Cause::UserNotRegistered)
            status = fillIn(t.RefusedNotRegistered, {kSpotifyDashboard});
        else
            status = fillIn(t.RefusedOther, {refusal_ ? refusal_->message : u""});
        break;
    case AuthStatus::SignedOut:
        status = t.SignedOut;
        break;
    case AuthStatus::SessionEnded:
        status = t.SessionEnded;
        break;
    case AuthStatus::SessionExpired:
        status = t.SessionExpired;
        break;
    case AuthStatus::StoredSessionExpired:
        status = t.StoredSessionExpired;
        break;
    case AuthStatus::NoSignInNeeded:
        status = t.NoSignInNeeded;
        break;
    }
    model_.setCaption("lblAuthStatus", status);
    // The heading follows the language while only the player here is followed.
    if (localOnly())
        ShowNotSignedIn();
    model_.setCaption("edtClientId", t.ClientIdLabel);
    model_.setCaption("btnSignIn", t.SignInButton);
    model_.setCaption("btnSignOut", t.SignOutButton);
    // Settings show the Client ID in use; it can be corrected there too while nothing uses it.
    const bool sessionInUse = session_ == Session::SignedIn || session_ == Session::Resuming;
    model_.setCaption("edtSettingsClientId", t.ClientIdLabel);
    model_.setCaption("btnSettingsSignOut", t.SignOutButton);
    // What the user is typing there stays until the ID in use changes or a session takes it.
    if (clientId_ != settingsClientIdShown_ ||
        (sessionInUse && !model_.get("edtSettingsClientId").readOnly)) {
        model_.setText("edtSettingsClientId", clientId_);
        settingsClientIdShown_ = clientId_;
    }
    model_.setReadOnly("edtSettingsClientId", sessionInUse);
    model_.setVisible("btnSettingsSignOut", canSignOut);
    model_.setVisible("lblAuthStatus", !status.empty());
    // Coming into view, the field shows the stored Client ID; what the user types stays.
    if (canSignIn && !clientIdFieldShown_)
        model_.setText("edtClientId", clientId_);
    clientIdFieldShown_ = canSignIn;
    model_.setVisible("edtClientId", canSignIn);
    model_.setVisible("btnSignIn", canSignIn);
    model_.setVisible("btnSignOut", canSignOut);
    model_.setVisible("pnlSignIn", !status.empty() || canSignIn || canSignOut);
    model_.setCaption("btnUseLocalPlayer", t.UseLocalPlayerButton);
    model_.setCaption("lblSource", t.SourceLabel);
    const std::vector<std::u16string> choices{t.SourceWebApi, t.SourceThisComputer, t.SourceBoth};
    // The list is handed to the front end once at least, and again when the language changes.
    if (!sourceChoicesSet_ || model_.get("cbxSource").items != choices) {
        sourceChoicesSet_ = true;
        const int chosen = model_.get("cbxSource").itemIndex;
        model_.setItems("cbxSource", choices);
        model_.setItemIndex("cbxSource", chosen);
    }
    // Following both, the player here already serves while no Client ID is configured.
    model_.setVisible("pnlLocalPlayer", needsClientId && platform_.makeLocalPlayer != nullptr &&
                                            sources_.source() == PlaySource::WebApi);
    ShowActivity();
}

void TfrmMain::ShowNotSignedIn() {
    signedInName_.clear();
    ShowProfileHeading(true);
    if (model_.get("imgPicture").bitmap)
        model_.setBitmap("imgPicture", nullptr);
}

void TfrmMain::ShowProfileHeading(bool noUser) {
    // A signed-in user's name (or the profile's error) stands while the Web API is followed.
    if (!noUser && !localOnly() &&
        (session_ == Session::SignedIn || !signedInName_.empty() ||
         model_.get("lblUsername").caption == u"Error"))
        return;
    // While the player here makes the line and nobody is signed in, that is who the page is
    // about, whatever the source setting.
    const bool here = localOnly() || (sources_.localShown() && session_ != Session::SignedIn);
    const std::u16string heading = here ? signInTexts_.ProfileThisComputer : NotAuthenticatedText;
    if (model_.get("lblUsername").caption != heading)
        model_.setCaption("lblUsername", heading);
}

bool TfrmMain::NothingToFollowWithoutClientId() const {
    if (!clientId_.empty() || localOnly())
        return false;
    return sources_.source() == PlaySource::WebApi || !platform_.makeLocalPlayer;
}

void TfrmMain::ClearAuthPageNote() {
    authPageNote_ = AuthPageNote::None;
    model_.setCaption("WebBrowser1", u"");
}

} // namespace tb
