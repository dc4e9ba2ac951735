#include "common/utf.h"
#include "spotify/client_registration.h"
#include "spotify/configuration.h"
#include "spotify/rest_client.h"
#include "support/eventually.h"
#include "support/scripted_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace tb {
namespace {

constexpr char kClientId[] = "0123456789abcdef0123456789abcdef";

class SignIn : public ::testing::Test {
protected:
    std::chrono::system_clock::time_point clock{std::chrono::hours(500000)};
    std::u16string clientId = u"0123456789abcdef0123456789abcdef";
    std::u16string caFileProblem;
    std::unique_ptr<ScriptedForm> h;
    std::atomic<int> tokenStatus{200};
    std::string tokenAnswer =
        R"({"access_token":"AT1","token_type":"Bearer","expires_in":3600,"refresh_token":"RT1"})";
    std::string refreshAnswer = R"({"access_token":"AT2","token_type":"Bearer","expires_in":3600})";
    int refreshStatus = 200;

    void start(bool portTaken = false) {
        h = std::make_unique<ScriptedForm>(true, [&](ScriptedFrontEnd& fe) {
            auto config = std::make_shared<SpotifyConfiguration>();
            config->accountsBase = "https://accounts.test";
            config->webApiBase = "https://api.test";
            config->clientId = clientId;
            config->caFileProblem = caFileProblem;
            fe.useSpotifyConfiguration(config);
            fe.useClock([this] { return clock; });
            fe.listenerPortTaken = portTaken;
        });
        h->frontEnd.http->answer([this](const HttpRequest& r) {
            HttpResponse a;
            a.headers.emplace_back("Content-Type", "application/json");
            if (r.url == "https://accounts.test/api/token") {
                const bool refresh = r.body.find("grant_type=refresh_token") != std::string::npos;
                a.status = refresh ? refreshStatus : tokenStatus.load();
                if (a.status >= 600)
                    throw TransportError("connection refused");
                a.body = a.status >= 400 ? R"({"error":"invalid_grant"})"
                                         : (refresh ? refreshAnswer : tokenAnswer);
                return a;
            }
            a.status = 204;
            return a;
        });
        h->form->FormCreate();
    }
    void TearDown() override {
        eventually([&] {
            h->frontEnd.loop.runPending();
            return runningRequestWorkers() == 0;
        });
    }

    FakeRedirectListener& listener() { return *h->frontEnd.listener; }
    std::u16string openedUri() const {
        return h->frontEnd.urlOpener.opened.empty() ? u"" : h->frontEnd.urlOpener.opened.back();
    }
    std::u16string state() const {
        const auto uri = openedUri();
        const auto at = uri.find(u"&state=") + 7;
        return uri.substr(at, uri.find(u'&', at) - at);
    }
    // The browser comes back with these parameters; the "UI thread" keeps pumping meanwhile.
    std::optional<std::u16string> redirect(Params params) {
        std::optional<std::u16string> page;
        std::atomic<bool> done{false};
        std::thread connection([&] {
            page = listener().deliver(params);
            done = true;
        });
        EXPECT_TRUE(eventually([&] {
            h->frontEnd.loop.runPending();
            return done.load();
        }));
        connection.join();
        return page;
    }
    std::vector<HttpRequest> requestsTo(const std::string& prefix) const {
        std::vector<HttpRequest> out;
        for (const auto& r : h->frontEnd.http->requests())
            if (r.url.rfind(prefix, 0) == 0)
                out.push_back(r);
        return out;
    }
    std::vector<std::u16string> log() const { return h->log(); }
    void settle() {
        eventually([&] {
            h->frontEnd.loop.runPending();
            return runningRequestWorkers() == 0;
        });
        h->frontEnd.loop.runPending();
    }
    void pollOnce() {
        h->form->UpdateTimerTimer();
        settle();
    }
};

TEST_F(SignIn, StartListensThenOpensTheSignInPage) {
    start();
    EXPECT_TRUE(listener().active());
    EXPECT_EQ(listener().port(), 9090);
    const auto l = log();
    ASSERT_GE(l.size(), 4u);
    EXPECT_EQ(l[2], u"Starting Redirect Interface");
    EXPECT_EQ(l[3], u"Executing Auth");
    const std::u16string uri = openedUri();
    EXPECT_EQ(
        uri.substr(0, uri.find(u"&state=")),
        u"https://accounts.test/authorize?response_type=code&client_id=" +
            std::u16string(clientId) +
            u"&redirect_uri=http%3A%2F%2F127.0.0.1%3A9090"
            u"&scope=user-read-currently-playing%20user-read-playback-state%20user-read-private");
    EXPECT_NE(uri.find(u"&code_challenge_method=S256"), std::u16string::npos);
    // First start: "Use external auth" is unchecked, and no embedded browser exists here.
    EXPECT_NE(h->form->model().get("WebBrowser1").caption.find(u"opened in your web browser"),
              std::u16string::npos);
}

TEST_F(SignIn, ACaFileThatCannotBeReadIsLoggedOnceBeforeAnyRequest) {
    caFileProblem = tb::caFileProblem({"/nonexistent/ca.pem"});
    start();
    const auto l = log();
    const auto said = std::find(l.begin(), l.end(), caFileProblem);
    ASSERT_NE(said, l.end());
    EXPECT_EQ(std::count(l.begin(), l.end(), caFileProblem), 1);
    EXPECT_LT(said - l.begin(), std::find(l.begin(), l.end(), u"Executing Auth") - l.begin());
}

TEST_F(SignIn, ATakenPortIsReportedAndNothingOpens) {
    start(true);
    ASSERT_EQ(h->frontEnd.dialogs.shown.size(), 1u);
    EXPECT_EQ(h->frontEnd.dialogs.shown[0].text,
              u"Could not bind socket. Address and port are already in use.");
    EXPECT_TRUE(h->frontEnd.urlOpener.opened.empty());
    EXPECT_EQ(log().back(), u"Starting Redirect Interface");
}

TEST_F(SignIn, WithoutAClientIdThePageExplainsHowToRegisterInTheChosenLanguage) {
    clientId.clear();
    start();
    EXPECT_TRUE(h->frontEnd.urlOpener.opened.empty());
    auto& m = h->form->model();
    // Each shipped file, and one that is missing: its keys fall back to the English texts.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"de-DE", u"Zum Anmelden"},       {u"pt-BR", u"Para entrar"},
        {u"es-ES", u"Para iniciar sesi"},  {u"fr-FR", u"Pour se connecter"},
        {u"en-US", u"Tunebeacon needs a"}, {u"missing", u"Tunebeacon needs a"}};
    std::vector<std::u16string> names;
    for (const auto& c : cases)
        names.push_back(c.first);
    m.setItems("cbxLanguages", names);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& [language, opening] = cases[i];
        m.setItemIndex("cbxLanguages", static_cast<int>(i));
        h->form->raise("cbxLanguages", UiEvent::CloseUp);
        const auto help = m.get("WebBrowser1").caption;
        EXPECT_EQ(help.rfind(opening, 0), 0u) << toUtf8(language) << ": " << toUtf8(help);
        for (const std::u16string& part : std::vector<std::u16string>{
                 u"https://developer.spotify.com/dashboard", u"http://127.0.0.1:9090",
                 u"TUNEBEACON_CLIENT_ID", fromUtf8(clientRegistrationPath())})
            EXPECT_NE(help.find(part), std::u16string::npos)
                << toUtf8(language) << " lacks " << toUtf8(part);
        EXPECT_EQ(help.find(u'%'), std::u16string::npos) << toUtf8(language) << ": unfilled";
    }
    EXPECT_TRUE(h->frontEnd.dialogs.shown.empty());
}

