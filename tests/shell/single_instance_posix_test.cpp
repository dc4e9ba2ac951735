// One copy per user and login on Linux, with the copies as objects of one process (each holds
// its own lock file description, as a process would); tests/shell/second_start.sh starts two
// real programs.
#include "shell/scripted/fake_ui_loop.h"
#include "shell/single_instance.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace tb {
namespace {

namespace fs = std::filesystem;

class SingleInstanceOnLinux : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tb-instance-XXXXXX").string();
        runtime_ = ::mkdtemp(pattern.data());
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("XDG_RUNTIME_DIR");
        fs::remove_all(runtime_);
    }
    // A copy that runs and counts the requests to show its window.
    std::unique_ptr<SingleInstance> running(int& shown) {
        auto instance = makePlatformSingleInstance();
        EXPECT_TRUE(instance->claim());
        instance->listen(ui_, [&shown] { ++shown; });
        return instance;
    }
    // Connects to the running copy's socket and sends these bytes.
    void sendRaw(const std::string& bytes) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (runtime_ / "tunebeacon.socket").string();
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        ::close(fd);
    }

    fs::path runtime_;
    FakeUiLoop ui_;
};

TEST_F(SingleInstanceOnLinux, ASecondStartAsksTheFirstToShowItselfAndEnds) {
    int shown = 0;
    auto first = running(shown);
    for (int start = 1; start <= 2; ++start) {
        EXPECT_FALSE(makePlatformSingleInstance()->claim()) << "start " << start;
        EXPECT_TRUE(ui_.runUntil([&] { return shown == start; }));
    }
    // Anything else on the socket shows nothing.
    sendRaw("");
    sendRaw("shoW\n");
    sendRaw("quit\n");
    EXPECT_FALSE(ui_.runUntil([&] { return shown > 2; }, std::chrono::milliseconds(300)));

    first->stopListening();
    EXPECT_FALSE(makePlatformSingleInstance()->claim()) << "it still runs";
    ui_.runPending();
    EXPECT_EQ(shown, 2) << "nothing shown after stopListening()";

    first.reset(); // it ends: the next start is the copy
    int shownAgain = 0;
    auto next = running(shownAgain);
    EXPECT_FALSE(makePlatformSingleInstance()->claim());
    EXPECT_TRUE(ui_.runUntil([&] { return shownAgain == 1; }));
}

TEST_F(SingleInstanceOnLinux, ASocketLeftByAKilledCopyIsTakenOver) {
    // A copy killed while it ran leaves its socket; its lock went with it.
    const std::string path = (runtime_ / "tunebeacon.socket").string();
    const int left = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(left, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(left);

    int shown = 0;
    auto copy = running(shown);
    EXPECT_FALSE(makePlatformSingleInstance()->claim());
    EXPECT_TRUE(ui_.runUntil([&] { return shown == 1; }));
}

TEST_F(SingleInstanceOnLinux, WithoutARuntimeFolderEveryCopyRuns) {
    ::unsetenv("XDG_RUNTIME_DIR");
    auto first = makePlatformSingleInstance();
    EXPECT_TRUE(first->claim());
    EXPECT_TRUE(makePlatformSingleInstance()->claim());
}

} // namespace
} // namespace tb
