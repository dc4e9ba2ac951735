/*
 * Runs a FileRegistry against real files in a throwaway configuration folder and checks both what
 * its calls return and which bytes, links, permissions and temporary files end up on disk. The
 * fixture points the environment at that folder, makes registries from it and collects the
 * messages they report. A test usually seeds files, makes a store, opens a key, reads or writes,
 * and then looks at the disk or at a second store made from the same files. Values under
 * Software\Tunebeacon land in settings.reg, while the Run key maps to a desktop entry in the
 * autostart folder. The last test covers the quoting helpers for that entry without the fixture.
 */
#include "common/app_error.h"
#include "common/utf.h"
#include "settings/autostart_entry.h"
#include "settings/registry_posix.h"
#include "temp_config.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace tb {
namespace {

// config is built before a test body runs, so the paths a store takes from the environment lie in
// the temporary folder. The report callback captures this, so a registry must not outlive the
// fixture; the tests keep theirs in locals. Stores made in one test share the reports list.
struct FileStore : ::testing::Test {
    TempConfig config;
    std::vector<std::u16string> reports;
    std::unique_ptr<FileRegistry> store() {
        return std::make_unique<FileRegistry>(
            fileStorePathsFromEnvironment(),
            [this](const std::u16string& message) { reports.push_back(message); });
    }
    std::string settingsText() const { return TempConfig::read(config.settingsFile()); }
};

// Turns the outcome into text, so one comparison covers both whether the action threw and what it
// said. Only AppError is caught: a std::system_error that came out of the registry would leave
// this function and fail the test.
std::string errorOf(auto&& action) {
    try {
        action();
    } catch (const AppError& e) {
        return toUtf8(e.message());
    }
    return "no error";
}

TEST_F(FileStore, PathsFollowXdgConfigHomeAndFallBackToHome) {
    EXPECT_EQ(fileStorePathsFromEnvironment().settingsFile, config.settingsFile().string());
    EXPECT_EQ(fileStorePathsFromEnvironment().autostartFile, config.autostartFile().string());
    // An empty or relative XDG_CONFIG_HOME counts as not set, and the path then comes from HOME.
    // The change does not leak into later tests, because TempConfig puts back the value it saved
    // at construction.
    for (const char* ignored : {"", "relative/dir"}) {
        ::setenv("XDG_CONFIG_HOME", ignored, 1);
        EXPECT_EQ(fileStorePathsFromEnvironment().settingsFile,
                  std::string(std::getenv("HOME")) + "/.config/tunebeacon/settings.reg");
    }
}

TEST_F(FileStore, WritesReadBackInTheFileAndAcrossInstances) {
    auto reg = store();
    EXPECT_TRUE(reg->OpenKey(u"Software\\Tunebeacon", true));
    // A negative number is stored as its 32-bit two's complement: 4294967296 - 5 = 4294967291,
    // which is the fffffffb expected in the file below.
    reg->WriteInteger(u"PoolInterval", -5);
    reg->CloseKey();
    // The language handlers write this way.
    reg->OpenKey(u"Software\\Tunebeacon", true);
    reg->WriteString(u"Language", u"pt-BR");
    reg->CloseKey();
    // The whole text is compared, so the header, the blank lines and the order are fixed too.
    // Values stand in the order they were written, not sorted: PoolInterval comes before Language.
    EXPECT_EQ(settingsText(), "Windows Registry Editor Version 5.00\n\n"
                              "[HKEY_CURRENT_USER\\Software\\Tunebeacon]\n"
                              "\"PoolInterval\"=dword:fffffffb\n"
                              "\"Language\"=\"pt-BR\"\n\n");
    EXPECT_EQ(config.strayFiles(), 0u);

    // The second instance has to get the values from the file, and -5 coming back shows that the
    // dword is read as signed.
    auto again = store();
    again->OpenKey(u"Software\\Tunebeacon", true);
    EXPECT_EQ(again->ReadInteger(u"PoolInterval"), -5);
    EXPECT_EQ(again->ReadString(u"Language"), u"pt-BR");
    EXPECT_TRUE(again->DeleteValue(u"Language"));
    EXPECT_FALSE(again->DeleteValue(u"Language")) << "a missing value is no error";
    EXPECT_FALSE(again->ValueExists(u"Language"));
    // With no key open the calls differ: ValueExists answers false, while typed reads and writes
    // throw. PoolInterval itself is still in the file.
    again->CloseKey();
    EXPECT_FALSE(again->ValueExists(u"PoolInterval")) << "no key open";
    EXPECT_EQ(errorOf([&] { again->WriteInteger(u"PoolInterval", 1); }),
              "Failed to set data for 'PoolInterval'");
    EXPECT_EQ(errorOf([&] { again->ReadInteger(u"PoolInterval"); }),
              "Failed to get data for 'PoolInterval'");
    EXPECT_TRUE(reports.empty());
}

TEST_F(FileStore, AHandEditedFileIsReadAndEditsMadeWhileRunningAreKept) {
    // The lines end in CRLF, which must be read as well as the plain newlines the store writes.
    TempConfig::write(config.settingsFile(), "Windows Registry Editor Version 5.00\r\n\r\n"
                                             "[HKEY_CURRENT_USER\\Software\\Tunebeacon]\r\n"
                                             "\"PoolInterval\"=\"500\"\r\n"
                                             "\"ExternalAuth\"=\"1\"\r\n");
    auto reg = store();
    reg->OpenKey(u"Software\\Tunebeacon", true);
    // Both values are strings, yet the messages differ by size. In UTF-16 "1" takes at most 4
    // bytes even with its terminator, so it fits an integer and fails on its type; "500" takes at
    // least 6 and fails before the type matters.
    EXPECT_EQ(errorOf([&] { reg->ReadInteger(u"PoolInterval"); }),
              "Failed to get data for 'PoolInterval'");
    EXPECT_EQ(errorOf([&] { reg->ReadInteger(u"ExternalAuth"); }),
              "Invalid data type for 'ExternalAuth'");
    // Someone adds a value by hand while the key is open; the next write keeps it.
    TempConfig::write(config.settingsFile(), settingsText() + "\"ByHand\"=dword:7\n");
    // The store has to merge this value into what is on disk now. Writing back only what was read
    // at OpenKey would lose ByHand. Its dword:7 also shows that a number without leading zeros is
    // accepted.
    reg->WriteInteger(u"ShowBalloonHint", 0);
    reg->CloseKey();
    reg->OpenKey(u"Software\\Tunebeacon", false);
    EXPECT_EQ(reg->ReadInteger(u"ByHand"), 7);
    EXPECT_EQ(reg->ReadInteger(u"ShowBalloonHint"), 0);
    EXPECT_TRUE(reg->ValueExists(u"PoolInterval")) << "values of the wrong type are kept";
}

TEST_F(FileStore, AFileThatCannotBeParsedIsReportedOnceAndNeverOverwritten) {
    // The fault is on the fifth line: header, blank line, key, PoolInterval, then Language with
    // its quote left open. The well-formed PoolInterval above it (1f4 is 500) is not used either,
    // as the ValueExists check shows.
    const std::string broken = "Windows Registry Editor Version 5.00\n\n"
                               "[HKEY_CURRENT_USER\\Software\\Tunebeacon]\n"
                               "\"PoolInterval\"=dword:1f4\n"
                               "\"Language\"=\"en-US\n";
    TempConfig::write(config.settingsFile(), broken);
    auto reg = store();
    // OpenKey succeeds although the file is unreadable, and the key looks empty. Later writes do
    // not throw; they live in memory for this run.
    EXPECT_TRUE(reg->OpenKey(u"Software\\Tunebeacon", true));
    EXPECT_FALSE(reg->ValueExists(u"PoolInterval"));
    reg->WriteInteger(u"PoolInterval", 900);
    EXPECT_EQ(reg->ReadInteger(u"PoolInterval"), 900) << "this run goes on with what it set";
    reg->CloseKey();
    // Reopening and deleting give the store further occasions to save or to report again. The file
    // must still match byte for byte, and the list must still hold a single report.
    reg->OpenKey(u"Software\\Tunebeacon", true);
    reg->DeleteValue(u"PoolInterval");
    EXPECT_EQ(settingsText(), broken);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0],
              u"The settings file \"" + fromUtf8(config.settingsFile().string()) +
                  u"\" cannot be read (line 5: a quote that is not closed). It is kept "
                  u"as it is, and settings are not saved until it is repaired or removed");
}

