/*
 * Drives a whole window through signing in to Spotify, from the opened authorization page to
 * polling with a bearer token. A test calls start(), which makes the window listen on a loopback
 * port and open the page, then plays the browser's part by delivering a redirect with the state
 * taken from the opened address. Only a redirect with the current state gets as far as the token
 * exchange, and a successful exchange enables the update timer. Around that path the tests cover
 * taken ports, an absent Client ID, a browser that fails to start, refusals, retries and token
 * renewal. Work finishes on request workers and the scripted loop, so settle() comes before checks
 * on what they leave behind.
 */
#include "common/utf.h"
#include "spotify/sign_in/client_registration.h"
#include "spotify/sign_in/configuration.h"
#include "spotify/sign_in_fixture.h"
#include "spotify/web_api/rest_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace tb {
namespace {

using SignIn = SignInFixture;

TEST_F(SignIn, StartListensThenOpensTheSignInPage) {
    start();
    EXPECT_TRUE(listener().active());
    EXPECT_EQ(listener().port(), 9090);
    const auto l = log();
    // An assertion that stops the test, because the lines at 2 and 3 are read next.
    ASSERT_GE(l.size(), 4u);
    EXPECT_EQ(l[2], u"Starting Redirect Interface");
    EXPECT_EQ(l[3], u"Executing Auth");
    // The comparison stops before the state, which is new for each attempt and cannot be written
    // down here. The redirect address appears percent-encoded, with %3A for ":" and %2F for "/".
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
    // Back from the browser, signed in: the note has done its work.
    ASSERT_TRUE(redirect({u"code=A", u"state=" + state()}).has_value());
    settle();
    EXPECT_EQ(h->form->model().get("WebBrowser1").caption, u"");
}

// Without a Client ID, a browser that cannot start leaves the registration steps and the
// Redirect URI where they are: they are what the user needs next.
TEST_F(SignIn, TheRegistrationStepsStayWhenTheBrowserCannotStart) {
    // Cleared before start(), which copies it into the configuration: the window comes up with the
    // registration steps and opens no browser until the click below.
    clientId.clear();
    beforeCreate = [](ScriptedFrontEnd& fe) { fe.urlOpener.failure = u"there is no xdg-open"; };
    start();
    settle();
    auto& m = h->form->model();
    m.setText("edtClientId", u"0123456789abcdef0123456789abcdef");
    h->form->raise("btnSignIn", UiEvent::Click);
    settle();
    EXPECT_EQ(m.get("lblAuthStatus").caption,
              u"The web browser could not be started: there is no xdg-open");
    // The Redirect URI is part of the registration steps, so finding it shows that the failed
    // start did not replace them with the note about the web browser.
    EXPECT_NE(m.get("WebBrowser1").caption.find(u"http://127.0.0.1:9090"), std::u16string::npos);
}

TEST_F(SignIn, ACaFileThatCannotBeReadIsLoggedOnceBeforeAnyRequest) {
    // The qualified name calls the free function; inside the test the plain name means the
    // fixture's string, which start() hands to the configuration.
    caFileProblem = tb::caFileProblem({"/nonexistent/ca.pem"});
    start();
    const auto l = log();
    const auto said = std::find(l.begin(), l.end(), caFileProblem);
    ASSERT_NE(said, l.end());
    EXPECT_EQ(std::count(l.begin(), l.end(), caFileProblem), 1);
    // Both searches give a position in the same log, so the smaller one is the earlier line: the
    // problem is told before the sign-in page is requested.
    EXPECT_LT(said - l.begin(), std::find(l.begin(), l.end(), u"Executing Auth") - l.begin());
}

TEST_F(SignIn, ATakenPortGivesWayToAFreeOneNamedInTheRequestAndTheExchange) {
    // Only the preferred port is taken here, so the listener can still move to another one; the
    // test after this takes every port.
    start(true);
    EXPECT_TRUE(h->frontEnd.dialogs.shown.empty());
    EXPECT_EQ(listener().port(), 49200);
    const auto l = log();
    EXPECT_NE(
        std::find(l.begin(), l.end(), u"Port 9090 is in use: the sign-in comes back on port 49200"),
        l.end());
    EXPECT_NE(openedUri().find(u"&redirect_uri=http%3A%2F%2F127.0.0.1%3A49200&"),
              std::u16string::npos);
    redirect({u"code=A", u"state=" + state()});
    // OAuth wants the exchange to repeat the redirect address of the authorization request, so the
    // new port must be in both. The "&" after 49200 makes sure the whole port number is matched.
    const auto token = requestsTo("https://accounts.test/api/token");
    ASSERT_EQ(token.size(), 1u);
    EXPECT_NE(token[0].body.find("&redirect_uri=http%3A%2F%2F127.0.0.1%3A49200&"),
              std::string::npos);
}

TEST_F(SignIn, WhenNoLoopbackPortCanBeBoundTheErrorIsReportedAndNothingOpens) {
    everyPortTaken = true;
    start();
    ASSERT_EQ(h->frontEnd.dialogs.shown.size(), 1u);
    EXPECT_EQ(h->frontEnd.dialogs.shown[0].text,
              u"Could not bind socket. Address and port are already in use.");
    EXPECT_TRUE(h->frontEnd.urlOpener.opened.empty());
    // The log ends at the listener's line: "Executing Auth" never follows, since a page opened now
    // would have nowhere to come back to.
    EXPECT_EQ(log().back(), u"Starting Redirect Interface");
    EXPECT_FALSE(listener().active());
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
    // The names go into the list in the order of the cases, so item i of the combo box is the
    // language of case i.
    for (const auto& c : cases)
        names.push_back(c.first);
    m.setItems("cbxLanguages", names);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& [language, opening] = cases[i];
        m.setItemIndex("cbxLanguages", static_cast<int>(i));
        // Setting the index alone raises no event here; closing the list is what makes the window
        // load the language and write the page again.
        h->form->raise("cbxLanguages", UiEvent::CloseUp);
        const auto help = m.get("WebBrowser1").caption;
        EXPECT_EQ(help.rfind(opening, 0), 0u) << toUtf8(language) << ": " << toUtf8(help);
        // Each address starts a line, so no narrow window breaks it.
        for (const std::u16string& part : std::vector<std::u16string>{
                 u"\nhttps://developer.spotify.com/dashboard", u"\nhttp://127.0.0.1:9090\n"})
            EXPECT_NE(help.find(part), std::u16string::npos)
                << toUtf8(language) << " lacks " << toUtf8(part);
        // A percent sign still in the text would be a placeholder that the translation left
        // without its value.
        EXPECT_EQ(help.find(u'%'), std::u16string::npos) << toUtf8(language) << ": unfilled";
        // The field and its button, named in the language of the page.
        EXPECT_TRUE(m.shown("edtClientId"));
        EXPECT_TRUE(m.shown("btnSignIn"));
        EXPECT_FALSE(m.shown("btnSignOut"));
        // The caption is read from the button itself, so a translation that names it differently
        // in the steps fails here.
        EXPECT_NE(help.find(m.get("btnSignIn").caption), std::u16string::npos)
            << toUtf8(language) << ": the step names the button";
    }
    // The language without a file is the last case, and falling back to English must not bother
    // the user with a message.
    EXPECT_TRUE(h->frontEnd.dialogs.shown.empty());
}

