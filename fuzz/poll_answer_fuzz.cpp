// The currently-playing answer, any status and any body, from the HTTP answer through the
// body's decoding to UpdateCurrentSong on the headless window: labels, log and message.
#include "fuzz_input.h"
#include "headless_window.h"

#include "spotify/rest_client.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tb;
    const auto in = fuzz::readHttpAnswerInput(data, size);
    if (size < 3)
        return 0;
    auto& w = fuzz::HeadlessWindow::get();
    w.answerEvery(in.status, std::string(in.rest), in.contentType);
    const RestClient client(w.frontEnd.http, std::make_shared<OAuth2Authenticator>(),
                            "https://api.spotify.invalid");
    RestResponse response;
    try {
        response = client.execute("v1/me/player/currently-playing");
    } catch (const RestRequestFailed&) {
        w.reset(); // the program drops the answer before the window sees it
        return 0;
    }
    TfrmMainAccess::setRespNowPlaying(*w.form, std::move(response));
    w.form->UpdateCurrentSong();
    // One message, the track's or the clear, unless the body did not fit: then the log says
    // so and nothing is sent.
    const auto& log = w.form->model().get("memDebug").lines;
    const bool refused =
        !log.empty() && log.back().starts_with(u"Raised Exception @ UpdateCurrentSong");
    if (w.frontEnd.broadcaster.sent.size() != (refused ? 0u : 1u))
        __builtin_trap();
    w.reset();
    return 0;
}