TEST_F(FileStore, AFailureBetweenWriteAndRenameLeavesTheOldFileAndNoTemporary) {
    auto reg = store();
    reg->OpenKey(u"Software\\Tunebeacon", true);
    reg->WriteInteger(u"PoolInterval", 500);
    const std::string before = settingsText();
    ::chmod(config.settingsFile().c_str(), 0640);

    // The hook runs when the new contents are in the temporary file but not yet renamed over
    // settings.reg. Its system_error must reach the caller as the ordinary AppError of the write
    // that failed.
    reg->beforeReplace = [] { throw std::system_error(ENOSPC, std::generic_category()); };
    EXPECT_EQ(errorOf([&] { reg->WriteInteger(u"PoolInterval", 750); }),
              "Failed to set data for 'PoolInterval'");
    EXPECT_EQ(errorOf([&] { reg->WriteString(u"Language", u"de-DE"); }),
              "Failed to set data for 'Language'");
    // A delete that cannot be saved answers false instead of throwing, the same answer as for a
    // missing value.
    EXPECT_FALSE(reg->DeleteValue(u"PoolInterval"));
    EXPECT_EQ(settingsText(), before);
    EXPECT_EQ(reg->ReadInteger(u"PoolInterval"), 500) << "what failed to save was not taken";
    EXPECT_EQ(config.strayFiles(), 0u);

    reg->beforeReplace = nullptr;
    reg->WriteInteger(u"PoolInterval", 750);
    struct stat st {};
    ::stat(config.settingsFile().c_str(), &st);
    // A rename puts a different file in place, so the 0640 set above survives only if the store
    // carries the mode over. The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "a replaced file keeps its permissions";
}

