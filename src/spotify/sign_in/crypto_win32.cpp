/*
 * Gets both pieces from Windows CNG: random bytes straight from the system's preferred generator,
 * and SHA-256 through a provider and a hash object opened anew for each call, so calls share no
 * state.
 */
#include "spotify/sign_in/crypto.h"

#include <windows.h>

#include <bcrypt.h>

#include <stdexcept>

namespace tb {

std::string secureRandomBytes(std::size_t count) {
    std::string out(count, '\0');
    // The null algorithm handle goes with the system-preferred flag; a status of zero is success.
    if (BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data()), static_cast<ULONG>(count),
                        BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
        throw std::runtime_error("no secure random source");
    return out;
}

std::array<std::uint8_t, 32> sha256(std::string_view data) {
    // The provider-handle shortcuts (BCRYPT_SHA256_ALG_HANDLE) need Windows 10; opening the
    // provider works on every supported system and under Wine.
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0)
        throw std::runtime_error("SHA-256 is not available");
    std::array<std::uint8_t, 32> digest{};
    BCRYPT_HASH_HANDLE hash = nullptr;
    // Each step runs only if the one before succeeded, and a failure is thrown only after the hash
    // and then the provider are released.
    bool ok = BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0;
    ok = ok && BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())),
                              static_cast<ULONG>(data.size()), 0) == 0;
    ok = ok && BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0) == 0;
    if (hash)
        BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    if (!ok)
        throw std::runtime_error("SHA-256 failed");
    return digest;
}

} // namespace tb
