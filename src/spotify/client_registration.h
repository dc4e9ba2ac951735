// The program's registration with the Spotify accounts service: its client identifier and,
// for a confidential client, its secret.
#pragma once

#include <string>

namespace tb {

struct ClientRegistration {
    std::u16string clientId;
    std::u16string clientSecret; // empty: a public client that signs in with PKCE alone
    // Set when the registration could not be used as found; for the error report.
    std::u16string problem;
};

// TUNEBEACON_CLIENT_ID and TUNEBEACON_CLIENT_SECRET, else the file "client.ini" in the
// per-user settings folder, with lines "client_id=..." and "client_secret=...". A secret in
// a file that other users may read is refused (and the problem says so).
ClientRegistration loadClientRegistration();

// Where that file lives.
std::string clientRegistrationPath();

// False when users other than the file's owner may read it (or it cannot be checked).
bool onlyOwnerCanRead(const std::string& path);

// The redirect URI to register, from TUNEBEACON_REDIRECT_PORT or 9090.
int redirectPort();

} // namespace tb
