// Reading a file named by someone else (a player's picture address): only a regular file, only
// up to a limit, and never waiting for a writer that may not come, as a FIFO's reader would.
#pragma once

#include <cstddef>
#include <string>

namespace tb {

// The bytes of the regular file at path (UTF-8), which may have at most `limit` of them.
// Anything else (a folder, a FIFO, a device) is refused without reading from it. Throws
// std::system_error when the file cannot be opened or read, std::runtime_error when it is no
// regular file or is over the limit.
std::string readRegularFile(const std::string& path, std::size_t limit);

} // namespace tb
