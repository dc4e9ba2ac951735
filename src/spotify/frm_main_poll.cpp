#include "common/utf.h"
#include "shell/frm_main.h"
#include "spotify/json_reading.h"

namespace tb {

namespace {
constexpr char kNowPlayingResource[] = "v1/me/player/currently-playing";
constexpr char16_t kPlayingMark[] = u"(\u25B6)";
constexpr char16_t kStoppedMark[] = u"(\u25A0)";
} // namespace

void TfrmMain::UpdateTimerTimer() {
    if (DeactivateRedirectListener())
        model_.setActivePage(1);
    RefreshTokenIfDue(false);
    // A slow answer makes the ticks in between start nothing; they are skipped, not queued.
    if (NowPlayingPending)
        return;
    NowPlayingPending = true;
    ExecuteAsync(
        RESTClient1, kNowPlayingResource, *platform_.ui,
        [this](RestResponse response) {
            respNowPlaying = std::move(response);
            UpdateCurrentSong();
        },
        [this] { NowPlayingPending = false; });
}

void TfrmMain::UpdateCurrentSong() {
    try {
        if (respNowPlaying.StatusCode() == 200) {
            // All reading comes first, so a body that does not fit changes nothing.
            const JsonValue root = respNowPlaying.JSONValue();
            if (!root.isObject())
                throw JsonReadError(root.absent() ? "The answer is not JSON"
                                                  : "The answer is not a JSON object");
            const std::u16string playing = root["is_playing"].text();
            const JsonValue item = root["item"];
            if (!item.isObject())
                throw JsonReadError("\"item\" is not an object");
            const std::u16string title = item["name"].text();
            std::u16string artists;
            const JsonValue list = item["artists"];
            for (std::size_t i = 0, n = list.size(); i < n; ++i)
                artists += list.at(i)["name"].text() + u",";
            const std::u16string artistsShown =
                artists.empty() ? artists : artists.substr(0, artists.size() - 1);

            DebugLine(u"=[Now Playing update]=======");
            DebugLine(u"Is Playing: " + playing + u"\r" + title + u" - " + artists);
            DebugLine(u"============================");
            model_.setCaption("GroupBox1",
                              NowPlayingText + (playing == u"true" ? kPlayingMark : kStoppedMark));
            model_.setCaption("lblSong", title);
            model_.setCaption("lblArtists", artistsShown);
            SetMSNPSM(artistsShown, u"", title, false);
        } else {
            model_.setCaption("lblSong", u"No Song");
            model_.setCaption("lblArtists", u"No Artist");
            model_.setCaption("GroupBox1", NowPlayingText + kStoppedMark);
            SetMSNPSM(u"", u"", u"", true);
            DebugLine(u"Response Code :" + fromAscii(std::to_string(respNowPlaying.StatusCode())));
            // The clear above stands for this tick; a renewed token serves the next one.
            if (respNowPlaying.StatusCode() == 401)
                RefreshTokenIfDue(true);
        }
    } catch (const std::exception& e) {
        // No stack traces are recorded, so the part after the last carriage return is empty.
        DebugLine(u"Raised Exception @ UpdateCurrentSong \r" + fromUtf8(e.what()) + u"\r");
    }
}

} // namespace tb