TEST_F(FileStore, KillingTheProgramInTheMiddleOfAWriteLeavesTheOldFile) {
    // The killed child is a fork of this process ("fast" style): it shares this test's folder
    // and leaves its temporary file behind, as a real crash would.
    GTEST_FLAG_SET(death_test_style, "fast");
    auto reg = store();
    reg->OpenKey(u"Software\\Tunebeacon", true);
    reg->WriteInteger(u"PoolInterval", 500);
    const std::string before = settingsText();
    // The block runs in the child only, so the hook is never set on this process's reg. SIGKILL
    // cannot be caught: no handler or destructor runs in the child, and its temporary file stays
    // behind.
    EXPECT_EXIT(
        {
            reg->beforeReplace = [] { std::raise(SIGKILL); };
            reg->WriteInteger(u"PoolInterval", 750);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    EXPECT_EQ(settingsText(), before);
    EXPECT_EQ(config.strayFiles(), 1u) << "the killed store's temporary file";
    // Making a store is what clears leftovers, so the count drops from 1 to 0 before a key is
    // opened.
    auto again = store();
    EXPECT_EQ(config.strayFiles(), 0u) << "the next start removes it";
    again->OpenKey(u"Software\\Tunebeacon", true);
    EXPECT_EQ(again->ReadInteger(u"PoolInterval"), 500);
    again->WriteInteger(u"PoolInterval", 750);
    EXPECT_EQ(again->ReadInteger(u"PoolInterval"), 750) << "a leftover temporary is no obstacle";
}

TEST_F(FileStore, AtStartOnlyOurOwnTemporariesWhoseWriterIsGoneAreRemoved) {
    const auto settingsDir = config.settingsFile().parent_path();
    const auto autostartDir = config.autostartFile().parent_path();
    // The names to be cleared are a dot, the name of the real file, another dot and six letters or
    // digits.
    const std::vector<std::filesystem::path> leftovers = {
        settingsDir / ".settings.reg.a1B2c3", settingsDir / ".settings.reg.ZZZZZZ",
        autostartDir / ".tunebeacon.desktop.Qw12eR", settingsDir / ".client.ini.a1B2c3"};
    // Near misses, in order: a suffix of three characters, one of seven, one with a dash, no
    // leading dot, another suffix of three, a base name that is not ours, and a finished entry of
    // another program.
    const std::vector<std::filesystem::path> others = {
        settingsDir / ".settings.reg.bak",    settingsDir / ".settings.reg.a1B2c3d",
        settingsDir / ".settings.reg.a1-2c3", settingsDir / "settings.reg.a1B2c3",
        settingsDir / ".client.ini.new",      autostartDir / ".other.desktop.a1B2c3",
        autostartDir / "other.desktop"};
    for (const auto& file : leftovers)
        TempConfig::write(file, "killed in the middle of a store");
    for (const auto& file : others)
        TempConfig::write(file, "not ours");
    // Another running copy is storing at this moment: its file is locked until its rename.
    const auto storing = settingsDir / ".settings.reg.busy42";
    TempConfig::write(storing, "being written");
    // An flock lock belongs to the open file description, not to the process. The store made below
    // opens the file anew, so this lock holds it off just as one from another process would.
    const int held = ::open(storing.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // A link of the pattern is no file of ours: neither it nor where it points goes.
    const auto elsewhere = config.configHome() / "elsewhere";
    TempConfig::write(elsewhere, "someone's file");
    // The name fits the pattern, so the link stays only if the check looks at the link itself and
    // not at the regular file behind it.
    std::filesystem::create_symlink(elsewhere, settingsDir / ".settings.reg.link01");

    // The store is dropped at once, since construction alone does the clearing.
    store();
    for (const auto& file : leftovers)
        EXPECT_FALSE(std::filesystem::exists(file)) << file;
    for (const auto& file : others)
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
    EXPECT_TRUE(std::filesystem::exists(storing));
    EXPECT_TRUE(std::filesystem::is_symlink(settingsDir / ".settings.reg.link01"));
    EXPECT_TRUE(std::filesystem::exists(elsewhere));

    ::close(held); // that copy is gone now, killed before its rename
    // Closing the descriptor released the lock, so the file that survived the first start is now a
    // leftover like the others.
    store();
    EXPECT_FALSE(std::filesystem::exists(storing));
}

// A dotfile manager's links: each store replaces the file the links end at, and the links stay.
TEST_F(FileStore, StoresWriteThroughLinksToTheirTargets) {
    const auto dotfiles = config.configHome() / "dotfiles";
    const auto target = dotfiles / "tunebeacon" / "settings.reg";
    TempConfig::write(target, "Windows Registry Editor Version 5.00\n");
    ::chmod(target.c_str(), 0640);
    // settings.reg -> an absolute link -> a relative one, taken from its own folder.
    std::filesystem::create_directories(dotfiles / "links");
    // Taken from the links folder this ends at dotfiles/tunebeacon/settings.reg. Taken from the
    // settings folder it would name config/tunebeacon/settings.reg, which is the first link
    // itself, and the chain would be a loop.
    std::filesystem::create_symlink("../tunebeacon/settings.reg", dotfiles / "links" / "relative");
    std::filesystem::create_directories(config.settingsFile().parent_path());
    std::filesystem::create_symlink(dotfiles / "links" / "relative", config.settingsFile());
    // The autostart entry links to a file that is not there yet, in a folder that is.
    const auto entry = dotfiles / "autostart" / "tunebeacon.desktop";
    std::filesystem::create_directories(entry.parent_path());
    std::filesystem::create_directories(config.autostartFile().parent_path());
    std::filesystem::create_symlink(entry, config.autostartFile());

    auto reg = store();
    ASSERT_TRUE(reg->OpenKey(u"Software\\Tunebeacon", true));
    reg->WriteInteger(u"PoolInterval", 750);
    reg->CloseKey();
    reg->OpenKey(u"Software\\Microsoft\\Windows\\CurrentVersion\\Run", true);
    reg->WriteString(u"Tunebeacon", u"\"/usr/bin/tunebeacon\"");
    reg->CloseKey();

    EXPECT_TRUE(std::filesystem::is_symlink(config.settingsFile()));
    EXPECT_TRUE(std::filesystem::is_symlink(config.autostartFile()));
    // 750 is 2ee in hexadecimal, padded to eight digits. It is looked for in the target, because
    // reading through the link could not tell a replaced link from a followed one.
    EXPECT_NE(TempConfig::read(target).find("\"PoolInterval\"=dword:000002ee"), std::string::npos)
        << TempConfig::read(target);
    EXPECT_NE(TempConfig::read(entry).find("Exec=\"/usr/bin/tunebeacon\""), std::string::npos);
    struct stat st {};
    ::stat(target.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the target keeps its permissions";
    // Temporary names begin with a dot, and rfind with position 0 tests just the first character.
    // The folders of the links and of the targets are both searched, since a temporary could have
    // been made beside either.
    for (const auto& dir : {config.settingsFile().parent_path(), target.parent_path(),
                            dotfiles / "links", entry.parent_path()})
        for (const auto& file : std::filesystem::directory_iterator(dir))
            EXPECT_EQ(file.path().filename().string().rfind(".", 0), std::string::npos)
                << "a temporary file is left: " << file.path();
    auto again = store();
    again->OpenKey(u"Software\\Tunebeacon", false);
    EXPECT_EQ(again->ReadInteger(u"PoolInterval"), 750);
}

TEST_F(FileStore, ALinkToAMissingFolderFailsAsAFailedStoreAndALoopIsLeftAlone) {
    std::filesystem::create_directories(config.settingsFile().parent_path());
    const auto nowhere = config.configHome() / "unmounted" / "settings.reg";
    std::filesystem::create_symlink(nowhere, config.settingsFile());
    auto reg = store();
    // The link's target folder is missing, as when a disk is not mounted. Asking for the key to be
    // created then answers false instead of throwing.
    EXPECT_FALSE(reg->OpenKey(u"Software\\Tunebeacon", true));
    EXPECT_FALSE(std::filesystem::exists(nowhere.parent_path())) << "no folder is made for it";
    EXPECT_TRUE(std::filesystem::is_symlink(config.settingsFile()));

    // This removes the link, not what it points to. The two links made next point at each other,
    // so the path can never be resolved.
    std::filesystem::remove(config.settingsFile());
    const auto other = config.configHome() / "tunebeacon" / "other.reg";
    std::filesystem::create_symlink(other, config.settingsFile());
    std::filesystem::create_symlink(config.settingsFile(), other);
    // A loop cannot be read either: reported, and left as it is.
    auto looped = store();
    looped->OpenKey(u"Software\\Tunebeacon", true);
    looped->WriteInteger(u"PoolInterval", 750);
    // The list also covers the first store, so the link to a missing folder gave no report of its
    // own. The write above does not throw, just as with a file that cannot be parsed.
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_symlink(config.settingsFile()));
    EXPECT_TRUE(std::filesystem::is_symlink(other));
}

TEST_F(FileStore, AKeyThatCannotBeCreatedFailsTheWritesAfterIt) {
    // A regular file where the folder belongs stops the folder from being made even for root, whom
    // permission bits would not stop.
    TempConfig::write(config.configHome() / "tunebeacon", "a file where the folder should be");
    auto reg = store();
    EXPECT_FALSE(reg->OpenKey(u"Software\\Tunebeacon", true));
    EXPECT_FALSE(reg->ValueExists(u"PoolInterval"));
    EXPECT_EQ(errorOf([&] { reg->WriteInteger(u"PoolInterval", 500); }),
              "Failed to set data for 'PoolInterval'");
}

TEST_F(FileStore, TheRunValueIsTheAutostartEntry) {
    // The path holds the characters that need care in an Exec line: space, double quote, dollar,
    // backslash and percent.
    const std::u16string exe = u"/opt/My \"Apps\"/$HOME/back\\slash/100%/tunebeacon";
    auto reg = store();
    reg->OpenKey(u"Software\\Microsoft\\Windows\\CurrentVersion\\Run", true);
    EXPECT_FALSE(reg->ValueExists(u"Tunebeacon"));
    EXPECT_EQ(reg->ReadString(u"Tunebeacon"), u"");
    reg->WriteString(u"Tunebeacon", u"\"" + exe + u"\"");
    EXPECT_TRUE(reg->ValueExists(u"Tunebeacon"));
    EXPECT_EQ(reg->ReadString(u"Tunebeacon"), u"\"" + exe + u"\"");
    EXPECT_EQ(errorOf([&] { reg->ReadInteger(u"Tunebeacon"); }),
              "Failed to get data for 'Tunebeacon'");
    // The Run key stands for the one autostart file, so a value of another name cannot be stored
    // there.
    EXPECT_EQ(errorOf([&] { reg->WriteString(u"SomethingElse", u"x"); }),
              "Failed to set data for 'SomethingElse'");
    reg->CloseKey();

    const std::string entry = TempConfig::read(config.autostartFile());
    EXPECT_NE(entry.find("[Desktop Entry]\nType=Application\n"), std::string::npos) << entry;
    // Two layers of escaping add up. Quoting the argument puts a backslash before a quote, dollar
    // or backslash, and the entry's string rules then double each backslash: a quote ends up
    // behind two backslashes, and one backslash becomes four. The percent sign is doubled because
    // a single one starts a field code.
    EXPECT_NE(entry.find("\nExec=\"/opt/My \\\\\"Apps\\\\\"/\\\\$HOME/back\\\\\\\\slash/100%%/"
                         "tunebeacon\"\n"),
              std::string::npos)
        << entry;
    EXPECT_FALSE(std::filesystem::exists(config.settingsFile()))
        << "the Run key is not in the file";

    // Any entry there, whatever it holds, counts; removing the value removes the file.
    TempConfig::write(config.autostartFile(), "");
    reg->OpenKey(u"Software\\Microsoft\\Windows\\CurrentVersion\\Run", true);
    EXPECT_TRUE(reg->ValueExists(u"Tunebeacon"));
    EXPECT_TRUE(reg->DeleteValue(u"Tunebeacon"));
    EXPECT_FALSE(std::filesystem::exists(config.autostartFile()));
    EXPECT_FALSE(reg->DeleteValue(u"Tunebeacon"));
}

TEST(AutostartEntry, ExecQuotingReadsBackForAwkwardPaths) {
    // The last two checks in the loop keep the argument quoted and on one line: a raw newline in
    // the third path would end the Exec value early.
    for (std::string path : {"/usr/bin/tunebeacon", "/home/a b/t\"q`x$y\\z%w",
                             "/tmp/tab\tnew\nline", "/opt/Ünïcode/程序"}) {
        EXPECT_EQ(autostartProgram(autostartEntry(path)), path);
        const std::string exec = quoteExecArgument(path);
        EXPECT_EQ(exec.front(), '"');
        EXPECT_EQ(exec.find('\n'), std::string::npos);
    }
    // Without quotes the program ends at the first space. An Exec outside the [Desktop Entry]
    // group does not count and gives an empty result.
    EXPECT_EQ(autostartProgram("[Desktop Entry]\nExec=/usr/bin/other --flag\n"), "/usr/bin/other");
    EXPECT_EQ(autostartProgram("[Desktop Action x]\nExec=nope\n"), "");
    // The quotes and what follows the closing one are dropped, while backslashes stay as they are,
    // since they separate folders here and escape nothing.
    EXPECT_EQ(runValueProgram(u"\"C:\\Program Files\\t.exe\" -x"), u"C:\\Program Files\\t.exe");
    EXPECT_EQ(runValueProgram(u"/usr/bin/t"), u"/usr/bin/t");
}

} // namespace
} // namespace tb
