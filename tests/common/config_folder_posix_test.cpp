/*
 * Runs configFolderFor over a table of environment values and checks two things for each row: the
 * folder it returns, and whether it called the account lookup handed to it. The lookup has to stay
 * uncalled whenever XDG_CONFIG_HOME or HOME already settles the answer.
 */
#include "common/config_folder_posix.h"

#include <gtest/gtest.h>

namespace tb {
namespace {

TEST(ConfigFolder, FollowsTheXdgRuleWithThePasswordDatabaseAsTheLastResort) {
    const struct {
        const char* xdgConfigHome; // null: unset
        const char* home;
        const char* expected;
    } cases[] = {
        {nullptr, "/home/someone", "/home/someone/.config"},
        {"", "/home/someone", "/home/someone/.config"},
        {"relative/cfg", "/home/someone", "/home/someone/.config"},
        {"/srv/cfg", "/home/someone", "/srv/cfg"},
        {"/srv/cfg", nullptr, "/srv/cfg"},
        {nullptr, nullptr, "/home/from-passwd/.config"},
        {"relative/cfg", "", "/home/from-passwd/.config"},
    };
    for (const auto& c : cases) {
        bool asked = false;
        const auto accountHome = [&] {
            asked = true;
            return std::string("/home/from-passwd");
        };
        const std::string label = std::string("XDG_CONFIG_HOME=") +
                                  (c.xdgConfigHome ? c.xdgConfigHome : "(unset)") +
                                  " HOME=" + (c.home ? c.home : "(unset)");
        EXPECT_EQ(configFolderFor(c.xdgConfigHome, c.home, accountHome), c.expected) << label;
        // The expected path also tells the expected flag: only the two rows answered from
        // /home/from-passwd may call the lookup.
        EXPECT_EQ(asked, std::string(c.expected).starts_with("/home/from-passwd")) << label;
    }
}

} // namespace
} // namespace tb
