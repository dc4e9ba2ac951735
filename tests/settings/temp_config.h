// A private XDG_CONFIG_HOME (and HOME) for one test, removed afterwards, so no test reaches the
// user's real settings.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace tb {

class TempConfig {
public:
    TempConfig() {
        // mkdtemp fills in the six X characters in place, so the pattern has to be a writable
        // string.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tb-settings-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        // The old values are saved before setenv replaces them. Neither config nor home is created
        // here, so a test can also start without them.
        saved("XDG_CONFIG_HOME", savedXdg_);
        saved("HOME", savedHome_);
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        ::setenv("HOME", (root_ / "home").c_str(), 1);
    }
    ~TempConfig() {
        restore("XDG_CONFIG_HOME", savedXdg_);
        restore("HOME", savedHome_);
        // Owner access to the root comes first, because remove_all cannot list or empty a folder
        // without it. The error_code overloads keep a failed cleanup from throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(root_, ignored);
    }
    // A copy would remove the folder and restore the environment a second time.
    TempConfig(const TempConfig&) = delete;
    TempConfig& operator=(const TempConfig&) = delete;

    std::filesystem::path configHome() const { return root_ / "config"; }
    std::filesystem::path settingsFile() const {
        return configHome() / "tunebeacon" / "settings.reg";
    }
    std::filesystem::path autostartFile() const {
        return configHome() / "autostart" / "tunebeacon.desktop";
    }

    // A file that cannot be opened reads as an empty string, just like an empty file.
    static std::string read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void write(const std::filesystem::path& path, const std::string& bytes) {
        std::filesystem::create_directories(path.parent_path());
        // The stream is a temporary, closed at the end of the statement, so the next reader sees
        // all the bytes.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Files left in the settings folder besides settings.reg (a temporary one would show here).
    std::size_t strayFiles() const {
        // The iterator throws if the settings folder does not exist, so something must have made
        // it before this is called.
        std::size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(settingsFile().parent_path()))
            n += e.path().filename() != "settings.reg";
        return n;
    }

private:
    // An unset variable leaves the optional empty, and restore then unsets it again; one set to an
    // empty string comes back empty.
    static void saved(const char* name, std::optional<std::string>& into) {
        if (const char* v = std::getenv(name))
            into = v;
    }
    static void restore(const char* name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }

    std::filesystem::path root_;
    std::optional<std::string> savedXdg_, savedHome_;
};

} // namespace tb
