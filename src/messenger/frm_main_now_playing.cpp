#include "messenger/broadcaster.h"
#include "messenger/now_playing_payload.h"
#include "shell/frm_main.h"

namespace tb {

void TfrmMain::SetMSNPSM(const std::u16string& Artista, const std::u16string& Album,
                         const std::u16string& Titulo, bool clear) {
    // The message carries the title before the album, whatever the parameter order says.
    platform_.broadcaster->broadcast(
        buildNowPlayingPayload(nowPlayingText(u"Music", !clear, Artista, Titulo, Album)));
}

void TfrmMain::SetMSNPSMEx(const std::u16string& Mode, const std::u16string& Param1,
                           const std::u16string& Param2, const std::u16string& Param3) {
    platform_.broadcaster->broadcast(
        buildNowPlayingPayload(nowPlayingText(Mode, true, Param1, Param2, Param3)));
}

} // namespace tb
