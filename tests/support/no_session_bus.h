// No session bus for one test, in each of the ways a process can be without one. GDBus falls
// back to dbus-launch when nothing names a bus and there is a display, so there is a display,
// and first on PATH a dbus-launch that only notes that it ran; the runtime folder is the
// test's own, with no bus in it. The environment is given back, and the folder removed, at
// the end.
#pragma once

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace tb {

class NoSessionBus {
public:
    // What DBUS_SESSION_BUS_ADDRESS says in each way of having no bus.
    struct Setting {
        const char* name;
        const char* address; // null: not set
    };
    static constexpr Setting nothingNamed{"nothing names a bus", nullptr};
    static constexpr Setting namedBusGone{"the bus named is gone",
                                          "unix:path=/nonexistent/tunebeacon-test-bus"};
    static constexpr Setting onlyAutolaunch{"only autolaunch is named", "autolaunch:"};
    static constexpr Setting settings[] = {nothingNamed, namedBusGone, onlyAutolaunch};

    NoSessionBus() {
        namespace fs = std::filesystem;
        for (auto& [name, value] : saved_) {
            if (const char* v = std::getenv(name))
                value = v;
        }
        std::string pattern = (fs::temp_directory_path() / "tb-no-bus-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a folder for the test");
        work_ = pattern;
        fs::create_directories(work_ / "bin");
        fs::create_directories(work_ / "run");
        std::ofstream(work_ / "bin" / "dbus-launch")
            << "#!/bin/sh\ntouch '" << ranMark().string() << "'\nexit 1\n";
        fs::permissions(work_ / "bin" / "dbus-launch", fs::perms::owner_all);
        ::setenv("PATH", ((work_ / "bin").string() + ":" + saved_[0].second.value_or("")).c_str(),
                 1);
        ::setenv("XDG_RUNTIME_DIR", (work_ / "run").c_str(), 1);
        ::setenv("DISPLAY", ":0", 1);
    }
    ~NoSessionBus() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name, value->c_str(), 1);
            else
                ::unsetenv(name);
        }
        std::error_code ignored;
        std::filesystem::remove_all(work_, ignored);
    }
    NoSessionBus(const NoSessionBus&) = delete;
    NoSessionBus& operator=(const NoSessionBus&) = delete;

    void use(const Setting& setting) {
        if (setting.address)
            ::setenv("DBUS_SESSION_BUS_ADDRESS", setting.address, 1);
        else
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    bool dbusLaunchRan() const { return std::filesystem::exists(ranMark()); }

private:
    std::filesystem::path ranMark() const { return work_ / "dbus-launch-ran"; }

    // PATH first: the fake dbus-launch goes before what was there.
    std::array<std::pair<const char*, std::optional<std::string>>, 4> saved_{{
        {"PATH", std::nullopt},
        {"XDG_RUNTIME_DIR", std::nullopt},
        {"DISPLAY", std::nullopt},
        {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
    }};
    std::filesystem::path work_;
};

} // namespace tb
