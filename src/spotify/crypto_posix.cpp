/*
 * Draws random bytes and computes SHA-256 digests through OpenSSL, throwing on failure instead of
 * returning a partial result.
 */
#include "spotify/crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace tb {

std::string secureRandomBytes(std::size_t count) {
    std::string out(count, '\0');
    // RAND_bytes reports failure as 0 or -1, so only 1 counts as success; count must fit an int.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1)
        throw std::runtime_error("no secure random source");
    return out;
}

std::array<std::uint8_t, 32> sha256(std::string_view data) {
    std::array<std::uint8_t, 32> digest{};
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    return digest;
}

} // namespace tb
