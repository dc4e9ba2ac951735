// The platform's secret store against the real thing: the Secret Service of a private
// gnome-keyring on Linux, Wine's Credential Manager in the Windows build's tests.
#include "spotify/secret_store_test_support.h"
#include "spotify/sign_in/secret_store.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tb {
namespace {

using test::refreshTokenLike;

// Client IDs as Spotify gives them: 32 hexadecimal digits.
const std::string clientA = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
// Differs from clientA in its first character, so neither ID can be found by looking for the start
// of the other.
const std::string clientB = "a0b1c2d3e4f5061728394a5b6c7d8e9f";

// Makes a new store object for each test and erases both IDs before and after it, so that a token
// left by an interrupted run cannot decide a result.
class PlatformSecretStore : public testing::Test {
protected:
    void SetUp() override {
        const std::string why = test::whyTheStoreIsNotThrowAway();
        if (!why.empty())
            GTEST_SKIP() << why;
        store = makePlatformSecretStore();
        store->eraseRefreshToken(clientA);
        store->eraseRefreshToken(clientB);
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after SetUp has skipped the test, and then no store was
        // made.
        if (store) {
            store->eraseRefreshToken(clientA);
            store->eraseRefreshToken(clientB);
        }
    }
    std::unique_ptr<SecretStore> store;
};

// Nothing stored is told by nullopt, not by an empty token, and an empty Client ID is looked up
// without an error.
TEST_F(PlatformSecretStore, NothingStoredLoadsAsNone) {
    EXPECT_EQ(store->loadRefreshToken(clientA), std::nullopt);
    EXPECT_EQ(store->loadRefreshToken(""), std::nullopt);
}

TEST_F(PlatformSecretStore, WhatIsSavedLoadsBackByteForByte) {
    const struct {
        const char* what;
        std::string token;
    } cases[] = {
        {"a refresh token as Spotify issues them", refreshTokenLike('a')},
        {"one character", "x"},
        {"far longer than any Spotify issues", refreshTokenLike('b', 2000)},
        {"every printable ASCII character",
         [] {
             std::string all;
             // Runs from 0x20 to 0x7E, 95 characters, among them the quotes, the backslash and the
             // percent sign that escaping on the way could change.
             for (char c = ' '; c <= '~'; ++c)
                 all += c;
             return all;
         }()},
    };
    // All rows save under one ID without erasing between them, so the one-character token after
    // 131 characters, and the 95 after 2000, also show that no tail of a longer token stays
    // behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store->saveRefreshToken(clientA, c.token);
        EXPECT_EQ(store->loadRefreshToken(clientA), c.token);
        // A second store object, as the next run of the program makes, finds it too.
        EXPECT_EQ(makePlatformSecretStore()->loadRefreshToken(clientA), c.token);
    }
}

TEST_F(PlatformSecretStore, SavingAgainReplacesTheEarlierToken) {
    // The seeds give different tokens: 'a' starts at index 97 * 7 % 64 = 39 of the alphabet and
    // 'c' at 53.
    store->saveRefreshToken(clientA, refreshTokenLike('a'));
    store->saveRefreshToken(clientA, refreshTokenLike('c'));
    EXPECT_EQ(store->loadRefreshToken(clientA), refreshTokenLike('c'));
    // Replaced, not added beside it: one erase leaves nothing.
    store->eraseRefreshToken(clientA);
    EXPECT_EQ(store->loadRefreshToken(clientA), std::nullopt);
}

TEST_F(PlatformSecretStore, EachClientIdKeepsItsOwnToken) {
    store->saveRefreshToken(clientA, refreshTokenLike('a'));
    store->saveRefreshToken(clientB, refreshTokenLike('b'));
    EXPECT_EQ(store->loadRefreshToken(clientA), refreshTokenLike('a'));
    EXPECT_EQ(store->loadRefreshToken(clientB), refreshTokenLike('b'));
    // An ID that only starts like a stored one is another ID.
    EXPECT_EQ(store->loadRefreshToken(clientA.substr(0, 16)), std::nullopt);

    store->eraseRefreshToken(clientA);
    EXPECT_EQ(store->loadRefreshToken(clientA), std::nullopt);
    EXPECT_EQ(store->loadRefreshToken(clientB), refreshTokenLike('b'));
}

TEST_F(PlatformSecretStore, ErasingWhatIsNotThereIsNoError) {
    EXPECT_NO_THROW(store->eraseRefreshToken(clientA));
    store->saveRefreshToken(clientA, refreshTokenLike('a'));
    store->eraseRefreshToken(clientA);
    EXPECT_NO_THROW(store->eraseRefreshToken(clientA));
    EXPECT_EQ(store->loadRefreshToken(clientA), std::nullopt);
}

TEST_F(PlatformSecretStore, CallsFromSeveralThreadsAtOnceEachGetTheirAnswer) {
    // The program loads on a worker while a sign-in on another thread may save.
    const std::pair<std::string, std::string> kept[] = {{clientA, refreshTokenLike('a')},
                                                        {clientB, refreshTokenLike('b')}};
    // One slot for each thread, made before the threads start and never resized, so they write
    // without a lock.
    std::vector<std::string> faults(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Threads 0 and 2 use clientA, 1 and 3 use clientB; 0 and 1 save while 2 and 3 load. A
            // reader may come before the first save, so finding nothing is no fault, but a
            // different token is.
            const auto& [id, token] = kept[t % 2];
            const bool writer = t < 2;
            try {
                for (int round = 0; round < 5; ++round) {
                    if (writer)
                        store->saveRefreshToken(id, token);
                    else if (const auto loaded = store->loadRefreshToken(id); loaded != token)
                        faults[t] = loaded ? "another client's token" : "";
                }
            } catch (const SecretStoreUnavailable& e) {
                // Kept as text for the main thread, since an exception that leaves a thread's
                // function ends the whole program.
                faults[t] = e.what();
            }
        });
    // The joins come before faults is read: they make the threads' writes visible here.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(faults, std::vector<std::string>(4));
    EXPECT_EQ(store->loadRefreshToken(clientA), refreshTokenLike('a'));
    EXPECT_EQ(store->loadRefreshToken(clientB), refreshTokenLike('b'));
}

} // namespace
} // namespace tb
