// The two cryptographic pieces of the sign-in against known answers (FIPS 180-2's examples)
// and the random source's lengths.
#include "spotify/sign_in/crypto.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

namespace tb {
namespace {

// Each byte gives two lower-case digits, padded with a zero, so 0x0a becomes "0a" and a digest is
// 64 characters long.
std::string hex(const std::array<std::uint8_t, 32>& digest) {
    std::string out;
    for (std::uint8_t byte : digest) {
        // Two digits and the null that snprintf writes after them.
        char two[3];
        std::snprintf(two, sizeof two, "%02x", byte);
        out += two;
    }
    return out;
}

TEST(Sha256, GivesTheKnownDigests) {
    const struct {
        // A std::string carries its own length, so the input with the null byte is hashed whole.
        // The 56-byte input matters too: with its padding it no longer fits one 64-byte block.
        std::string input;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {std::string("\0\xff", 2),
         "06eb7d6a69ee19e5fbdf749018d3d2abfa04bcbd1365db312eb86dc7169389b8"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hex(sha256(c.input)), c.digest) << c.input.size() << " bytes";
}

TEST(SecureRandomBytes, GivesAsManyAsAskedAndNeverTheSameTwice) {
    EXPECT_EQ(secureRandomBytes(0), "");
    EXPECT_EQ(secureRandomBytes(1).size(), 1u);
    EXPECT_EQ(secureRandomBytes(100000).size(), 100000u);
    // Two equal draws of 32 bytes among 100 are too unlikely to happen by chance, so a set smaller
    // than 100 means that the source repeats itself.
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i)
        seen.insert(secureRandomBytes(32));
    EXPECT_EQ(seen.size(), 100u);
}

} // namespace
} // namespace tb
