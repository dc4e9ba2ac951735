#include "common/app_error.h"
#include "common/ascii_case.h"
#include "common/utf.h"
#include "shell/embedded_browser.h"
#include "shell/frm_main.h"
#include "spotify/sign_in/authorization_request.h"
#include "spotify/sign_in/client_registration.h"
#include "spotify/sign_in/configuration.h"
#include "spotify/sign_in/sign_in_help.h"
#include "spotify/sign_in/token_exchange.h"
#include "spotify/sign_in/url_opener.h"
#include "spotify/transport/redirect_listener.h"

#include <mutex>

namespace tb {

namespace {

// A token is renewed this long before it runs out, and a failed renewal is not retried
// sooner than this.
constexpr auto kRefreshMargin = std::chrono::seconds(60);
constexpr auto kRefreshRetry = std::chrono::seconds(30);

// The value of the first item with that name, compared without regard to case; an item
// without "=" has no name.
std::optional<std::u16string> param(const std::vector<std::u16string>& params,
                                    std::u16string_view name) {
    for (const auto& item : params) {
        const auto eq = item.find(u'=');
        if (eq == std::u16string::npos || eq != name.size())
            continue;
        if (equalsIgnoringAsciiCase(std::u16string_view(item).substr(0, eq), name))
            return item.substr(eq + 1);
    }
    return std::nullopt;
}

} // namespace

struct TfrmMain::RedirectContext {
    TfrmMain* form; // used only on the user-interface thread, while the window exists
    UiThread* ui;
    std::shared_ptr<HttpClient> http;
    std::shared_ptr<OAuth2Authenticator> auth;
    std::function<std::chrono::system_clock::time_point()> now;

