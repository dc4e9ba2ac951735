// The currently-playing answer, any status and any body, from the HTTP answer through the
// body's decoding to UpdateCurrentSong on the scripted window: labels, log and message.
#include "fuzz_input.h"
#include "scripted_window.h"

#include "messenger/now_playing_payload.h"
#include "spotify/web_api/rest_client.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tb;
    const auto in = fuzz::readHttpAnswerInput(data, size);
    if (size < 3)
        return 0;
    auto& w = fuzz::ScriptedWindow::get();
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
    // One message, the track's or the clear. None for a rate limit, which says nothing about
    // what plays, and none when the body did not fit (the log says so), unless it told of an
    // episode it does not describe: then the clear.
    const auto& log = w.form->model().get("memDebug").lines;
    const auto& sent = w.frontEnd.broadcaster.sent;
    const bool refused = std::any_of(log.begin(), log.end(), [](const std::u16string& line) {
        return line.starts_with(u"Raised Exception @ UpdateCurrentSong");
    });
    static const NowPlayingPayload clear =
        buildNowPlayingPayload(musicMessageText(false, u"", u"", u""));
    const bool expected = in.status == 429 ? sent.empty()
                          : refused        ? sent.empty() || (sent.size() == 1 && sent[0] == clear)
                                           : sent.size() == 1;
    if (!expected)
        __builtin_trap();
    w.reset();
    return 0;
}
