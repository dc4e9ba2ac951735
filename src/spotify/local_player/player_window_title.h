// What the Spotify program's main window title tells: "Artist - Title" while it plays, only the
// program's own name ("Spotify", "Spotify Premium") while it is paused or idle.
#pragma once

#include "spotify/local_player/local_player.h"

#include <string_view>

namespace tb {

// The state of a present player whose window shows `title`. The text before the first " - " is
// the artists as one text (several come as "A, B", and a comma may belong to a name, so it is
// not split); the rest is the track's title. No " - ": paused or idle, and nothing is known of
// the track.
LocalPlayerState stateFromPlayerWindowTitle(std::u16string_view title);

} // namespace tb
