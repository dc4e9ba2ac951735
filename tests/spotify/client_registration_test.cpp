/*
 * Runs loadClientRegistration against a real client.ini in a temporary directory and against
 * environment variables. The fixture prepares both before each test, and a test then writes the
 * file with a chosen mode, since the mode decides whether a secret is accepted.
 */
#include "spotify/sign_in/client_registration.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tb {
namespace {

class ClientRegistrationFile : public ::testing::Test {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/tb-client-XXXXXX";
        dir = mkdtemp(pattern);
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        // The environment lasts for the whole process, so values left by an earlier test or the
        // user's shell would override the file.
        unsetenv("TUNEBEACON_CLIENT_ID");
        unsetenv("TUNEBEACON_CLIENT_SECRET");
        std::filesystem::create_directories(dir / "tunebeacon");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    void write(const std::string& text, mode_t mode) {
        const auto path = dir / "tunebeacon" / "client.ini";
        // The temporary stream closes at the end of this statement, so the text is written before
        // the mode changes.
        std::ofstream(path) << text;
        chmod(path.c_str(), mode);
    }
};

TEST_F(ClientRegistrationFile, APrivateFileGivesIdAndSecret) {
    write("client_id = abc\nclient_secret=s3cret\n", 0600);
    const auto r = loadClientRegistration();
    EXPECT_EQ(r.clientId, u"abc");
    EXPECT_EQ(r.clientSecret, u"s3cret");
    EXPECT_TRUE(r.problem.empty());
}

TEST_F(ClientRegistrationFile, ASecretOthersCanReadIsRefusedWithAReason) {
    write("client_id=abc\nclient_secret=s3cret\n", 0644);
    const auto r = loadClientRegistration();
    EXPECT_EQ(r.clientId, u"abc");
    EXPECT_TRUE(r.clientSecret.empty());
    EXPECT_NE(r.problem.find(u"chmod 600"), std::u16string::npos);
    EXPECT_EQ(r.problem.find(u"s3cret"), std::u16string::npos) << "never shows the secret";
}

TEST_F(ClientRegistrationFile, TheEnvironmentComesFirstAndAnIdAloneIsFine) {
    // Mode 0644 raises no problem here because the file holds no secret.
    write("client_id=fromfile\n", 0644);
    EXPECT_EQ(loadClientRegistration().clientId, u"fromfile");
    setenv("TUNEBEACON_CLIENT_ID", "fromenv", 1);
    const auto r = loadClientRegistration();
    EXPECT_EQ(r.clientId, u"fromenv");
    EXPECT_TRUE(r.problem.empty());
}

} // namespace
} // namespace tb
