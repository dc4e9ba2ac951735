#include "spotify/local_player/local_player.h"

#include "spotify/local_player/media_session_player_win32.h"
#include "spotify/local_player/session_or_title_player_win32.h"
#include "spotify/local_player/window_title_player_win32.h"

namespace tb {

// The media session tells the album and whether a track is paused; the window title is what is
// left where the system has no session manager, or where the player makes no session.
std::unique_ptr<LocalPlayer> makePlatformLocalPlayer(UiThread& ui, const std::u16string& player) {
    // No name: the Spotify program.
    const std::u16string image = player.empty() ? u"Spotify.exe" : player;
    if (mediaSessionManagerAvailable())
        return makeSessionOrTitlePlayer(makeMediaSessionPlayer(ui, image),
                                        makeWindowTitlePlayer(ui, image));
    return makeWindowTitlePlayer(ui, image);
}

} // namespace tb
