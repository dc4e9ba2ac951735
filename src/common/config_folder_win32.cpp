/*
 * Builds each path from the one before: the user's APPDATA folder, the program's folder in it,
 * then a named file in that.
 */
#include "common/config_folder.h"

#include <cstdlib>

namespace tb {

std::string userConfigFolder() {
    const char* appData = std::getenv("APPDATA");
    // An unset variable gives a null pointer, which std::string cannot be built from, so it
    // becomes an empty text.
    return appData ? appData : "";
}

std::string programConfigFolder() {
    return userConfigFolder() + "\\Tunebeacon";
}

std::string programConfigFile(std::string_view name) {
    return programConfigFolder() + "\\" + std::string(name);
}

} // namespace tb
