// The private-profile seam on Windows's own functions (Wine's under the tests), and the
// language files as the Windows build lays them out.
#include "localization/private_profile.h"

#include "localization/text_encoding.h"
#include "test_files.h"

#include <gtest/gtest.h>

namespace tb {
namespace {

using test::dataPath;
using test::lineEndReadCases;
using test::ProfileReadCase;
using test::readBytes;
using test::TempDir;
using test::u16;
using test::writeBytes;

TEST(Win32PrivateProfile, ReadsByWindowsRules) {
    const std::u16string cafe = u"Caf\u00e9 M\u00fcller \u2013 \u20ac5";
    std::vector<ProfileReadCase> cases = {
        {"blanks and quotes", "rules.ini", u"Main", u"dq_out", u"DEF", u"x"},
        {"empty value is no default", "rules.ini", u"Main", u"empty", u"DEF", u""},
        {"section and key in other case", "rules.ini", u"MIXEDcase", u"MixedCase", u"DEF", u"mc"},
        {"first of duplicate keys", "rules.ini", u"Main", u"dup", u"DEF", u"first"},
        {"a second section of the name", "rules.ini", u"Main", u"late", u"DEF", u"DEF"},
        {"comment line read as its key", "rules.ini", u"Main", u";commented", u"DEF", u"yes"},
        {"default loses trailing blanks", "rules.ini", u"Main", u"nosuchkey", u"DEF  ", u"DEF"},
        {"missing file", "no-such-file.ini", u"S", u"k", u"DEF", u"DEF"},
        {"long value cut", "rules.ini", u"Long", u"long", u"DEF", std::u16string(2047, u'x')},
        {"UTF-16LE with byte-order mark", "utf16le.ini", u"Sec", u"name", u"DEF",
         cafe + u" \u2603"},
        {"Windows-1252", "windows1252.ini", u"Sec", u"name", u"DEF", cafe},
        {"UTF-8 with byte-order mark", "utf8_bom.ini", u"Sec", u"name", u"DEF", cafe},
        // Without a mark, Windows reads the ANSI code page: why the build converts lang/.
        {"UTF-8 without byte-order mark", "utf8.ini", u"Sec", u"name", u"DEF",
         u"Caf\u00c3\u00a9 M\u00c3\u00bcller \u00e2\u20ac\u201c \u00e2\u201a\u00ac5"},
    };
    cases.insert(cases.end(), lineEndReadCases().begin(), lineEndReadCases().end());
    auto profile = makePlatformPrivateProfile();
    for (const auto& c : cases)
        EXPECT_EQ(profile->GetString(u16(dataPath(c.file)), c.section, c.key, c.defaultValue),
                  c.expected)
            << c.what;
}

TEST(Win32PrivateProfile, WritesKeepUnicodeAndLeaveNothingBeside) {
    TempDir dir;
    auto profile = makePlatformPrivateProfile();
    const auto file = dir / "utf16le.ini";
    std::filesystem::copy_file(dataPath("utf16le.ini"), file);
    const std::u16string snowman = u"Z\u00f6\u2603";
    ASSERT_TRUE(profile->WriteString(u16(file), u"Sec", u"name2", snowman));
    ASSERT_TRUE(profile->WriteString(u16(file), u"New", u"k", u"v"));
    EXPECT_EQ(decodeText(readBytes(file)).encoding, TextEncoding::Utf16LeBom);
    EXPECT_EQ(profile->GetString(u16(file), u"Sec", u"name2", u""), snowman);
    EXPECT_EQ(profile->GetString(u16(file), u"New", u"k", u""), u"v");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
        << "no temporary file is left beside it";

    // Windows itself would create the file in the ANSI code page and lose the snowman.
    const auto created = dir / "currlang.ini";
    ASSERT_TRUE(
        profile->WriteString(u16(created), u"frmMain", u"GroupBox1", u"Now Playing \u25b6"));
    ASSERT_TRUE(profile->WriteString(u16(created), u"Misc", u"k", snowman));
    EXPECT_EQ(decodeText(readBytes(created)).encoding, TextEncoding::Utf16LeBom);
    EXPECT_EQ(decodeText(readBytes(created)).text,
              u"[frmMain]\r\nGroupBox1=Now Playing \u25b6\r\n[Misc]\r\nk=" + snowman + u"\r\n");

    EXPECT_FALSE(profile->WriteString(u16(dir / "missing" / "x.ini"), u"S", u"k", u"v"));
    EXPECT_FALSE(profile->WriteString(u16(dir.path()), u"S", u"k", u"v")) << "a folder";
}

// Windows rewrites the whole file with CR LF line ends; what matters here is that the key of
// a CR file is replaced, not added a second time.
TEST(Win32PrivateProfile, ReplacesTheKeyOfACrFile) {
    TempDir dir;
    auto profile = makePlatformPrivateProfile();
    const auto file = dir / "cr_only.ini";
    std::filesystem::copy_file(dataPath("cr_only.ini"), file);
    ASSERT_TRUE(profile->WriteString(u16(file), u"frmMain", u"lblSong", u"Title"));
    ASSERT_TRUE(profile->WriteString(u16(file), u"frmMain", u"added", u"a"));
    EXPECT_EQ(profile->GetString(u16(file), u"frmMain", u"lblSong", u""), u"Title");
    EXPECT_EQ(profile->GetString(u16(file), u"frmMain", u"tabSettings", u""), u"Settings");
    EXPECT_EQ(profile->GetString(u16(file), u"Misc", u"k", u""), u"v");
    const std::string bytes = readBytes(file);
    EXPECT_EQ(bytes.find("lblSong="), bytes.rfind("lblSong=")) << bytes;
    EXPECT_NE(bytes.find("added=a"), std::string::npos) << bytes;
}

// Each shipped file, as laid out beside the program, reads as the same text as its UTF-8
// source, through the functions the program uses.
TEST(Win32PrivateProfile, TheBuiltLanguageFilesAreUtf16AndReadAsTheirSources) {
    const std::filesystem::path built = TUNEBEACON_BUILT_LANG_DIR;
    for (const auto& entry : std::filesystem::directory_iterator(TUNEBEACON_LANG_SOURCE)) {
        SCOPED_TRACE(entry.path().filename().string());
        const std::string bytes = readBytes(built / entry.path().filename());
        ASSERT_GE(bytes.size(), 2u);
        EXPECT_EQ(bytes.substr(0, 2), "\xff\xfe");
        EXPECT_EQ(decodeText(bytes).text, fromUtf8(readBytes(entry.path())));
    }
    auto profile = makePlatformPrivateProfile();
    const auto ptBr = u16(built / "pt-BR.ini");
    EXPECT_EQ(profile->GetString(ptBr, u"frmMain", u"tabSettings", u""), u"Op\u00e7\u00f5es");
    EXPECT_EQ(profile->GetString(ptBr, u"frmMain", u"chkExternalAuth", u""),
              u"Usar autentica\u00e7\u00e3o externa");
}

} // namespace
} // namespace tb