    // Written on the user-interface thread, read by the connection threads.
    std::shared_ptr<const AuthorizationSettings> settings() const {
        std::lock_guard lock(mutex);
        return settings_;
    }
    // A new sign-in: a new state, which no exchange has used yet.
    void setSettings(std::shared_ptr<const AuthorizationSettings> s) {
        std::lock_guard lock(mutex);
        settings_ = std::move(s);
        signedIn_ = false;
    }
    // The state is good for one successful exchange: after it, a redirect that carries it can
    // no longer start another (its URL is on the browser's command line for anyone to read).
    bool signedIn() const {
        std::lock_guard lock(mutex);
        return signedIn_;
    }
    void markSignedIn(const AuthorizationSettings* of) {
        std::lock_guard lock(mutex);
        if (settings_.get() == of)
            signedIn_ = true;
    }

private:
    mutable std::mutex mutex;
    std::shared_ptr<const AuthorizationSettings> settings_;
    bool signedIn_ = false;
};

std::chrono::system_clock::time_point TfrmMain::now() const {
    return platform_.now();
}

std::shared_ptr<AuthorizationSettings> TfrmMain::NewAuthSettings(int redirectPort) const {
    const SpotifyConfiguration& config = *platform_.spotify;
    auto settings = std::make_shared<AuthorizationSettings>();
    settings->ClientID = clientId_;
    settings->ClientSecret = config.clientSecret;
    settings->AuthorizationEndpoint = fromUtf8(config.accountsBase) + u"/authorize";
    settings->Scope = kScope;
    settings->RedirectionEndpoint = u"http://127.0.0.1:" + fromAscii(std::to_string(redirectPort));
    settings->AccessTokenEndpoint = fromUtf8(config.accountsBase) + u"/api/token";
    settings->state = randomUrlSafeText();
    settings->codeVerifier = randomUrlSafeText();
    settings->timeouts = config.timeouts;
    return settings;
}

void TfrmMain::UseAuthSettings(std::shared_ptr<const AuthorizationSettings> settings) {
    redirectContext_->setSettings(std::move(settings));
}

void TfrmMain::StartAuthorization() {
    const SpotifyConfiguration& config = *platform_.spotify;
    // Each request would fail on its own, with a cause that never names the setting.
    if (!config.caFileProblem.empty())
        DebugLine(config.caFileProblem);
    if (!redirectContext_) {
        redirectContext_ = std::make_shared<RedirectContext>();
        redirectContext_->form = this;
        redirectContext_->ui = platform_.ui;
        redirectContext_->http = platform_.http;
        redirectContext_->auth = OAuth2Authenticator1;
        redirectContext_->now = platform_.now;
    }
    // At start, the source the settings name.
    bool followAfterSignIn = false;
    if (sourceAtStart_) {
        const PlaySource source = *sourceAtStart_;
        sourceAtStart_.reset();
        if (source == PlaySource::ThisComputer) {
            // The player on this computer needs no sign-in at all.
            SwitchSource(source);
            if (localOnly())
                return;
        } else if (source == PlaySource::Both) {
            sources_.setSource(source);
            followAfterSignIn = platform_.makeLocalPlayer != nullptr && !localPlayer_;
        }
    }
    // A session kept from an earlier start needs no browser.
    if (!clientId_.empty() && secrets_) {
        ResumeStoredSession();
    } else {
        BeginSignIn();
        // A start would otherwise sit in the tray while only the user can go on: a sign-in to
        // make, or no Client ID while no player here can be followed.
        if (creating_ && (!clientId_.empty() || NothingToFollowWithoutClientId()))
            ShowWhereUserMustAct();
    }
    // The player on this computer serves meanwhile, signed in or not.
    if (followAfterSignIn)
        StartLocalPlayer();
}

void TfrmMain::BeginSignIn() {
    const SpotifyConfiguration& config = *platform_.spotify;
    session_ = Session::Waiting;
    DebugLine(u"Starting Redirect Interface");
    if (!IdHTTPServer1 && platform_.makeRedirectListener)
        IdHTTPServer1 = platform_.makeRedirectListener();
    int port = config.redirectPort;
    if (IdHTTPServer1) {
        IdHTTPServer1->setHandler(
            [context = redirectContext_](const std::vector<std::u16string>& params) {
                return IdHTTPServer1CommandGet(context, params);
            });
        // Another program may hold the port (9090 is a common default): Spotify takes any
        // port on a loopback redirect URI when the request carries PKCE.
        IdHTTPServer1->start(static_cast<std::uint16_t>(config.redirectPort),
                             RedirectListener::WhenTaken::TakeFreePort);
        if (IdHTTPServer1->port() != 0 && IdHTTPServer1->port() != config.redirectPort) {
            port = IdHTTPServer1->port();
            DebugLine(u"Port " + fromAscii(std::to_string(config.redirectPort)) +
                      u" is in use: the sign-in comes back on port " +
                      fromAscii(std::to_string(port)));
        }
    }

    OAuth2Authenticator1->ResetToDefaults();
    ++tokenGeneration_;
    UseAuthSettings(NewAuthSettings(port));
    const auto settings = redirectContext_->settings();
    DebugLine(u"Executing Auth");

    if (!config.registrationProblem.empty() && !registrationProblemShown_) {
        registrationProblemShown_ = true;
        ReportError(config.registrationProblem);
    }
    ShowSignInPanel();
    if (settings->ClientID.empty()) {
        authPageNote_ = AuthPageNote::SignInHelp;
        ShowAuthPageNote();
        return;
    }
    const std::u16string uri = AuthorizationRequestURI(*settings);
    const bool external = model_.get("chkExternalAuth").checked;
    if (!external && platform_.embeddedBrowser && platform_.embeddedBrowser->navigate(uri)) {
        ClearAuthPageNote();
        return;
    }
    ClearAuthPageNote();
    if (!external) {
        const bool notPrepared =
            platform_.embeddedBrowser && !platform_.embeddedBrowser->preparedAtStart();
        authPageNote_ =
            notPrepared ? AuthPageNote::BrowserNotPrepared : AuthPageNote::ExternalBrowser;
        ShowAuthPageNote();
    }
    if (!lateCalls_)
        lateCalls_ = std::make_shared<LateCallGate>(*platform_.ui);
    platform_.urlOpener->open(
        uri, [gate = lateCalls_, this, state = settings->state](const std::u16string& why) {
            gate->post([this, state, why] { BrowserNotStarted(state, why); });
        });
}

void TfrmMain::BrowserNotStarted(const std::u16string& state, const std::u16string& why) {
    const auto settings = authSettings();
    // A later sign-in has its own browser.
    if (session_ != Session::Waiting || !settings || settings->state != state)
        return;
    DebugLine(u"The web browser could not be started: " + why);
    if (signInJustStarted_)
        signInJustStarted_->setEnabled(false);
    browserProblem_ = why;
    authStatus_ = AuthStatus::BrowserNotStarted;
    // A note of where the page went is no longer true: the registration steps and the Redirect
    // URI take its place, since they are what the user checks next.
    authPageNote_ = AuthPageNote::SignInHelp;
    ShowAuthPageNote();
    ShowSignInPanel();
}

void TfrmMain::ShowAuthPageNote() {
    switch (authPageNote_) {
    case AuthPageNote::None:
        return;
    case AuthPageNote::ExternalBrowser:
        model_.setCaption("WebBrowser1", signInTexts_.ExternalBrowser);
        return;
    case AuthPageNote::BrowserNotPrepared:
        model_.setCaption("WebBrowser1", signInTexts_.BrowserNotPrepared);
        return;
    case AuthPageNote::SignInHelp: {
        const int port = platform_.spotify->redirectPort;
        model_.setCaption("WebBrowser1",
                          signInHelp(signInTexts_,
                                     u"http://127.0.0.1:" + fromAscii(std::to_string(port)),
                                     fromUtf8(clientRegistrationPath()), true));
        return;
    }
    }
}

std::optional<std::u16string>
TfrmMain::IdHTTPServer1CommandGet(const std::shared_ptr<RedirectContext>& context,
                                  const std::vector<std::u16string>& params) {
    RequestWorkerScope busy; // the process may not be torn down under this thread
    auto& ui = *context->ui;
    TfrmMain* form = context->form;
    const auto settings = context->settings();
    const auto code = param(params, u"code");
    // A code that comes without the state this run sent is not from our sign-in page.
    const auto state = param(params, u"state");
    const bool ours = settings && state && !settings->state.empty() && *state == settings->state &&
                      !context->signedIn();
    // Cancelled on Spotify's page, or a request Spotify would not take: no code, an error.
    const auto error = param(params, u"error");
    if (!code && error && ours) {
        std::u16string page;
        if (!ui.invokeAndWait([form, &page, &error] { form->AfterSignInError(*error, page); }))
            return std::nullopt;
        return page;
    }
    if (!code || !ours) {
        ui.invokeAndWait([form] { form->DebugLine(u"ReqInfo->Code = -1"); });
        return std::nullopt;
    }
    bool accepted = false;
    try {
        accepted = exchangeAuthorizationCode(*context->http, *settings, *code, *context->auth,
                                             context->now());
    } catch (const std::exception&) {
        return std::nullopt;
    }
    std::u16string page;
    if (!accepted) {
        // The listener stays open for the redirect of the real sign-in.
        if (!ui.invokeAndWait([form, &page] { form->AfterRefusedExchange(page); }))
            return std::nullopt;
        return page;
    }
    context->markSignedIn(settings.get());
    if (!ui.invokeAndWait([form, &page] { form->AfterTokenExchange(page); }))
        return std::nullopt;
    return page;
}

void TfrmMain::AfterTokenExchange(std::u16string& page) {
    DebugLine(u"OAuth done!");
    page = model_.get("chkExternalAuth").checked ? closingPage()
                                                 : confirmationPage(AuthTitle, AuthText);
    ++tokenGeneration_;
    session_ = Session::SignedIn;
    refreshRefused_ = false;
    renewedAfter401_ = false;
    authStatus_ = AuthStatus::SignedIn;
    refusal_.reset();
    NoteSignInTime(now());
    // "...opened in your web browser" is done with once the sign-in came back from it.
    if (authPageNote_ == AuthPageNote::ExternalBrowser ||
        authPageNote_ == AuthPageNote::BrowserNotPrepared)
        ClearAuthPageNote();
    ShowSignInPanel();
    KeepRefreshToken(OAuth2Authenticator1->token().refreshToken);
    DebugLine(u"Closing browser window");
    DebugLine(u"Requesting profile data");
    RequestProfile();
    DebugLine(u"Enabling UpdateTimer");
    updateTimer_->setEnabled(true);
}

void TfrmMain::AfterRefusedExchange(std::u16string& page) {
    DebugLine(u"The accounts service refused the sign-in's code: no token");
    page = confirmationPage(signInTexts_.FailedPageTitle, signInTexts_.FailedPageText);
    authStatus_ = AuthStatus::SignInFailed;
    ShowSignInPanel();
    model_.selectText("edtClientId");
}

void TfrmMain::AfterSignInError(const std::u16string& error, std::u16string& page) {
    if (signInJustStarted_)
        signInJustStarted_->setEnabled(false); // the attempt is over: Sign in starts another
    // Spotify's own word, which is one of a few fixed names; escaped like any outside text.
    DebugLine(u"The sign-in came back without a code: error=" + error.substr(0, 64));
    const bool cancelled = error == u"access_denied";
    authStatus_ = cancelled ? AuthStatus::SignInCancelled : AuthStatus::SignInFailed;
    page = confirmationPage(signInTexts_.FailedPageTitle,
                            cancelled ? signInTexts_.SignInCancelled : signInTexts_.FailedPageText);
    ClearAuthPageNote();
    ShowSignInPanel();
    model_.selectText("edtClientId");
}

bool TfrmMain::DeactivateRedirectListener() {
    if (!IdHTTPServer1 || !IdHTTPServer1->active())
        return false;
    IdHTTPServer1->stop();
    return true;
}

std::shared_ptr<const AuthorizationSettings> TfrmMain::authSettings() const {
    return redirectContext_ ? redirectContext_->settings() : nullptr;
}

void TfrmMain::RefreshTokenIfDue(bool refused) {
    if (refreshInFlight_ || refreshRefused_ || !authSettings())
        return;
    const auto token = OAuth2Authenticator1->token();
    if (token.refreshToken.empty())
        return;
    const auto at = now();
    // No access token yet: a stored session whose renewal could not reach Spotify.
    const bool expiring =
        token.accessToken.empty() || (token.accessTokenExpiry.time_since_epoch().count() != 0 &&
                                      at + kRefreshMargin >= token.accessTokenExpiry);
    if (!refused && !expiring)
        return;
    if (lastRefreshAttempt_.time_since_epoch().count() != 0 &&
        at < lastRefreshAttempt_ + kRefreshRetry && at >= lastRefreshAttempt_)
        return;
    lastRefreshAttempt_ = at;
    refreshInFlight_ = true;
    refreshFor401_ = refused;
    auto http = platform_.http;
    auto settings = authSettings();
    auto& ui = *platform_.ui;
    const std::uint64_t generation = tokenGeneration_;
    // The renewal works on a copy: what it brings is taken on the user-interface thread, and
    // only while the session it was asked for still stands.
    RequestWorkerScope::start([this, http, token, settings, &ui, at, generation] {
        OAuth2Authenticator scratch;
        scratch.setToken(token);
        const RefreshOutcome outcome = refreshAccessToken(*http, *settings, scratch, at);
        ui.post([this, outcome, generation, renewed = scratch.token()] {
            refreshInFlight_ = false;
            if (TokenChangedSince(generation))
                return;
            if (outcome == RefreshOutcome::Refreshed) {
                const bool newRefreshToken =
                    renewed.refreshToken != OAuth2Authenticator1->token().refreshToken;
                OAuth2Authenticator1->setToken(renewed);
                ++tokenGeneration_;
                if (newRefreshToken)
                    KeepRefreshToken(renewed.refreshToken);
            }
            AfterRefresh(outcome);
        });
    });
}

} // namespace tb
