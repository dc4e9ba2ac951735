// The output files where other users can reach them: a shared folder such as /tmp, where
// another user may plant a link or something else under the file's name. Cases that need a
// second owner give files to a uid nobody has (lchown), so they run as root only.
#include "common/utf.h"
#include "messenger/file_outputs.h"
#include "messenger/output_path.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>

namespace tb {
namespace {

namespace fs = std::filesystem;

// The number needs no account behind it, because chown takes a bare id; it only has to differ from
// the id the tests run under.
constexpr uid_t kOtherUser = 4242;

// A file that cannot be opened gives an empty string, so a missing file fails a comparison with
// expected text instead of raising an error of its own.
std::string contentsOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The artist is fixed, so the text expected in the output file depends on the title alone:
// "Sinnerman" gives "Nina Simone - Sinnerman".
NowPlayingLine playing(std::u16string title) {
    NowPlayingLine line;
    line.shown = line.playing = true;
    line.artists = u"Nina Simone";
    line.title = std::move(title);
    return line;
}

// Each test gets a fresh folder under the temporary directory. In it, `private_` is closed to
// others and holds what must survive, while `shared_` is only a path until makeShared creates it
// with the mode and owner a case needs.
class SharedFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tb-shared-XXXXXX").string();
        // mkdtemp writes the generated name over the X's in place, so it needs the string's
        // writable buffer and not a constant.
        root_ = ::mkdtemp(pattern.data());
        shared_ = root_ / "shared";
        private_ = root_ / "private";
        fs::create_directory(private_);
        fs::permissions(private_, fs::perms::owner_all);
    }
    void TearDown() override { fs::remove_all(root_); }

    // A folder that everyone may write to and only an entry's owner may change, as /tmp.
    void makeShared(::mode_t mode = 01777, uid_t owner = ::geteuid()) {
        fs::create_directory(shared_);
        // The mode is set after creation because the umask would take write permission for others
        // out of the mode a new folder gets.
        ASSERT_EQ(::chmod(shared_.c_str(), mode), 0);
        // A group of -1 leaves the group as it is. With the default owner this changes nothing, so
        // tests that need no second owner can call it without root.
        ASSERT_EQ(::chown(shared_.c_str(), owner, static_cast<gid_t>(-1)), 0);
    }
    // A link in the shared folder to the user's file, owned by `owner`.
    fs::path plantLink(const fs::path& name, const fs::path& to, uid_t owner) {
        const fs::path link = shared_ / name;
        fs::create_symlink(to, link);
        // lchown changes the link itself; chown would follow it and give away the user's file.
        // EXPECT is used because ASSERT cannot return from a function that has a result.
        EXPECT_EQ(::lchown(link.c_str(), owner, static_cast<gid_t>(-1)), 0);
        return link;
    }
    static bool root() { return ::geteuid() == 0; }

    fs::path root_, shared_, private_;
};

