// What the tests of the platform's secret store need to know of the machine they run on.
#pragma once

#include <cstddef>
#include <string>

namespace tb::test {

// Empty when the platform's store in this run is a throw-away one that the tests may fill;
// otherwise why it is not, and the test is skipped rather than write to a user's own keyring.
std::string whyTheStoreIsNotThrowAway();

// A refresh token as Spotify hands them out: base64url, about 130 characters.
inline std::string refreshTokenLike(char seed, std::size_t length = 131) {
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string token;
    for (std::size_t i = 0; i < length; ++i)
        token += alphabet[(static_cast<unsigned char>(seed) * 7 + i * 13) % alphabet.size()];
    return token;
}

} // namespace tb::test
