// The program's registration with the Spotify accounts service: its client identifier and,
// for a confidential client, its secret.
#pragma once

#include <string>
#include <string_view>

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

// Spotify issues Client IDs as 32 hexadecimal digits. Blanks around the text do not count; the
// result is the identifier in lowercase, or empty when the text cannot be one.
std::u16string clientIdFrom(std::u16string_view text);

// Puts the Client ID into that file, in place of the line client_id=... or before the other
// lines, which stay. The file is readable by its owner only. Throws AppError with the cause.
void storeClientId(const std::u16string& clientId);

// Writes a file that only its owner may read, all at once. Throws std::exception.
void writeOwnerOnlyFile(const std::string& path, const std::string& contents);

// Where that file lives.
std::string clientRegistrationPath();

// False when users other than the file's owner may read it (or it cannot be checked).
bool onlyOwnerCanRead(const std::string& path);

// The redirect URI to register, from TUNEBEACON_REDIRECT_PORT or 9090.
int redirectPort();

} // namespace tb
