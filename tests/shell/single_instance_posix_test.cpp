// One copy per user and login on Linux, with the copies as objects of one process (each holds
// its own lock file description, as a process would); tests/shell/second_start.sh starts two
// real programs.
#include "common/utf.h"
#include "shell/scripted/fake_ui_loop.h"
#include "shell/single_instance.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace tb {
namespace {

namespace fs = std::filesystem;

// Each test works in two fresh folders that the environment names, so the copies it makes meet
// each other and not a program already running for the user. The variables hold for the whole
// process, so they must be set before a copy is made.
class SingleInstanceOnLinux : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tb-instance-XXXXXX").string();
        // mkdtemp() writes the folder's real name over the X's in place, so the pattern has to be
        // a writable string. The folder gets mode 0700, the private state that the permission
        // cases below depart from and return to.
        runtime_ = ::mkdtemp(pattern.data());
        pattern = (fs::temp_directory_path() / "tb-config-XXXXXX").string();
        config_ = ::mkdtemp(pattern.data());
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("XDG_RUNTIME_DIR");
        ::unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(runtime_);
        fs::remove_all(config_);
    }
    // A copy that runs and counts the requests to show its window.
    std::unique_ptr<SingleInstance> running(int& shown) {
        // The caller must keep the returned object, since the copy ends with it. The counter is
        // captured by reference, so it has to be declared before the copy and outlive it.
        auto instance = makePlatformSingleInstance();
        EXPECT_TRUE(instance->claim());
        instance->listen(ui_, [&shown] { ++shown; });
        return instance;
    }
    // Connects to the running copy's socket and sends these bytes.
    void sendRaw(const std::string& bytes) {
        // The path must fit sun_path together with its closing zero, hence the size plus one.
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
        // would end the test program. With no bytes, the other side sees a connection that just
        // closes.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (runtime_ / "tunebeacon.socket").string();
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        ::close(fd);
    }

    // Giving a file or folder to another user needs root, so the cases that do so are skipped for
    // everyone else.
    static bool root() { return ::geteuid() == 0; }

    fs::path runtime_;
    fs::path config_;
    // Serves every copy in a test. The copies are locals of the test body, so they are gone before
    // this loop is destroyed.
    FakeUiLoop ui_;
};

