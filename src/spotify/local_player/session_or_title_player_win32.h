// The Spotify program makes a media session only while its setting to show a desktop overlay
// for the media keys is on; with it off, its main window's title is all the system tells of it.
#pragma once

#include "spotify/local_player/local_player.h"

#include <memory>

namespace tb {

// Follows the player through both: the session's states while it has one for the player (they
// tell the album and a pause), the window title's otherwise. Nothing is reported until each has
// told its first state, unless the session already has the player, so a player followed through
// its session is not first seen through its title. No listener call runs after stop().
std::unique_ptr<LocalPlayer> makeSessionOrTitlePlayer(std::unique_ptr<LocalPlayer> session,
                                                      std::unique_ptr<LocalPlayer> title);

} // namespace tb