TEST_F(SignIn, TheNoteThatThePageWentToTheWebBrowserFollowsTheLanguage) {
    start();
    auto& m = h->form->model();
    m.setItems("cbxLanguages", {u"de-DE"});
    m.setItemIndex("cbxLanguages", 0);
    h->form->raise("cbxLanguages", UiEvent::CloseUp);
    EXPECT_EQ(m.get("WebBrowser1").caption.rfind(u"Auf diesem System", 0), 0u);
    EXPECT_EQ(h->frontEnd.urlOpener.opened.size(), 1u) << "choosing a language opens nothing";
}

TEST_F(SignIn, RequestsWithoutAGenuineCodeChangeNothing) {
    start();
    const auto lines = log().size();
    const Params cases[] = {
        {},                                            // the browser asking for the site icon
        {u"error=access_denied", u"state=" + state()}, // consent refused
        {u"code"},                                     // "code" without "="
        {u"code=AQB"},                                 // no state: any web page could send it
        {u"code=AQB", u"state=forged"},
    };
    for (const auto& params : cases)
        EXPECT_FALSE(redirect(params).has_value());
    EXPECT_EQ(log().size(), lines + std::size(cases));
    EXPECT_EQ(log().back(), u"ReqInfo->Code = -1");
    EXPECT_TRUE(requestsTo("https://accounts.test").empty());
    EXPECT_FALSE(h->form->UpdateTimer().enabled());
}

