// The Credential Manager store: where the credential is, as the README tells the user, and
// that the cases shared with Linux run against Wine's Credential Manager only.
#include "spotify/secret_store_test_support.h"
#include "spotify/sign_in/secret_store.h"
#include "support/under_wine.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <wincred.h>

#include <string>

namespace tb {

namespace test {

std::string whyTheStoreIsNotThrowAway() {
    if (underWine())
        return "";
    return "runs under Wine only, whose prefix is the build's own: on Windows it would write to "
           "the user's Credential Manager";
}

} // namespace test

namespace {

TEST(CredentialManagerStore, KeepsAGenericCredentialNamedAfterTheClientId) {
    const std::string why = test::whyTheStoreIsNotThrowAway();
    if (!why.empty())
        GTEST_SKIP() << why;
    const std::string clientId = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
    const std::string token = test::refreshTokenLike('w');
    const auto store = makePlatformSecretStore();
    store->saveRefreshToken(clientId, token);

    CREDENTIALW* credential = nullptr;
    ASSERT_TRUE(CredReadW(L"Tunebeacon/Spotify/0f1e2d3c4b5a69788796a5b4c3d2e1f0", CRED_TYPE_GENERIC,
                          0, &credential))
        << GetLastError();
    EXPECT_EQ(credential->Persist, static_cast<DWORD>(CRED_PERSIST_LOCAL_MACHINE));
    EXPECT_STREQ(credential->UserName, L"Spotify");
    // The token's own bytes, not UTF-16 or anything else made of them.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(credential->CredentialBlob),
                          credential->CredentialBlobSize),
              token);
    CredFree(credential);

    store->eraseRefreshToken(clientId);
    EXPECT_FALSE(CredReadW(L"Tunebeacon/Spotify/0f1e2d3c4b5a69788796a5b4c3d2e1f0",
                           CRED_TYPE_GENERIC, 0, &credential));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
}

} // namespace
} // namespace tb
