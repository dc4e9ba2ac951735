// A window signing in on the scripted front end, against an accounts service and a Web API
// answered by the test.
#pragma once

#include "common/utf.h"
#include "spotify/sign_in/configuration.h"
#include "spotify/web_api/rest_client.h"
#include "support/eventually.h"
#include "support/form_access.h"
#include "support/memory_secret_store.h"
#include "support/scripted_form.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tb {

// The same ID as the fixture's clientId, in bytes, for comparing with request bodies.
constexpr char kClientId[] = "0123456789abcdef0123456789abcdef";

// Owns one window at a time and scripts what surrounds it. A test sets the fields it needs, calls
// start(), then drives the window with redirect(), settle() and pollOnce(), and reads back the
// log, the opened URI and the recorded requests.
class SignInFixture : public ::testing::Test {
protected:
    // The window reads this through a callback, so a test that moves it forward changes the time
    // at the next reading, without waiting.
    std::chrono::system_clock::time_point clock{std::chrono::hours(500000)};
    std::u16string clientId = u"0123456789abcdef0123456789abcdef";
    std::u16string caFileProblem;
    std::unique_ptr<ScriptedForm> h;
    // From 400 on, the answer is an invalid_grant body with this status; from 600 on, there is no
    // answer and the request throws instead.
    std::atomic<int> tokenStatus{200};
    std::string tokenAnswer =
        R"({"access_token":"AT1","token_type":"Bearer","expires_in":3600,"refresh_token":"RT1"})";
    std::string refreshAnswer = R"({"access_token":"AT2","token_type":"Bearer","expires_in":3600})";
    int refreshStatus = 200;

    // Keeps the sign-in across windows when set before start().
    std::shared_ptr<test::MemorySecretStore> store;
    bool everyPortTaken = false;
    // Answers the Web API's requests when set (on the request's worker); else 204.
    std::function<HttpResponse(const HttpRequest&)> apiAnswer;
    // Runs on the front end after the window is made and before its creation sequence.
    std::function<void(ScriptedFrontEnd&)> beforeCreate;

    // The order matters: configuration and HTTP answers are in place before FormCreate(), which
    // may already open the sign-in page. Fields copied here, such as clientId, have no effect on
    // this window if they change later.
    void start(bool portTaken = false) {
        h = std::make_unique<ScriptedForm>(true, [&](ScriptedFrontEnd& fe) {
            if (store)
                fe.useSecretStore(store);
            auto config = std::make_shared<SpotifyConfiguration>();
            config->accountsBase = "https://accounts.test";
            config->webApiBase = "https://api.test";
            config->clientId = clientId;
            config->caFileProblem = caFileProblem;
            fe.useSpotifyConfiguration(config);
            fe.useClock([this] { return clock; });
            fe.listenerPortTaken = portTaken;
            fe.listenerEveryPortTaken = everyPortTaken;
        });
        h->frontEnd.http->answer([this](const HttpRequest& r) {
            HttpResponse a;
            a.headers.emplace_back("Content-Type", "application/json");
            if (r.url == "https://accounts.test/api/token") {
                // The code exchange and the renewal share one address, so the grant type in the
                // body tells them apart.
                const bool refresh = r.body.find("grant_type=refresh_token") != std::string::npos;
                a.status = refresh ? refreshStatus : tokenStatus.load();
                if (a.status >= 600)
                    throw TransportError("connection refused");
                a.body = a.status >= 400 ? R"({"error":"invalid_grant"})"
                                         : (refresh ? refreshAnswer : tokenAnswer);
                return a;
            }
            if (apiAnswer)
                return apiAnswer(r);
            a.status = 204;
            return a;
        });
        if (beforeCreate)
            beforeCreate(h->frontEnd);
        h->form->FormCreate();
    }
    void TearDown() override {
        // The answers read this fixture's members on request workers, so the workers have to
        // finish before the members go. It uses h, so a test must have called start().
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
        // The 7 is the length of "&state=". The value ends at the next "&", so a page must have
        // been opened before this is called.
        const auto at = uri.find(u"&state=") + 7;
        return uri.substr(at, uri.find(u'&', at) - at);
    }
    // The browser comes back with these parameters; the "UI thread" keeps pumping meanwhile.
    std::optional<std::u16string> redirect(Params params) {
        std::optional<std::u16string> page;
        std::atomic<bool> done{false};
        // The delivery runs on its own thread because the handler may need this one to run its
        // loop; waiting for it directly could block both. The page is read after join(), so it
        // needs no lock.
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
        // The last worker may post its result after the loop ran and before the count was read as
        // zero; this run picks that up.
        h->frontEnd.loop.runPending();
    }
    // Whatever waited for the messenger line's interval is out: between two polls it has passed.
    void pollOnce() {
        TfrmMainAccess::flushLine(*h->form);
        // Called directly, so the tick happens even when the timer is disabled; tests check
        // enabled() separately.
        h->form->UpdateTimerTimer();
        settle();
    }
};

} // namespace tb
