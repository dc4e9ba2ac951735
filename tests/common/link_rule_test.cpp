#include "common/link_rule.h"

#include <gtest/gtest.h>

namespace tb {
namespace {

TEST(LinkRule, InASharedStickyFolderOnlyTheUsersOwnLinksAndTheFolderOwnersAreFollowed) {
    constexpr unsigned me = 1000, other = 1001, root = 0;
    const struct {
        const char* where;
        LinkPlace link;
        bool followed;
    } cases[] = {
        {"/tmp, another user's link", {other, root, 01777}, false},
        {"/tmp, the user's own link", {me, root, 01777}, true},
        {"/tmp, root's link", {root, root, 01777}, true},
        {"a shared folder of another user's, that user's link", {other, other, 01777}, true},
        {"a shared folder of the user's, another user's link", {other, me, 01777}, false},
        // Sticky but not open to everyone, or open to everyone but not sticky: the kernel's
        // rule does not hold there, and neither does ours.
        {"sticky, group-writable only", {other, root, 01770}, true},
        {"world-writable, not sticky", {other, root, 0777}, true},
        {"the user's own folder", {other, me, 0700}, true},
        // Set-group-ID and the like do not change what the folder is.
        {"/tmp with set-group-ID", {other, root, 03777}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mayFollowLink(me, c.link), c.followed) << c.where;
    // Root is held to the same rule: its own protection is the one that matters most.
    EXPECT_FALSE(mayFollowLink(root, {other, me, 01777}));
}

} // namespace
} // namespace tb
