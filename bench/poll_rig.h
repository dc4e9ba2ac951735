// The window on the scripted front end with the real HTTPS client, polling the substitute Web
// API over TLS: each poll is one timer tick, its worker's GET, the hand-over and the payload.
#pragma once

#include "spotify/sign_in/configuration.h"
#include "spotify/transport/http_client.h"
#include "spotify/web_api/rest_client.h"
#include "support/eventually.h"
#include "support/form_access.h"
#include "support/scripted_form.h"
#include "support/substitute_server.h"

#include <curl/curl.h>

#include <memory>
#include <string>

namespace tb::bench {

inline constexpr char kNowPlayingResource[] =
    "v1/me/player/currently-playing?additional_types=episode";
inline constexpr char kNowPlayingPath[] = "/v1/me/player/currently-playing";
inline constexpr char kPlayingFixture[] = "currently_playing_track_playing.json";

// One substitute server for the whole run, answering every poll with a playing track.
inline test::SubstituteServer& substitute() {
    static test::SubstituteServer server;
    static const bool scripted = [] {
        server.script(kNowPlayingPath,
                      std::string(R"({"status":200,"fixture":")") + kPlayingFixture + R"("})");
        return true;
    }();
    (void)scripted;
    return server;
}

// The URL the window's request goes to before sign-in: the credential parameter is empty.
inline std::string nowPlayingUrl() {
    return substitute().url(kNowPlayingPath) + "?additional_types=episode&access_token=";
}

class PollRig {
public:
    explicit PollRig(bool debug)
        : form_(debug, [](ScriptedFrontEnd& fe) {
              HttpClientOptions options;
              options.caFile = substitute().caFile();
              fe.useHttpClient(makePlatformHttpClient(options));
              auto config = std::make_shared<SpotifyConfiguration>();
              config->webApiBase = substitute().url("");
              fe.useSpotifyConfiguration(config);
          }) {
        form_.form->FormCreate();
        auto& timer = form_.form->UpdateTimer();
        timer.setInterval(1);
        timer.setEnabled(true);
    }

    ~PollRig() {
        form_.form->UpdateTimer().setEnabled(false);
        eventually([&] {
            form_.frontEnd.loop.runPending();
            return runningRequestWorkers() == 0;
        });
    }

    PollRig(const PollRig&) = delete;
    PollRig& operator=(const PollRig&) = delete;

    // One tick of the poll timer, run until its completion has been handled. False when the
    // poll did not end in one message to the messenger.
    bool poll() {
        auto& loop = form_.frontEnd.loop;
        loop.advance(1);
        if (!loop.runUntil([&] { return !form_.form->nowPlayingPending(); }))
            return false;
        // The recorder keeps every message; only the last poll's matters here. The polls come
        // closer than the messenger line's interval: each is let out as if it had passed.
        TfrmMainAccess::flushLine(*form_.form);
        auto& sent = form_.frontEnd.broadcaster.sent;
        const bool one = sent.size() == 1;
        sent.clear();
        return one;
    }

    ScriptedForm& form() { return form_; }

private:
    ScriptedForm form_;
};

// How a bare GET's TLS connection starts: with the session of the previous one, as the
// program's client does, or with a full handshake every time.
enum class BareHandshake { Resumed, Full };

// The cheapest sane GET of the same answer, for comparison: one libcurl easy handle for every
// request, so the CA store lives as long as it does in the program's pooled handles; a new TLS
// connection each time, trusting the same CA file, over HTTP/1.1 as the program's requests go.
class BareGet {
public:
    explicit BareGet(BareHandshake handshake = BareHandshake::Resumed)
        : url_(nowPlayingUrl()), easy_(curl_easy_init()) {
        curl_easy_setopt(easy_, CURLOPT_URL, url_.c_str());
        curl_easy_setopt(easy_, CURLOPT_CAINFO, substitute().caFile().c_str());
        curl_easy_setopt(easy_, CURLOPT_CAPATH, nullptr);
        curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy_, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(easy_, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(easy_, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(easy_, CURLOPT_SSL_SESSIONID_CACHE,
                         handshake == BareHandshake::Resumed ? 1L : 0L);
        curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(easy_, CURLOPT_WRITEDATA, &body_);
    }
    ~BareGet() { curl_easy_cleanup(easy_); }
    BareGet(const BareGet&) = delete;
    BareGet& operator=(const BareGet&) = delete;

    // False unless the whole answer came with status 200.
    bool get() {
        body_.clear();
        long status = 0;
        return curl_easy_perform(easy_) == CURLE_OK &&
               curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK &&
               status == 200;
    }
    const std::string& body() const { return body_; }

private:
    static size_t collect(char* data, size_t size, size_t count, void* user) {
        static_cast<std::string*>(user)->append(data, size * count);
        return size * count;
    }

    std::string url_;
    std::string body_;
    CURL* easy_;
};

} // namespace tb::bench
