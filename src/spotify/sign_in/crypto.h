// The two cryptographic pieces sign-in needs: unpredictable random bytes (state, PKCE
// verifier) and SHA-256 (PKCE challenge).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tb {

// Throws std::runtime_error when the system has no source of randomness to give.
std::string secureRandomBytes(std::size_t count);

std::array<std::uint8_t, 32> sha256(std::string_view data);

} // namespace tb
