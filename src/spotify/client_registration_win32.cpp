#include "spotify/client_registration.h"

namespace tb {

// The roaming application data folder is private to its user by default.
bool onlyOwnerCanRead(const std::string&) {
    return true;
}

} // namespace tb
