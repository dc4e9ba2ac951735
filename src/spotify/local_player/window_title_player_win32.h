// Follows the player through the title of its program's main window: the way left where the
// system has no media session (before Windows 10 1809, and under Wine) or the player makes none.
// Its states carry titleOnly.
#pragma once

#include "spotify/local_player/local_player.h"

#include <memory>
#include <string>

namespace tb {

// `imageName` is the file name of the player's executable ("Spotify.exe"), matched without
// regard to case.
std::unique_ptr<LocalPlayer> makeWindowTitlePlayer(UiThread& ui, const std::u16string& imageName);

} // namespace tb