TEST_F(SignIn, TheNoteThatThePageWentToTheWebBrowserFollowsTheLanguage) {
    start();
    auto& m = h->form->model();
    m.setItems("cbxLanguages", {u"de-DE"});
    m.setItemIndex("cbxLanguages", 0);
    h->form->raise("cbxLanguages", UiEvent::CloseUp);
    // start() already showed the note in the default language; the change of language rewrites it
    // in place. The single opened address is the one from start().
    EXPECT_EQ(m.get("WebBrowser1").caption.rfind(u"Auf diesem System", 0), 0u);
    EXPECT_EQ(h->frontEnd.urlOpener.opened.size(), 1u) << "choosing a language opens nothing";
}

TEST_F(SignIn, RequestsWithoutAGenuineCodeChangeNothing) {
    start();
    // Taken after start(), so that the lines of the start do not count below.
    const auto lines = log().size();
    const Params cases[] = {
        {},                                        // the browser asking for the site icon
        {u"error=access_denied", u"state=forged"}, // a refusal that is not ours
        {u"code"},                                 // "code" without "="
        {u"code=AQB"},                             // no state: any web page could send it
        {u"code=AQB", u"state=forged"},
    };
    for (const auto& params : cases)
        EXPECT_FALSE(redirect(params).has_value());
    // Five requests, five new lines: a rejected redirect adds exactly one, and the listener goes
    // on serving after each of them.
    EXPECT_EQ(log().size(), lines + std::size(cases));
    EXPECT_EQ(log().back(), u"ReqInfo->Code = -1");
    // The prefix has no path, so this covers the token exchange: none of these requests may cost a
    // call to the accounts service.
    EXPECT_TRUE(requestsTo("https://accounts.test").empty());
    EXPECT_FALSE(h->form->UpdateTimer().enabled());
}

