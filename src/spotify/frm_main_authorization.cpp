#include "common/app_error.h"
#include "common/ascii_case.h"
#include "common/utf.h"
#include "shell/frm_main.h"
#include "spotify/authorization_request.h"
#include "spotify/client_registration.h"
#include "spotify/configuration.h"
#include "spotify/embedded_browser.h"
#include "spotify/redirect_listener.h"
#include "spotify/sign_in_help.h"
#include "spotify/token_exchange.h"
#include "spotify/url_opener.h"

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
    void setSettings(std::shared_ptr<const AuthorizationSettings> s) {
        std::lock_guard lock(mutex);
        settings_ = std::move(s);
    }

private:
    mutable std::mutex mutex;
    std::shared_ptr<const AuthorizationSettings> settings_;
};

std::chrono::system_clock::time_point TfrmMain::now() const {
    return platform_.now();
}

void TfrmMain::StartAuthorization() {
    const SpotifyConfiguration& config = *platform_.spotify;
    // Each request would fail on its own, with a cause that never names the setting.
    if (!config.caFileProblem.empty())
        DebugLine(config.caFileProblem);
    DebugLine(u"Starting Redirect Interface");
    if (!redirectContext_) {
        redirectContext_ = std::make_shared<RedirectContext>();
        redirectContext_->form = this;
        redirectContext_->ui = platform_.ui;
        redirectContext_->http = platform_.http;
        redirectContext_->auth = OAuth2Authenticator1;
        redirectContext_->now = platform_.now;
    }
    if (!IdHTTPServer1 && platform_.makeRedirectListener)
        IdHTTPServer1 = platform_.makeRedirectListener();
    if (IdHTTPServer1) {
        IdHTTPServer1->setHandler(
            [context = redirectContext_](const std::vector<std::u16string>& params) {
                return IdHTTPServer1CommandGet(context, params);
            });
        IdHTTPServer1->start(static_cast<std::uint16_t>(config.redirectPort),
                             RedirectListener::WhenTaken::Fail);
    }

    OAuth2Authenticator1->ResetToDefaults();
    auto settings = std::make_shared<AuthorizationSettings>();
    settings->ClientID = config.clientId;
    settings->ClientSecret = config.clientSecret;
    settings->AuthorizationEndpoint = fromUtf8(config.accountsBase) + u"/authorize";
    settings->Scope = kScope;
    settings->RedirectionEndpoint =
        u"http://127.0.0.1:" + fromAscii(std::to_string(config.redirectPort));
    settings->AccessTokenEndpoint = fromUtf8(config.accountsBase) + u"/api/token";
    settings->state = randomUrlSafeText();
    settings->codeVerifier = randomUrlSafeText();
    settings->timeouts = config.timeouts;
    redirectContext_->setSettings(settings);
    DebugLine(u"Executing Auth");

    if (!config.registrationProblem.empty())
        ReportError(config.registrationProblem);
    if (settings->ClientID.empty()) {
        authPageNote_ = AuthPageNote::SignInHelp;
        ShowAuthPageNote();
        return;
    }
    const std::u16string uri = AuthorizationRequestURI(*settings);
    const bool external = model_.get("chkExternalAuth").checked;
    if (!external && platform_.embeddedBrowser && platform_.embeddedBrowser->navigate(uri))
        return;
    if (!external) {
        authPageNote_ = AuthPageNote::ExternalBrowser;
        ShowAuthPageNote();
    }
    platform_.urlOpener->open(uri);
}

void TfrmMain::ShowAuthPageNote() {
    switch (authPageNote_) {
    case AuthPageNote::None:
        return;
    case AuthPageNote::ExternalBrowser:
        model_.setCaption("WebBrowser1", signInTexts_.ExternalBrowser);
        return;
    case AuthPageNote::SignInHelp: {
        const int port = platform_.spotify->redirectPort;
        model_.setCaption("WebBrowser1",
                          signInHelp(signInTexts_,
                                     u"http://127.0.0.1:" + fromAscii(std::to_string(port)),
                                     fromUtf8(clientRegistrationPath())));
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
    if (!code || !settings || !state || *state != settings->state) {
        ui.invokeAndWait([form] { form->DebugLine(u"ReqInfo->Code = -1"); });
        return std::nullopt;
    }
    try {
        exchangeAuthorizationCode(*context->http, *settings, *code, *context->auth, context->now());
    } catch (const std::exception&) {
        return std::nullopt;
    }
    std::u16string page;
    if (!ui.invokeAndWait([form, &page] { form->AfterTokenExchange(page); }))
        return std::nullopt;
    return page;
}

void TfrmMain::AfterTokenExchange(std::u16string& page) {
    DebugLine(u"OAuth done!");
    page = model_.get("chkExternalAuth").checked ? closingPage()
                                                 : confirmationPage(AuthTitle, AuthText);
    DebugLine(u"Closing browser window");
    DebugLine(u"Requesting profile data");
    RequestProfile();
    DebugLine(u"Enabling UpdateTimer");
    updateTimer_->setEnabled(true);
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
    const bool expiring = token.accessTokenExpiry.time_since_epoch().count() != 0 &&
                          at + kRefreshMargin >= token.accessTokenExpiry;
    if (!refused && !expiring)
        return;
    if (lastRefreshAttempt_.time_since_epoch().count() != 0 &&
        at < lastRefreshAttempt_ + kRefreshRetry && at >= lastRefreshAttempt_)
        return;
    lastRefreshAttempt_ = at;
    refreshInFlight_ = true;
    auto http = platform_.http;
    auto auth = OAuth2Authenticator1;
    auto settings = authSettings();
    auto& ui = *platform_.ui;
    RequestWorkerScope::start([this, http, auth, settings, &ui, at] {
        const RefreshOutcome outcome = refreshAccessToken(*http, *settings, *auth, at);
        ui.post([this, outcome] {
            refreshInFlight_ = false;
            if (outcome == RefreshOutcome::Refused) {
                refreshRefused_ = true;
                DebugLine(u"Token refresh refused (invalid_grant): sign in again at next start");
            }
        });
    });
}

} // namespace tb
