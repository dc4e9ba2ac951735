#include "spotify/sign_in/client_registration.h"

#include "common/atomic_replace.h"

#include <sys/stat.h>

#include <system_error>

namespace tb {

bool onlyOwnerCanRead(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

void writeOwnerOnlyFile(const std::string& path, const std::string& contents) {
    // The replace keeps the old file's permission bits; a file that others could read before is
    // made private as it is written.
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && (info.st_mode & (S_IRWXG | S_IRWXO)) != 0 &&
        chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot make it private");
    replaceFileAtomically(path, contents);
    if (chmod(linkTarget(path).c_str(), S_IRUSR | S_IWUSR) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot make it private");
}

} // namespace tb