TEST_F(SharedFolder, ALinkIsFollowedOnlyWhereNoOtherUserCanHavePlantedIt) {
    if (!root())
        GTEST_SKIP() << "giving a link to another user needs root";
    const uid_t me = ::geteuid();
    // The cases spell out the rule: in a sticky shared folder a link is followed if it belongs to
    // the user or to the folder's owner, and without the sticky bit its owner does not matter. The
    // third case passes because both owners are 4242, although the user is root.
    const struct {
        const char* where;
        ::mode_t folderMode;
        uid_t folderOwner, linkOwner;
        bool followed;
    } cases[] = {
        {"another user's link in a sticky shared folder", 01777, me, kOtherUser, false},
        {"the user's own link there", 01777, me, me, true},
        {"the folder owner's link there", 01777, kOtherUser, kOtherUser, true},
        {"another user's link in a folder that is not sticky", 0777, me, kOtherUser, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        // The folder is rebuilt because mode and owner differ by case. remove_all deletes a link
        // without following it, so the notes are untouched here and are written afresh below.
        fs::remove_all(shared_);
        makeShared(c.folderMode, c.folderOwner);
        const fs::path precious = private_ / "notes.txt";
        std::ofstream(precious) << "the user's own notes";
        const fs::path link = plantLink("np.txt", precious, c.linkOwner);

        std::vector<std::u16string> problems;
        // The callback refers to `link` and `problems`, which are declared before `output` and so
        // outlive it. The path reported must be the one that was set, not the link's target.
        TextFileOutput output([&](const std::u16string& path, const std::u16string& why) {
            EXPECT_EQ(path, link.u16string());
            problems.push_back(why);
        });
        output.setPath(link.u16string());
        output.deliver(playing(u"Sinnerman"));
        // The second title does two jobs: where the link is followed it must replace the first,
        // and where it is refused it must not add a second problem.
        output.deliver(playing(u"Be My Husband"));
        if (c.followed) {
            EXPECT_EQ(contentsOf(precious), "Nina Simone - Be My Husband");
            EXPECT_TRUE(problems.empty());
            EXPECT_TRUE(fs::is_symlink(link)) << "a link stays a link";
        } else {
            EXPECT_EQ(contentsOf(precious), "the user's own notes");
            ASSERT_EQ(problems.size(), 1u) << "told once, not at every track";
            EXPECT_NE(problems[0].find(u"a link of another user's"), std::u16string::npos)
                << toUtf8(problems[0]);
            // Nothing was left in the user's folder either.
            EXPECT_EQ(std::distance(fs::directory_iterator(private_), fs::directory_iterator()), 1);
        }
    }
}

TEST_F(SharedFolder, ALinkFurtherDownAChainIsJudgedInItsOwnFolder) {
    if (!root())
        GTEST_SKIP() << "giving a link to another user needs root";
    // The user's own link leads into the shared folder, where another user's link waits.
    makeShared();
    const fs::path precious = private_ / "notes.txt";
    std::ofstream(precious) << "the user's own notes";
    plantLink("cover.jpg", precious, kOtherUser);
    const fs::path mine = private_ / "cover.jpg";
    fs::create_symlink(shared_ / "cover.jpg", mine);
    // The first link passes, being the user's own in a private folder. The refusal must come from
    // the second step, so checking only the path that was given would let this write through to
    // the notes.
    EXPECT_THROW(replaceOutputFile(mine.u16string(), "picture"), std::system_error);
    EXPECT_THROW(removeOutputFile(mine.u16string()), std::system_error);
    EXPECT_EQ(contentsOf(precious), "the user's own notes");
}

TEST_F(SharedFolder, OnlyARegularFileOfTheUsersIsRemoved) {
    makeShared();
    const fs::path path = shared_ / "cover.jpg";
    // "Nothing" counts as removed: deleting a file that is already gone must succeed quietly.
    // Every other entry that is not the user's own regular file must raise an error and stay in
    // place.
    const struct {
        const char* what;
        std::function<void()> make;
        bool removed;
        bool needsRoot;
    } cases[] = {
        {"the user's picture", [&] { std::ofstream(path) << "jpeg"; }, true, false},
        {"nothing", [] {}, true, false},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, false, false},
        {"a folder", [&] { fs::create_directory(path); }, false, false},
        {"the user's link to a device", [&] { fs::create_symlink("/dev/null", path); }, false,
         false},
        {"another user's file",
         [&] {
             std::ofstream(path) << "theirs";
             ASSERT_EQ(::chown(path.c_str(), kOtherUser, static_cast<gid_t>(-1)), 0);
         },
         false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !root())
            continue;
        fs::remove_all(path);
        c.make();
        // symlink_status looks at the entry itself, so the link to the device counts as a link and
        // its target is not consulted.
        const bool was = fs::exists(fs::symlink_status(path));
        if (c.removed) {
            EXPECT_NO_THROW(removeOutputFile(path.u16string()));
            EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
        } else {
            EXPECT_THROW(removeOutputFile(path.u16string()), std::system_error);
            EXPECT_EQ(fs::exists(fs::symlink_status(path)), was);
        }
    }
    // Removing the link must not reach through to the device, which root would be able to delete.
    EXPECT_TRUE(fs::exists("/dev/null"));
}

