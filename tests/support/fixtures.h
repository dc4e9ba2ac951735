// The project's test data: Web API answers (tests/data/spotify) and other files.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace tb {

// Binary mode keeps line ends as they are on disk. An unreadable file throws with its path, while
// an empty one gives an empty string.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// TUNEBEACON_TEST_DATA, when set, wins over the folder compiled in.
inline std::string testDataPath(const std::string& name) {
    const char* root = std::getenv("TUNEBEACON_TEST_DATA");
    return std::string(root ? root : TUNEBEACON_TEST_DATA_DIR) + "/" + name;
}

inline std::string spotifyFixture(const std::string& name) {
    return readFile(testDataPath("spotify/" + name));
}

} // namespace tb
