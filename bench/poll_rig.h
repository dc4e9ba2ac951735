// The window on the headless front end with the real HTTPS client, polling the substitute Web
// API over TLS: each poll is one timer tick, its worker's GET, the hand-over and the payload.
#pragma once

#include "spotify/configuration.h"
#include "spotify/http_client.h"
#include "spotify/rest_client.h"
#include "support/eventually.h"
#include "support/headless_form.h"
#include "support/substitute_server.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace tb::bench {

inline constexpr char kNowPlayingResource[] = "v1/me/player/currently-playing";
inline constexpr char kNowPlayingPath[] = "/v1/me/player/currently-playing";
inline constexpr char kPlayingFixture[] = "currently_playing_track_playing__rspotify.json";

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
    return substitute().url(kNowPlayingPath) + "?access_token=";
}

class PollRig {
public:
    explicit PollRig(bool debug)
        : form_(debug, [](HeadlessFrontEnd& fe) {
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
        // The recorder keeps every message; only the last poll's matters here.
        auto& sent = form_.frontEnd.broadcaster.sent;
        const bool one = sent.size() == 1;
        sent.clear();
        return one;
    }

    HeadlessForm& form() { return form_; }

private:
    HeadlessForm form_;
};

} // namespace tb::bench