TEST_F(SingleInstanceOnLinux, ASecondStartAsksTheFirstToShowItselfAndEnds) {
    int shown = 0;
    auto first = running(shown);
    for (int start = 1; start <= 2; ++start) {
        // The second copy is a temporary that is gone at the end of the statement. Its request is
        // counted only once the loop runs, so start 1 brings the counter to 1 and start 2 to 2.
        EXPECT_FALSE(makePlatformSingleInstance()->claim()) << "start " << start;
        EXPECT_TRUE(ui_.runUntil([&] { return shown == start; }));
    }
    // Anything else on the socket shows nothing.
    sendRaw("");
    sendRaw("shoW\n");
    sendRaw("quit\n");
    // Two requests are already counted, so a third would make this true. The wait has to run its
    // full 300 ms to show that none came.
    EXPECT_FALSE(ui_.runUntil([&] { return shown > 2; }, std::chrono::milliseconds(300)));

    // Ends only the showing of the window: the copy keeps its claim for as long as the object
    // lives, so a new start is still turned away.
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
    // bind() makes the socket file and closing the descriptor does not remove it. A later bind()
    // to the same path fails with EADDRINUSE unless the file is removed first.
    ASSERT_EQ(::bind(left, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(left);

    int shown = 0;
    auto copy = running(shown);
    EXPECT_FALSE(makePlatformSingleInstance()->claim());
    EXPECT_TRUE(ui_.runUntil([&] { return shown == 1; }));
}

TEST_F(SingleInstanceOnLinux, WithoutARuntimeFolderEveryCopyRuns) {
    ::unsetenv("XDG_RUNTIME_DIR");
    // Held in a variable so that it is still alive when the second copy claims. The configuration
    // folder is still set here, and yet both claims succeed.
    auto first = makePlatformSingleInstance();
    EXPECT_TRUE(first->claim());
    EXPECT_TRUE(makePlatformSingleInstance()->claim());
}

TEST_F(SingleInstanceOnLinux, ARuntimeFolderOthersMayReachIsLeftForTheProgramsOwnFolder) {
    constexpr uid_t kOtherUser = 4242; // nobody's: a chown to it needs root
    const uid_t me = ::geteuid();
    const struct {
        const char* what;
        ::mode_t mode;
        uid_t owner;
    } cases[] = {
        {"open to everyone", 0777, me},
        {"sticky and open to everyone", 01777, me},
        {"readable by everyone", 0755, me},
        {"another user's", 0700, kOtherUser},
    };
    const fs::path own = config_ / "tunebeacon";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.owner != me && !root())
            continue;
        // Someone else made the lock there first and holds it, which ended every start.
        const int planted = ::open((runtime_ / "tunebeacon.lock").c_str(), O_RDWR | O_CREAT, 0600);
        // flock() locks belong to the open file description, so this one conflicts with a copy's
        // own open() even inside one process. A copy that used this lock file would fail to claim.
        ASSERT_EQ(::flock(planted, LOCK_EX), 0);
        ASSERT_EQ(::chmod(runtime_.c_str(), c.mode), 0);
        // Done after the lock file is planted and the mode is set, while the folder is still the
        // test's own. A group of -1 leaves the group as it is.
        ASSERT_EQ(::chown(runtime_.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
        {
            // The inner block ends the copy before its folder is deleted below.
            int shown = 0;
            auto first = running(shown);
            EXPECT_NE(first->note().find(u"kept in " + own.u16string()), std::u16string::npos);
            EXPECT_TRUE(fs::is_regular_file(own / "tunebeacon.lock"));
            EXPECT_EQ(fs::status(own).permissions(), fs::perms::owner_all);
            // A second start still finds the copy that runs, there.
            EXPECT_FALSE(makePlatformSingleInstance()->claim());
            EXPECT_TRUE(ui_.runUntil([&] { return shown == 1; }));
        }
        ::close(planted);
        // Puts the owner back before the mode, so that the next case starts from a private folder
        // and TearDown() can delete it.
        ASSERT_EQ(::chown(runtime_.c_str(), me, static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(::chmod(runtime_.c_str(), 0700), 0);
        fs::remove(runtime_ / "tunebeacon.lock");
        fs::remove_all(own);
    }
}

TEST_F(SingleInstanceOnLinux, ALockThatIsNoFileOfTheUsersIsNeitherFollowedNorTaken) {
    const fs::path lock = runtime_ / "tunebeacon.lock";
    const fs::path elsewhere = config_ / "elsewhere";
    const struct {
        const char* what;
        std::function<void()> make;
        bool needsRoot;
    } cases[] = {
        {"a link to a file that is not there", [&] { fs::create_symlink(elsewhere, lock); }, false},
        {"a link to a file of the user's",
         [&] {
             std::ofstream(elsewhere) << "the user's own";
             fs::create_symlink(elsewhere, lock);
         },
         false},
        {"another user's file",
         [&] {
             std::ofstream(lock).close();
             ASSERT_EQ(::chown(lock.c_str(), 4242, static_cast<gid_t>(-1)), 0);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !root())
            continue;
        // Removes a link itself and not its target, and is no error when nothing is there, as in
        // the first round.
        fs::remove(lock);
        fs::remove(elsewhere);
        c.make();
        // False for the dangling link, where nothing may be created, and true for the link to the
        // user's file, which must still be there afterwards.
        const bool existed = fs::exists(elsewhere);
        auto first = makePlatformSingleInstance();
        EXPECT_TRUE(first->claim());
        EXPECT_NE(first->note().find(u"every copy of the program runs"), std::u16string::npos)
            << toUtf8(first->note());
        // The first copy is still alive here, so a second successful claim shows that it took no
        // lock.
        EXPECT_TRUE(makePlatformSingleInstance()->claim()) << "no copy holds the lock";
        EXPECT_EQ(fs::exists(elsewhere), existed) << "nothing made through the link";
        EXPECT_FALSE(fs::exists(runtime_ / "tunebeacon.socket"));
    }
}

} // namespace
} // namespace tb
