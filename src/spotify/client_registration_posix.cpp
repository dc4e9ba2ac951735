/*
 * Tests a file's mode bits: 0600 passes, 0640 or a failed stat does not.
 */
#include "spotify/client_registration.h"

#include <sys/stat.h>

namespace tb {

bool onlyOwnerCanRead(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

} // namespace tb
