/*
 * Stores a client id in the user's real registration file, reads it back, stores a second one over
 * it and checks that no ".new" neighbour remains. The file is removed first and last, so the test
 * starts and ends without one.
 */
#include "spotify/sign_in/client_registration.h"

#include "common/utf.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tb {
namespace {

// Goes through UTF-16 because Windows reads a narrow path in its own code page, not as UTF-8;
// wchar_t is one UTF-16 unit there, so the copy is one to one.
std::filesystem::path pathOf(const std::string& utf8) {
    const std::u16string wide = fromUtf8(utf8);
    return std::filesystem::path(std::wstring(wide.begin(), wide.end()));
}

TEST(ClientIdFile, StoredInTheRoamingFolderAndReplacedInPlace) {
    const auto file = pathOf(clientRegistrationPath());
    std::filesystem::remove(file);
    storeClientId(u"0123456789abcdef0123456789abcdef");
    EXPECT_EQ(loadClientRegistration().clientId, u"0123456789abcdef0123456789abcdef");
    storeClientId(u"fedcba9876543210fedcba9876543210");
    EXPECT_EQ(loadClientRegistration().clientId, u"fedcba9876543210fedcba9876543210");
    std::filesystem::path temp = file;
    temp += L".new";
    EXPECT_FALSE(std::filesystem::exists(temp));
    std::filesystem::remove(file);
}

} // namespace
} // namespace tb
