// What an MPRIS player's Player interface says (org.mpris.MediaPlayer2.Player: Metadata and
// PlaybackStatus), read into the program's state. A player sends whatever it likes: keys may
// be missing or of another type, texts empty or long, arrays huge; what is kept is bounded.
#pragma once

#include "spotify/local_player/local_player.h"

#include <glib.h>

#include <cstddef>

namespace tb {

// Artists kept from one track; the Now Playing line has no room for more anyway.
constexpr std::size_t mprisMaxArtists = 64;
// UTF-16 code units kept of a title, an artist or an album (never half a surrogate pair).
// A cover address longer than this is dropped instead: a cut one points nowhere.
constexpr std::size_t mprisMaxTextLength = 1024;

// Replaces title, artists, album and artUrl with what `metadata` (a{sv}) holds; a value of
// another type than MPRIS gives it counts as missing, except a lone string for the artists
// and a plain string for the trackid. The Spotify program's episodes get their show (its
// album) as their one artist; its ads leave all four empty, as when nothing plays.
void readMprisMetadata(GVariant* metadata, LocalPlayerState& state);

// Applies the Player interface's properties in `properties` (a{sv}, as GetAll gives them and
// PropertiesChanged carries what changed); properties not given stay as they were.
void applyMprisPlayerProperties(GVariant* properties, LocalPlayerState& state);

} // namespace tb
