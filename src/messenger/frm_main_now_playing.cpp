#include "messenger/broadcaster.h"
#include "messenger/now_playing_payload.h"
#include "shell/frm_main.h"

namespace tb {

void TfrmMain::SetMSNPSM(const std::u16string& Artista, const std::u16string& Album,
                         const std::u16string& Titulo, bool clear) {
    // The message carries the title before the album, whatever the parameter order says.
    SendNowPlaying(
        buildNowPlayingPayload(nowPlayingText(u"Music", !clear, Artista, Titulo, Album)));
}

void TfrmMain::SetMSNPSMEx(const std::u16string& Mode, const std::u16string& Param1,
                           const std::u16string& Param2, const std::u16string& Param3) {
    SendNowPlaying(buildNowPlayingPayload(nowPlayingText(Mode, true, Param1, Param2, Param3)));
}

void TfrmMain::SendNowPlaying(const NowPlayingPayload& payload) {
    // A person's act on the DEBUG page goes out before its "Done", not at the pace of a player.
    if (sendingByHand_)
        lineCoalescer_->sendNow(payload);
    else
        lineCoalescer_->offer(payload);
}

} // namespace tb
