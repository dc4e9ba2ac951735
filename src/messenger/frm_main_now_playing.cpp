#include "messenger/broadcaster.h"
#include "messenger/now_playing_format.h"
#include "messenger/now_playing_payload.h"
#include "shell/frm_main.h"

#include <stdexcept>

namespace tb {

void TfrmMain::SetMSNPSM(const std::u16string& Artista, const std::u16string& Album,
                         const std::u16string& Titulo, bool clear) {
    // A line too long for the block is shortened rather than sent blank.
    const auto fitted = fitNowPlayingArguments(!clear, {Artista, Titulo, Album}, nowPlayingFormat_);
    BroadcastNowPlaying(buildNowPlayingPayload(
        musicMessageText(!clear, fitted.arg0, fitted.arg1, fitted.arg2, nowPlayingFormat_)));
    lineSetByProgram_ = !clear;
}

void TfrmMain::SetMSNPSMEx(const std::u16string& Mode, const std::u16string& Param1,
                           const std::u16string& Param2, const std::u16string& Param3) {
    const std::u16string text = nowPlayingText(Mode, true, Param1, Param2, Param3);
    // A block that says nothing is never sent: one receiver reads through a null pointer on it.
    if (text.size() > kLongestNowPlayingText) {
        DebugLine(u"The message is too long for the messenger: nothing was sent");
        return;
    }
    BroadcastNowPlaying(buildNowPlayingPayload(text));
    lineSetByProgram_ = true;
}

void TfrmMain::DeliverLine(const NowPlayingLine& line) {
    // After the clear at the end (the session's end leaves the loop running a moment), a poll
    // that still comes in sets nothing again.
    if (lineEnded_)
        return;
    lastLine_ = line;
    // The window shows every change; the outputs take the latest at their own pace.
    lineCoalescer_->offer(line);
    ShowFormatPreview();
}

void TfrmMain::BroadcastNowPlaying(const NowPlayingPayload& payload) {
    // A person's act on the DEBUG page stands: a player's state that waits for its turn
    // would replace it a moment later.
    if (sendingByHand_)
        lineCoalescer_->discard();
    lastPayload_ = payload;
    for (const std::u16string& line : platform_.broadcaster->broadcast(payload))
        DebugLine(line);
}

void TfrmMain::WatchForReceivers() {
    if (!platform_.broadcaster->reachesMessenger())
        return;
    // A messenger (or a plugin's window) started after the line was set would show nothing
    // until the line changes, which with a long track or a paused one may be a long while.
    // Looking costs no request; a timer may run up to a twentieth late, so it looks a little
    // more often than every two seconds to reach a new window within them.
    receiverWatch_ = platform_.ui->createTimer([this] {
        if (!lastPayload_)
            return;
        for (const std::u16string& line : platform_.broadcaster->sendToNewReceivers(*lastPayload_))
            DebugLine(line);
    });
    receiverWatch_->setInterval(kReceiverLookMs);
    receiverWatch_->setEnabled(true);
}

void TfrmMain::SendLineToMessenger(const NowPlayingLine& line) {
    if (!line.shown) {
        SetMSNPSM(u"", u"", u"", true);
        return;
    }
    // The album is looked up for a format that shows it; otherwise it stays out of the message.
    SetMSNPSM(line.artists, formatNamesAlbum(nowPlayingFormat_) ? line.album : u"", line.title,
              false);
}

void TfrmMain::ClearMessengerAtEnd() {
    if (lineSetByProgram_)
        SetMSNPSM(u"", u"", u"", true);
}

void TfrmMain::ClearLineAtEnd() {
    if (lineEnded_)
        return;
    lineEnded_ = true;
    lineCoalescer_->discard();
    lineOutputs_.end();
    // The messenger windows may be served from another thread, and the process may end as
    // soon as this returns (the session's end): the clear must be out by then.
    for (const std::u16string& line : platform_.broadcaster->finish())
        DebugLine(line);
}

void TfrmMain::FetchCover(const std::u16string& url, CoverOutput::Done done) const {
    // The worker holds what it uses itself (the picture client shares the HTTP client), and
    // what it brings reaches the cover output only through the gate, which the window closes
    // as it goes. A worker still waiting at the program's end is abandoned, as a Web API
    // request is.
    try {
        RequestWorkerScope::start([picture = IdHTTP1, url, gate = coverCalls_, done]() {
            CoverOutput::Fetched result;
            try {
                // Everything but a local file goes through the picture client, which takes
                // https: only, with its limits of time and size.
                result.bytes = url.rfind(u"file:", 0) == 0
                                   ? readPictureFile(url, PictureClient::kSizeLimit)
                                   : picture.get(url);
            } catch (const std::exception& e) {
                result.failure = e.what();
            }
            gate->post([done, result = std::move(result)] { done(result); });
        });
    } catch (const std::exception& e) {
        done({{}, std::string("no thread to fetch it: ") + e.what()});
    }
}

} // namespace tb
