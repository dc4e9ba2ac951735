/*
 * Builds the configuration paths by plain joining, from the environment first and the password
 * database as the fallback; no folder is created or looked for here.
 */
#include "common/config_folder_posix.h"
#include "common/config_folder.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace tb {

std::string configFolderFor(const char* xdgConfigHome, const char* home,
                            const std::function<std::string()>& accountHome) {
    if (xdgConfigHome && xdgConfigHome[0] == '/')
        return xdgConfigHome;
    const std::string base = home && *home ? std::string(home) : accountHome();
    return base + "/.config";
}

std::string accountHomeFolder() {
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no fixed limit, and 16384 bytes serve then; doubling from there
    // stops at 1 MiB at the latest.
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A database entry larger than the suggested size asks for a larger buffer (ERANGE).
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    // found stays null when there is no entry. pw_dir points into buffer, so the string is copied
    // before buffer is destroyed.
    return found && found->pw_dir ? std::string(found->pw_dir) : std::string();
}

std::string userConfigFolder() {
    return configFolderFor(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"), accountHomeFolder);
}

std::string programConfigFolder() {
    return userConfigFolder() + "/tunebeacon";
}

std::string programConfigFile(std::string_view name) {
    return programConfigFolder() + "/" + std::string(name);
}

} // namespace tb
