#include "spotify/client_registration.h"

#include <sys/stat.h>

#include <cstdlib>

namespace tb {

std::string clientRegistrationPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    const std::string base =
        config && *config ? config : std::string(home ? home : "") + "/.config";
    return base + "/tunebeacon/client.ini";
}

bool onlyOwnerCanRead(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

} // namespace tb