// Every way a sign-in can end without a session leaves a line that says why and Sign in, which
// starts a new attempt with a new state that the listener serves.
TEST_F(SignIn, ACancelledRefusedOrUnstartedSignInCanBeTriedAgain) {
    const std::u16string kCancelled = u"You cancelled the sign-in on Spotify's page.";
    const std::u16string kRefused = u"Spotify did not accept that sign-in. Please try again.";
    const struct {
        const char* what;
        std::u16string browserFailure; // the browser cannot start, for this reason
        std::u16string error;          // else the browser comes back with this error
        std::u16string status;
    } cases[] = {
        {"cancelled on Spotify's page", u"", u"access_denied", kCancelled},
        {"a request Spotify would not take", u"", u"invalid_scope", kRefused},
        {"no browser", u"there is no program xdg-open", u"",
         u"The web browser could not be started: there is no program xdg-open"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The lambda holds a reference to this row, which is enough because start() runs it within
        // the same round.
        beforeCreate = [&c](ScriptedFrontEnd& fe) { fe.urlOpener.failure = c.browserFailure; };
        start();
        settle();
        FormModel& m = h->form->model();
        if (c.browserFailure.empty()) {
            // The error comes with the genuine state, unlike the forged refusal in the test above,
            // so it ends the attempt and gets a page.
            const auto page = redirect({u"error=" + c.error, u"state=" + state()});
            ASSERT_TRUE(page.has_value());
            EXPECT_NE(page->find(u"<title>Sign-in failed</title>"), std::u16string::npos);
            EXPECT_NE(page->find(c.error == u"access_denied" ? u"You cancelled the sign-in"
                                                             : u"did not accept this sign-in"),
                      std::u16string::npos);
        }
        EXPECT_EQ(m.get("lblAuthStatus").caption, c.status);
        EXPECT_TRUE(m.shown("btnSignIn"));
        EXPECT_TRUE(m.shown("edtClientId"));
        EXPECT_EQ(m.get("edtClientId").text, clientId) << "the stored ID, to correct or keep";
        // After a redirect the ID is selected, ready to be typed over. The row without a browser
        // makes no claim about the selection.
        if (c.browserFailure.empty()) {
            EXPECT_EQ(m.textSelected(), "edtClientId");
        }
        EXPECT_TRUE(requestsTo("https://accounts.test").empty());

        // In the last row the opener still fails at this point; without this the second attempt
        // would end like the first.
        h->frontEnd.urlOpener.failure.clear();
        // Read before the click, since state() looks at the last opened address. In the row
        // without a browser this relies on the opener recording the address although it failed.
        const std::u16string oldState = state();
        const auto opened = h->frontEnd.urlOpener.opened.size();
        h->form->raise("btnSignIn", UiEvent::Click);
        settle();
        ASSERT_EQ(h->frontEnd.urlOpener.opened.size(), opened + 1);
        EXPECT_NE(state(), oldState);
        EXPECT_TRUE(m.get("lblAuthStatus").caption.empty());
        // The click replaced the state, so a late redirect from the first page is turned away
        // without a page, and the new attempt stays usable.
        EXPECT_FALSE(redirect({u"code=old", u"state=" + oldState}).has_value());
        ASSERT_TRUE(redirect({u"code=new", u"state=" + state()}).has_value());
        settle();
        EXPECT_TRUE(h->form->UpdateTimer().enabled());
        EXPECT_FALSE(m.shown("btnSignIn"));
        EXPECT_FALSE(m.shown("edtClientId"));
        // Lets this window's requests end before the next round's start() replaces it. The
        // framework calls it once more after the test, which then finds nothing left to wait for.
        TearDown();
    }
}

TEST_F(SignIn, ASecondClickWhileTheBrowserStartsOpensNoSecondWindow) {
    start();
    settle();
    // Counted after start(), whose own page does not hold back the first click.
    const auto opened = h->frontEnd.urlOpener.opened.size();
    h->form->raise("btnSignIn", UiEvent::Click);
    settle();
    // 1,500 after the click that opened a page, another click is still ignored; 600 later, at
    // 2,100, one opens a page again. The ignored click does not start the wait anew, or the last
    // one would come too early.
    h->frontEnd.loop.advance(1'500);
    h->form->raise("btnSignIn", UiEvent::Click);
    settle();
    EXPECT_EQ(h->frontEnd.urlOpener.opened.size(), opened + 1);
    // Later, a click is a new attempt, as after a browser window the user closed.
    h->frontEnd.loop.advance(600);
    h->form->raise("btnSignIn", UiEvent::Click);
    settle();
    EXPECT_EQ(h->frontEnd.urlOpener.opened.size(), opened + 2);
}

TEST_F(SignIn, AGenuineRedirectExchangesTheCodeAndStartsPolling) {
    start();
    // Signed, because it is added to an iterator below to cut out just the lines the redirect
    // wrote.
    const auto before = static_cast<long>(log().size());
    // Two codes in one request: the name is matched whatever its case and the first one wins, so
    // "second" must not be sent.
    const auto page = redirect({u"CODE=AQ%2B", u"code=second", u"state=" + state()});
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->substr(0, 9), u"<!DOCTYPE");
    EXPECT_NE(page->find(u"<title>Authenticated</title>"), std::u16string::npos);
    EXPECT_NE(page->find(u"Authenticated with success!"), std::u16string::npos);
    const auto token = requestsTo("https://accounts.test/api/token");
    ASSERT_EQ(token.size(), 1u);
    EXPECT_EQ(token[0].method, "POST");
    // The code is passed on as it came, not decoded first. Encoding AQ%2B for the form body turns
    // its "%" into "%25", which gives AQ%252B.
    const std::string start = std::string("code=AQ%252B&client_id=") + kClientId + "&redirect_uri=";
    EXPECT_EQ(token[0].body.substr(0, start.size()), start);
    // The verifier belongs to the code_challenge in the opened address; it proves that the
    // exchange comes from the program that began the sign-in.
    EXPECT_NE(token[0].body.find("&grant_type=authorization_code&code_verifier="),
              std::string::npos);
    EXPECT_EQ(token[0].body.find("client_secret"), std::string::npos) << "a public client";
    const auto all = log();
    // Exactly these four lines, in this order, come first after the redirect; what the profile
    // request logs later is left out.
    EXPECT_EQ(std::vector<std::u16string>(all.begin() + before, all.begin() + before + 4),
              (std::vector<std::u16string>{u"OAuth done!", u"Closing browser window",
                                           u"Requesting profile data", u"Enabling UpdateTimer"}));
    EXPECT_TRUE(h->form->UpdateTimer().enabled());
    // The profile request runs on a worker, so its record is certain only after this.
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
    // The access token travels in the Authorization header. The check on the address below keeps
    // it out of the query, where logs could pick it up.
    for (const auto& [k, v] : polls[0].headers)
        bearer |= k == "Authorization" && v == "Bearer AT1";
    EXPECT_TRUE(bearer);
    EXPECT_EQ(polls[0].url.find("access_token"), std::string::npos);
}

TEST_F(SignIn, TheAnswerPageFollowsTheCheckBoxAtTheRedirect) {
    start();
    // Ticked after start(), so the short page shows that the box is read when the redirect
    // arrives, not when the sign-in began.
    h->form->model().setChecked("chkExternalAuth", true);
    EXPECT_EQ(*redirect({u"code=A", u"state=" + state()}),
              u"<html><body><script language=javascript>window.close();</script>"
              u"Authenticated!!!</body></html>");
}

TEST_F(SignIn, ExchangeFailuresEndTheHandlerSilently) {
    start();
    const auto lines = log().size();
    // The fixture answers 500 and 503 with an error body and throws for 600. The same state is
    // used each time: a failure of the service does not spend it, so the user's redirect can be
    // tried again.
    for (int status : {500, 503, 600 /* transport failure */}) {
        tokenStatus = status;
        EXPECT_FALSE(redirect({u"code=A", u"state=" + state()}).has_value());
    }
    EXPECT_FALSE(redirect({u"code=", u"state=" + state()}).has_value()) << "an empty code";
    EXPECT_EQ(log().size(), lines);
    EXPECT_FALSE(h->form->UpdateTimer().enabled());
    EXPECT_TRUE(listener().active());
    // One request for each of the three statuses; the empty code is dropped before the exchange.
    EXPECT_EQ(requestsTo("https://accounts.test").size(), 3u) << "the empty code sends nothing";
}

TEST_F(SignIn, ARefusedCodeIsAFailedSignInThatLeavesTheListenerOpenForTheRealOne) {
    start();
    // Anyone who can read the browser's command line knows the state: a forged redirect with it
    // and a code the accounts service refuses.
    tokenStatus = 400;
    const auto page = redirect({u"code=forged", u"state=" + state()});
    ASSERT_TRUE(page.has_value());
    EXPECT_NE(page->find(u"<title>Sign-in failed</title>"), std::u16string::npos);
    const auto all = log();
    EXPECT_EQ(std::find(all.begin(), all.end(), u"OAuth done!"), all.end());
    EXPECT_FALSE(h->form->UpdateTimer().enabled());
    // Stopping the listener here would let a forged redirect shut out the genuine one that may
    // still follow.
    EXPECT_TRUE(listener().active());
    settle();
    EXPECT_TRUE(requestsTo("https://api.test").empty()) << "no profile request";
    EXPECT_EQ(h->form->model().get("lblAuthStatus").caption,
              u"Spotify did not accept that sign-in. Please try again.");
    EXPECT_TRUE(h->form->model().shown("btnSignIn")) << "a new attempt can start";
    EXPECT_EQ(h->form->model().textSelected(), "edtClientId");

    // The real browser's redirect still signs in; after it, the state is spent.
    tokenStatus = 200;
    // No new page was opened, so state() gives the same value as for the forged redirect, and it
    // is still accepted.
    EXPECT_NE(redirect({u"code=real", u"state=" + state()})->find(u"Authenticated with success!"),
              std::u16string::npos);
    EXPECT_TRUE(h->form->UpdateTimer().enabled());
    settle(); // the profile's lines come before the next redirect's
    EXPECT_FALSE(redirect({u"code=again", u"state=" + state()}).has_value());
    EXPECT_EQ(log().back(), u"ReqInfo->Code = -1");
    // The forged and the real code were exchanged; the third redirect was stopped by the spent
    // state before any request.
    EXPECT_EQ(requestsTo("https://accounts.test/api/token").size(), 2u);
}

TEST_F(SignIn, TheTokenIsRenewedBeforeItRunsOut) {
    start();
    redirect({u"code=A", u"state=" + state()});
    settle();
    // With the whole 3,600 seconds ahead, this poll must not renew: the count after it is still
    // the one exchange.
    pollOnce();
    EXPECT_TRUE(requestsTo("https://accounts.test/api/token").size() == 1u);
    // The answer's expires_in is 3,600, so 30 seconds are left. The token still works, yet the
    // next poll must already ask for a new one.
    clock += std::chrono::seconds(3600 - 30); // the machine slept: close to the expiry
    pollOnce();
    const auto token = requestsTo("https://accounts.test/api/token");
    ASSERT_EQ(token.size(), 2u);
    // The 43 characters reach through the "&" after RT1, so the whole refresh token from the first
    // answer is compared.
    EXPECT_EQ(token[1].body.substr(0, 43), "grant_type=refresh_token&refresh_token=RT1&");
    pollOnce();
    const auto polls = requestsTo("https://api.test/v1/me/player/currently-playing");
    bool renewed = false;
    // Only the latest poll is looked at, since the earlier ones rightly carried AT1.
    for (const auto& [k, v] : polls.back().headers)
        renewed |= k == "Authorization" && v == "Bearer AT2";
    EXPECT_TRUE(renewed);
}

TEST_F(SignIn, A401AsksForARenewalAndARefusalEndsTheSession) {
    start();
    redirect({u"code=A", u"state=" + state()});
    settle();
    refreshStatus = 400;
    // Replaced only now, after the exchange has succeeded with the fixture's answers. From here
    // the Web API rejects the token and the accounts service rejects its renewal.
    h->frontEnd.http->answer([this](const HttpRequest& r) {
        HttpResponse a;
        if (r.url == "https://accounts.test/api/token") {
            a.status = refreshStatus;
            a.body = R"({"error":"invalid_grant"})";
        } else {
            a.status = 401;
        }
        return a;
    });
    // One tick goes the whole way: the poll gets a 401, the renewal is tried and refused, and the
    // session ends.
    pollOnce();
    const auto l = log();
    EXPECT_NE(std::find(l.begin(), l.end(), u"Response Code :401"), l.end())
        << "the clear path still runs";
    // Looks for a single word, so that the rest of the line can be reworded without breaking the
    // test.
    EXPECT_NE(std::find_if(l.begin(), l.end(),
                           [](const auto& line) { return line.find(u"refused") != line.npos; }),
              l.end());
    EXPECT_FALSE(h->form->UpdateTimer().enabled()) << "no request that would fail every tick";
    // Back to the first page, where the sign-in is; a successful sign-in had brought page 1
    // forward.
    EXPECT_EQ(h->form->model().activePage(), 0);
    EXPECT_EQ(requestsTo("https://accounts.test/api/token").size(), 2u)
        << "one exchange and one refused renewal";
}

} // namespace
} // namespace tb
