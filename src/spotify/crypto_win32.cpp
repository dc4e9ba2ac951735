/*
 * Draws random bytes and computes SHA-256 digests through Windows CNG, turning any nonzero status
 * into an exception.
 */
#include "spotify/crypto.h"

#include <windows.h>

#include <bcrypt.h>

#include <stdexcept>

namespace tb {

std::string secureRandomBytes(std::size_t count) {
    std::string out(count, '\0');
    // The system-preferred flag requires the null algorithm handle; count must fit a ULONG.
    if (BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data()), static_cast<ULONG>(count),
                        BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
        throw std::runtime_error("no secure random source");
    return out;
}

std::array<std::uint8_t, 32> sha256(std::string_view data) {
    std::array<std::uint8_t, 32> digest{};
    // The pseudo-handle needs no opening or closing. The input parameter is not const, hence the
    // cast, but the data is only read.
    if (BCryptHash(BCRYPT_SHA256_ALG_HANDLE, nullptr, 0,
                   reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())),
                   static_cast<ULONG>(data.size()), digest.data(),
                   static_cast<ULONG>(digest.size())) != 0)
        throw std::runtime_error("SHA-256 failed");
    return digest;
}

} // namespace tb
