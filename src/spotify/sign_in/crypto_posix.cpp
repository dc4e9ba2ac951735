// The kernel's random source and GLib's SHA-256: GLib is in the process anyway, and OpenSSL,
// which is not until the first HTTPS request, would cost a start some megabytes for 32 bytes.
#include "spotify/sign_in/crypto.h"

#include <glib.h>
#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace tb {

std::string secureRandomBytes(std::size_t count) {
    std::string out(count, '\0');
    std::size_t done = 0;
    while (done < count) {
        // A read may end early on a signal; the random source of a booted system never runs dry.
        const ssize_t n = ::getrandom(out.data() + done, count - done, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error("no secure random source: " +
                                     std::generic_category().message(n < 0 ? errno : EIO));
        done += static_cast<std::size_t>(n);
    }
    return out;
}

std::array<std::uint8_t, 32> sha256(std::string_view data) {
    std::array<std::uint8_t, 32> digest{};
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    if (checksum == nullptr)
        throw std::runtime_error("SHA-256 failed");
    // GChecksum takes its input as a signed length; a longer text goes in pieces.
    constexpr std::size_t kPiece = 1u << 30;
    for (std::size_t at = 0; at < data.size(); at += kPiece) {
        const std::size_t size = std::min(kPiece, data.size() - at);
        g_checksum_update(checksum, reinterpret_cast<const guchar*>(data.data() + at),
                          static_cast<gssize>(size));
    }
    gsize length = digest.size();
    g_checksum_get_digest(checksum, digest.data(), &length);
    g_checksum_free(checksum);
    if (length != digest.size())
        throw std::runtime_error("SHA-256 failed");
    return digest;
}

} // namespace tb