TEST_F(SignIn, AGenuineRedirectExchangesTheCodeAndStartsPolling) {
    start();
    const auto before = static_cast<long>(log().size());
    const auto page = redirect({u"CODE=AQ%2B", u"code=second", u"state=" + state()});
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->substr(0, 9), u"<!DOCTYPE");
    EXPECT_NE(page->find(u"<title>Authenticated</title>"), std::u16string::npos);
    EXPECT_NE(page->find(u"Authenticated with success!"), std::u16string::npos);
    const auto token = requestsTo("https://accounts.test/api/token");
    ASSERT_EQ(token.size(), 1u);
    EXPECT_EQ(token[0].method, "POST");
    const std::string start = std::string("code=AQ%252B&client_id=") + kClientId + "&redirect_uri=";
    EXPECT_EQ(token[0].body.substr(0, start.size()), start);
    EXPECT_NE(token[0].body.find("&grant_type=authorization_code&code_verifier="),
              std::string::npos);
    EXPECT_EQ(token[0].body.find("client_secret"), std::string::npos) << "a public client";
    const auto all = log();
    EXPECT_EQ(std::vector<std::u16string>(all.begin() + before, all.begin() + before + 4),
              (std::vector<std::u16string>{u"OAuth done!", u"Closing browser window",
                                           u"Requesting profile data", u"Enabling UpdateTimer"}));
    EXPECT_TRUE(h->form->UpdateTimer().enabled());
    settle();
    ASSERT_EQ(requestsTo("https://api.test/v1/me").size(), 1u);
    EXPECT_EQ(requestsTo("https://api.test/v1/me")[0].headers.back(),
              (std::pair<std::string, std::string>("User-Agent", "Tunebeacon/1.2.1.7")));

    // The first tick stops the listener and brings the Profile page forward.
    pollOnce();
    EXPECT_FALSE(listener().active());
    EXPECT_EQ(h->form->model().activePage(), 1);
    const auto polls = requestsTo("https://api.test/v1/me/player/currently-playing");
    ASSERT_EQ(polls.size(), 1u);
    bool bearer = false;
    for (const auto& [k, v] : polls[0].headers)
        bearer |= k == "Authorization" && v == "Bearer AT1";
    EXPECT_TRUE(bearer);
    EXPECT_EQ(polls[0].url.find("access_token"), std::string::npos);
}

TEST_F(SignIn, TheAnswerPageFollowsTheCheckBoxAtTheRedirect) {
    start();
    h->form->model().setChecked("chkExternalAuth", true);
    EXPECT_EQ(*redirect({u"code=A", u"state=" + state()}),
              u"<html><body><script language=javascript>window.close();</script>"
              u"Authenticated!!!</body></html>");
}

TEST_F(SignIn, ExchangeFailuresEndTheHandlerSilently) {
    start();
    const auto lines = log().size();
    for (int status : {500, 503, 600 /* transport failure */}) {
        tokenStatus = status;
        EXPECT_FALSE(redirect({u"code=A", u"state=" + state()}).has_value());
    }
    EXPECT_FALSE(redirect({u"code=", u"state=" + state()}).has_value()) << "an empty code";
    EXPECT_EQ(log().size(), lines);
    EXPECT_FALSE(h->form->UpdateTimer().enabled());
    EXPECT_TRUE(listener().active());
    EXPECT_EQ(requestsTo("https://accounts.test").size(), 3u) << "the empty code sends nothing";
}

TEST_F(SignIn, ARefusedCodeStillGoesOnWithoutAToken) {
    start();
    tokenStatus = 400;
    EXPECT_TRUE(redirect({u"code=used", u"state=" + state()}).has_value());
    const auto all = log();
    EXPECT_NE(std::find(all.begin(), all.end(), u"Enabling UpdateTimer"), all.end());
    EXPECT_TRUE(h->form->UpdateTimer().enabled());
    settle();
    EXPECT_EQ(requestsTo("https://api.test/v1/me")[0].url, "https://api.test/v1/me?access_token=");
}

TEST_F(SignIn, TheTokenIsRenewedBeforeItRunsOut) {
    start();
    redirect({u"code=A", u"state=" + state()});
    settle();
    pollOnce();
    EXPECT_TRUE(requestsTo("https://accounts.test/api/token").size() == 1u);
    clock += std::chrono::seconds(3600 - 30); // the machine slept: close to the expiry
    pollOnce();
    const auto token = requestsTo("https://accounts.test/api/token");
    ASSERT_EQ(token.size(), 2u);
    EXPECT_EQ(token[1].body.substr(0, 43), "grant_type=refresh_token&refresh_token=RT1&");
    pollOnce();
    const auto polls = requestsTo("https://api.test/v1/me/player/currently-playing");
    bool renewed = false;
    for (const auto& [k, v] : polls.back().headers)
        renewed |= k == "Authorization" && v == "Bearer AT2";
    EXPECT_TRUE(renewed);
}

TEST_F(SignIn, A401AsksForARenewalAndARefusalIsFinal) {
    start();
    redirect({u"code=A", u"state=" + state()});
    settle();
    refreshStatus = 400;
    h->frontEnd.http->answer([inner = h->frontEnd.http.get(), this](const HttpRequest& r) {
        HttpResponse a;
        if (r.url == "https://accounts.test/api/token") {
            a.status = refreshStatus;
            a.body = R"({"error":"invalid_grant"})";
        } else {
            a.status = 401;
        }
        (void)inner;
        return a;
    });
    pollOnce();
    EXPECT_EQ(log()[log().size() - 2], u"Response Code :401") << "the clear path still runs";
    EXPECT_NE(log().back().find(u"refused"), std::u16string::npos);
    clock += std::chrono::minutes(10);
    pollOnce();
    pollOnce();
    EXPECT_EQ(requestsTo("https://accounts.test/api/token").size(), 2u)
        << "one exchange and one refused renewal, then no more tries";
}

} // namespace
} // namespace tb
