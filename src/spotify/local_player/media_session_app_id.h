// Which media session belongs to the player: the system names each session by the application
// that opened it, and a desktop program and its store edition are named differently.
#pragma once

#include <string_view>

namespace tb {

// Whether the session's application id names the program whose executable is `imageName`:
// the image name itself ("Spotify.exe"), a path ending in it, or a packaged application's id
// whose part after "!" is the image name without ".exe" ("SpotifyAB.SpotifyMusic_...!Spotify").
// Letter case does not count.
bool mediaSessionAppIdNames(std::u16string_view appId, std::u16string_view imageName);

} // namespace tb
