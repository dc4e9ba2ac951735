// Files and folders for the language tests: fixtures from tests/data and a private
// temporary folder per test.
#pragma once

#include "common/utf.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace tb::test {

inline std::filesystem::path dataPath(const std::string& name) {
    return std::filesystem::path(testDataPath("localization")) / name;
}

inline std::string readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::u16string u16(const std::filesystem::path& path) {
    return fromUtf8(path.string());
}

// One read of a language file: the file in tests/data/localization, what is asked, and what
// comes back.
struct ProfileReadCase {
    const char* what;
    const char* file;
    std::u16string section, key, defaultValue, expected;
};

// Line ends other than CR LF, which every reader of the files must take alike.
inline const std::vector<ProfileReadCase>& lineEndReadCases() {
    static const std::vector<ProfileReadCase> cases = {
        {"CR line ends, first key", "cr_only.ini", u"frmMain", u"tabSettings", u"DEF", u"Settings"},
        {"CR line ends, later key", "cr_only.ini", u"frmMain", u"lblSong", u"DEF", u"Song"},
        {"CR line ends, second section", "cr_only.ini", u"Misc", u"k", u"DEF", u"v"},
        {"CR, then LF", "mixed_line_ends.ini", u"S", u"b", u"DEF", u"2"},
        {"CR LF after LF", "mixed_line_ends.ini", u"S", u"d", u"DEF", u"4"},
        {"LF, then CR", "mixed_line_ends.ini", u"S", u"e", u"DEF", u"5"},
        {"CR, then CR LF", "mixed_line_ends.ini", u"S", u"f", u"DEF", u"6"},
        {"a CR inside a line ends it", "mixed_line_ends.ini", u"T", u"k", u"DEF", u"a"},
        {"the rest after a CR is a line", "mixed_line_ends.ini", u"T", u"b", u"DEF", u"DEF"},
    };
    return cases;
}

class TempDir {
public:
    // A new folder of a random name: create_directory fails on one that exists, so no two
    // tests ever share one.
    TempDir() {
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            auto candidate = std::filesystem::temp_directory_path() /
                             ("tb-lang-" + std::to_string(random()) + std::to_string(random()));
            if (std::filesystem::create_directory(candidate)) {
                path_ = candidate;
                return;
            }
        }
        throw std::runtime_error("no new temporary folder");
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

} // namespace tb::test
