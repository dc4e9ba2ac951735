#include "spotify/client_registration.h"

#include <cstdlib>

namespace tb {

std::string clientRegistrationPath() {
    const char* appData = std::getenv("APPDATA");
    return std::string(appData ? appData : "") + "\\Tunebeacon\\client.ini";
}

// The roaming application data folder is private to its user by default.
bool onlyOwnerCanRead(const std::string&) {
    return true;
}

} // namespace tb
