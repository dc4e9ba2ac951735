// Which starts prepare the window's browser engine: those that may show Spotify's sign-in
// page, and no other, since the preparation costs a start half a second and 58 MB.
#include "settings/registry.h"
#include "settings/registry_memory.h"
#include "spotify/sign_in/sign_in_browser_choice.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace tb {
namespace {

// Each row writes its settings into an in-memory registry, asks the function, and compares the
// answer with the row's last field.
TEST(SignInBrowserChoice, OnlyAStartThatMayShowTheSignInPageInTheWindowPreparesIt) {
    const std::u16string id = u"0123456789abcdef0123456789abcdef";
    struct Case {
        const char* what;
        // An empty optional leaves the value unwritten, which is not the same as 0: the last two
        // rows store a real zero for the source.
        std::optional<std::int32_t> externalAuth, source, kept;
        std::u16string clientId;
        bool storeOff;
        bool mayShow;
    };
    const Case cases[] = {
        {"a first start: no settings at all", {}, {}, {}, u"", false, true},
        {"the first start's own value (1000)", 1000, {}, {}, u"", false, true},
        {"no Client ID: one may be pasted", 1000, 2, {}, u"", false, true},
        {"a Client ID and nothing kept", 1000, 2, {}, id, false, true},
        {"the system browser chosen", 1, 2, {}, id, false, false},
        {"the player here only", 1000, 1, {}, id, false, false},
        {"a kept sign-in renews without a page", 1000, 2, 1, id, false, false},
        {"kept, but for no Client ID now", 1000, 0, 1, u"", false, true},
        {"kept, but the store is off", 1000, 0, 1, id, true, true},
    };
    for (const auto& c : cases) {
        // A new hive for each row, so that no value written for one row is still there for the
        // next.
        auto hive = std::make_shared<Hive>();
        MemoryRegistry settings(hive);
        // With nothing to write the key is not opened here at all, so the first row asks about a
        // registry this test has left untouched.
        if (c.externalAuth || c.source || c.kept) {
            settings.OpenKey(kSettingsKey, true);
            if (c.externalAuth)
                settings.WriteInteger(u"ExternalAuth", *c.externalAuth);
            if (c.source)
                settings.WriteInteger(u"Source", *c.source);
            if (c.kept)
                settings.WriteInteger(kSignInKept, *c.kept);
            settings.CloseKey();
        }
        EXPECT_EQ(signInPageMayShowInWindow(settings, c.clientId, c.storeOff), c.mayShow) << c.what;
    }
    // A value of another type is no choice.
    auto hive = std::make_shared<Hive>();
    MemoryRegistry settings(hive);
    settings.OpenKey(kSettingsKey, true);
    // The integer 1 made the answer false in the row for the system browser. The same digit stored
    // as text must count as not set, so the answer is true.
    settings.WriteString(u"ExternalAuth", u"1");
    settings.CloseKey();
    EXPECT_TRUE(signInPageMayShowInWindow(settings, id, false));
}

} // namespace
} // namespace tb