TEST(LocalPicture, OnlyARegularFileWithinTheLimitIsReadAndNothingWaits) {
    std::string pattern = (fs::temp_directory_path() / "tb-picture-XXXXXX").string();
    const fs::path dir = ::mkdtemp(pattern.data());
    constexpr std::size_t kLimit = 4 * 1024 * 1024;
    const fs::path fifo = dir / "fifo.jpg", sparse = dir / "sparse.jpg", exact = dir / "exact.jpg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(sparse).close();
    fs::resize_file(sparse, 100 * 1024 * 1024); // a hole: no disk, but 100 MB to read
    // Exactly 4194304 bytes, to show that the limit itself is still accepted.
    std::ofstream(exact, std::ios::binary) << std::string(kLimit, 'x');
    const struct {
        fs::path path;
        const char* refusal; // null: read
    } cases[] = {
        {fifo, "not a regular file"},
        {sparse, "the file is too large"},
        {dir, "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {exact, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        // The read runs on its own thread because opening a FIFO for reading blocks until a writer
        // appears, and the test must be able to notice that.
        auto read = std::async(std::launch::async, [&] {
            return readPictureFile(u"file://" + c.path.u16string(), kLimit);
        });
        if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // A writer releases the read that waits for one, so the test itself ends.
            ::close(::open(c.path.c_str(), O_WRONLY | O_NONBLOCK));
            ADD_FAILURE() << "the read waited";
            // The thread still uses `c` by reference, so it has to finish before the loop moves
            // on.
            read.wait();
            continue;
        }
        if (c.refusal) {
            try {
                // get() rethrows here what the reading thread threw, so the next line is reached
                // only if the file was accepted.
                read.get();
                ADD_FAILURE() << "read";
            } catch (const std::exception& e) {
                EXPECT_EQ(std::string(e.what()), c.refusal);
            }
        } else {
            EXPECT_EQ(read.get().size(), kLimit);
        }
    }
    fs::remove_all(dir);
}

// "~" is the home folder, as a shell has it; "~name" and relative paths are no full paths.
TEST(OutputPath, TheHomeFolderStandsForTildeAndRelativePathsAreRefused) {
    const char* home = std::getenv("HOME");
    // Copied at once, since setenv may invalidate the pointer that getenv returned.
    const std::string saved = home ? home : "";
    ::setenv("HOME", "/home/ana/", 1);
    // HOME ends in a slash here, so the first two cases also check that it is neither doubled, as
    // in "/home/ana//now.txt", nor left at the end for a bare "~". An empty path comes back empty
    // and is not refused.
    const std::pair<std::u16string, std::optional<std::u16string>> cases[] = {
        {u"~/now.txt", u"/home/ana/now.txt"}, {u"~", u"/home/ana"},
        {u"/tmp/np.txt", u"/tmp/np.txt"},     {u"", u""},
        {u"now.txt", std::nullopt},           {u"~ana/now.txt", std::nullopt},
        {u"./now.txt", std::nullopt},
    };
    for (const auto& [typed, want] : cases)
        EXPECT_EQ(expandOutputPath(typed), want) << toUtf8(typed);
    if (saved.empty())
        ::unsetenv("HOME");
    else
        ::setenv("HOME", saved.c_str(), 1);
}

// A new output file is as readable as the user's umask makes any new file (streaming software
// may run as another user); one that was there keeps its own mode.
TEST(OutputPath, ANewFileTakesTheUsualModeAndAnOldOneKeepsItsOwn) {
    std::string pattern = (fs::temp_directory_path() / "tb-mode-XXXXXX").string();
    const fs::path root = ::mkdtemp(pattern.data());
    // The umask belongs to the whole process, so the old one is kept and put back. With 022, the
    // usual 0666 for a new file becomes 0644.
    const ::mode_t before = ::umask(022);
    replaceOutputFile((root / "new.txt").u16string(), "a");
    struct stat st {};
    ASSERT_EQ(::stat((root / "new.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // 0600 differs from what the umask would give, so the second replacement can only end with it
    // by carrying the old file's mode over.
    ASSERT_EQ(::chmod((root / "new.txt").c_str(), 0600), 0);
    replaceOutputFile((root / "new.txt").u16string(), "b");
    ASSERT_EQ(::stat((root / "new.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ::umask(before);
    fs::remove_all(root);
}

} // namespace
} // namespace tb
