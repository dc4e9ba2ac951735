// Follows the player through the system's media session (Windows.Media.Control, Windows 10
// 1809 and later), reached through the Windows Runtime loaded at run time, so the program
// still starts where there is none.
#pragma once

#include "spotify/local_player/local_player.h"

#include <memory>
#include <string>

namespace tb {

// Whether this system has the media session manager: its activation factory can be had.
// Asked once; the answer is kept.
bool mediaSessionManagerAvailable();

// `imageName` is the program's executable ("Spotify.exe"); see mediaSessionAppIdNames.
std::unique_ptr<LocalPlayer> makeMediaSessionPlayer(UiThread& ui, const std::u16string& imageName);

} // namespace tb
