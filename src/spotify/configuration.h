// Where the program finds the Spotify services and its registration with them.
#pragma once

#include <string>

namespace tb {

struct SpotifyConfiguration {
    std::string webApiBase = "https://api.spotify.com";
    std::string accountsBase = "https://accounts.spotify.com";
};

// The defaults, with TUNEBEACON_API_URL and TUNEBEACON_ACCOUNTS_URL replacing the two bases
// (for substitute servers).
SpotifyConfiguration spotifyConfigurationFromEnvironment();

} // namespace tb
