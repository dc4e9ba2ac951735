// Where the program finds the Spotify services and its registration with them.
#pragma once

#include "spotify/transport/http_client.h"

#include <string>

namespace tb {

struct SpotifyConfiguration {
    std::string webApiBase = "https://api.spotify.com";
    std::string accountsBase = "https://accounts.spotify.com";
    std::u16string clientId;
    std::u16string clientSecret;
    std::u16string registrationProblem; // why a configured secret was not used
    std::u16string caFileProblem;       // why TUNEBEACON_CA_FILE cannot be used
    int redirectPort = 9090;
    // Fixed for users; the tests' stalled servers shorten them.
    RequestTimeouts timeouts;
};

// The defaults, with TUNEBEACON_API_URL and TUNEBEACON_ACCOUNTS_URL replacing the two bases
// (for substitute servers), and the client registration and redirect port.
SpotifyConfiguration spotifyConfigurationFromEnvironment();

} // namespace tb
