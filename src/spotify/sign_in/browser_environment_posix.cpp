#include "spotify/sign_in/browser_environment.h"

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

namespace tb {

namespace {

struct OwnSwitches {
    std::mutex mutex;
    // Each name with its value before the program first set it; none when it was unset.
    std::vector<std::pair<std::string, std::optional<std::string>>> before;
};

OwnSwitches& ownSwitches() {
    static OwnSwitches switches;
    return switches;
}

bool onlyForTheProgram(std::string_view name) {
    // A browser whose Chromium sandbox is off would open every page, not only ours, without it.
    return name.substr(0, 11) == "TUNEBEACON_" || name == "QTWEBENGINE_DISABLE_SANDBOX";
}

} // namespace

void setOwnSwitch(const char* name, const char* value) {
    auto& switches = ownSwitches();
    std::lock_guard lock(switches.mutex);
    bool known = false;
    for (const auto& [known_name, _] : switches.before)
        known = known || known_name == name;
    if (!known) {
        const char* old = std::getenv(name);
        switches.before.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    ::setenv(name, value, 1);
}

std::vector<std::string> browserEnvironment(const char* const* environment) {
    auto& switches = ownSwitches();
    std::lock_guard lock(switches.mutex);
    std::vector<std::string> out;
    for (; environment && *environment; ++environment) {
        const std::string_view entry(*environment);
        const std::string_view name = entry.substr(0, entry.find('='));
        bool own = onlyForTheProgram(name);
        for (const auto& [switchName, _] : switches.before)
            own = own || switchName == name;
        if (!own)
            out.emplace_back(entry);
    }
    for (const auto& [name, value] : switches.before) {
        if (value && !onlyForTheProgram(name))
            out.push_back(name + "=" + *value);
    }
    return out;
}

} // namespace tb
