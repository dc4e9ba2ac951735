// The INI reader and writer against the private-profile rules, on small fixture files.
#include "localization/private_profile.h"

#include "localization/text_encoding.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tb {
namespace {

using test::dataPath;
using test::lineEndReadCases;
using test::ProfileReadCase;
using test::readBytes;
using test::TempDir;
using test::u16;
using test::writeBytes;

// Every case goes through one profile object, so a read must not depend on the file, section or
// key asked for before it.
TEST(PrivateProfileRead, FollowsThePlatformRules) {
    // Each of these characters has a place in Windows-1252, so the same text can be expected from
    // all the encodings. The snowman has none there and is added only for the UTF-16 file.
    const std::u16string cafe = u"Caf\u00e9 M\u00fcller \u2013 \u20ac5";
    // Blanks are trimmed first, then one pair of equal quotes comes off, which protects the blanks
    // inside it; a lone or mismatched quote stays. The default is used only when the key is not
    // found, so a key with an empty value returns an empty text. Values and defaults are cut at
    // 2047 characters, and a quoted value of 2047 comes back whole, so its quotes do not count
    // towards the limit.
    std::vector<ProfileReadCase> cases = {
        {"blanks around the value", "rules.ini", u"Main", u"spaced", u"DEF", u"spaced value"},
        {"tabs around the value", "rules.ini", u"Main", u"tabbed", u"DEF", u"value with tab"},
        {"double quotes", "rules.ini", u"Main", u"dq", u"DEF", u"  double quoted  "},
        {"single quotes", "rules.ini", u"Main", u"sq", u"DEF", u"  single quoted  "},
        {"mismatched quotes", "rules.ini", u"Main", u"mis1", u"DEF", u"\"abc'"},
        {"opening quote only", "rules.ini", u"Main", u"mis2", u"DEF", u"\"abc"},
        {"closing quote only", "rules.ini", u"Main", u"mis3", u"DEF", u"abc\""},
        {"quotes inside", "rules.ini", u"Main", u"inner", u"DEF", u"a \"b\" c"},
        {"blanks trimmed before quotes", "rules.ini", u"Main", u"dq_out", u"DEF", u"x"},
        {"a lone quote", "rules.ini", u"Main", u"lone", u"DEF", u"\""},
        {"empty value is no default", "rules.ini", u"Main", u"empty", u"DEF", u""},
        {"section in other case", "rules.ini", u"MIXEDcase", u"MixedCase", u"DEF", u"mc"},
        {"key in other case", "rules.ini", u"mixedcase", u"MIXEDCASE", u"DEF", u"mc"},
        {"first of duplicate keys", "rules.ini", u"Main", u"dup", u"DEF", u"first"},
        {"a second section of the name", "rules.ini", u"Main", u"late", u"DEF", u"DEF"},
        {"line without =", "rules.ini", u"Main", u"nokeyline", u"DEF", u"DEF"},
        {"comment is not the key", "rules.ini", u"Main", u"commented", u"DEF", u"DEF"},
        {"comment line read as its key", "rules.ini", u"Main", u";commented", u"DEF", u"yes"},
        {"no comments inside values", "rules.ini", u"Main", u"inline", u"DEF",
         u"value ; not a comment"},
        {"# starts no comment", "rules.ini", u"Main", u"#hash", u"DEF", u"yes"},
        {"indented key with blanks", "rules.ini", u"Main", u"indented key", u"DEF", u"iv"},
        {"blanks in the section line", "rules.ini", u"Spaced Section", u"k", u"DEF", u"v"},
        {"missing key", "rules.ini", u"Main", u"nosuchkey", u"DEF", u"DEF"},
        {"default loses trailing blanks", "rules.ini", u"Main", u"nosuchkey", u"DEF  ", u"DEF"},
        {"default keeps leading blanks", "rules.ini", u"Main", u"nosuchkey", u" DEF", u" DEF"},
        {"empty default", "rules.ini", u"Main", u"nosuchkey", u"", u""},
        {"missing section", "rules.ini", u"NoSection", u"k", u"DEF", u"DEF"},
        {"missing file", "no-such-file.ini", u"S", u"k", u"DEF", u"DEF"},
        {"long value cut", "rules.ini", u"Long", u"long", u"DEF", std::u16string(2047, u'x')},
        {"key after a long line", "rules.ini", u"Long", u"after", u"DEF", u"ok"},
        {"2047 characters in quotes", "rules.ini", u"Long", u"2047", u"DEF",
         std::u16string(2047, u'y')},
        {"long default cut", "rules.ini", u"Long", u"none", std::u16string(3000, u'd'),
         std::u16string(2047, u'd')},
        {"UTF-16LE with byte-order mark", "utf16le.ini", u"Sec", u"name", u"DEF",
         cafe + u" \u2603"},
        {"Windows-1252", "windows1252.ini", u"Sec", u"name", u"DEF", cafe},
        {"UTF-8 with byte-order mark", "utf8_bom.ini", u"Sec", u"name", u"DEF", cafe},
        {"UTF-8 without byte-order mark", "utf8.ini", u"Sec", u"name", u"DEF", cafe},
    };
    // begin and end come from two calls, which works because lineEndReadCases returns a reference
    // to one static vector.
    cases.insert(cases.end(), lineEndReadCases().begin(), lineEndReadCases().end());
    auto profile = makePlatformPrivateProfile();
    for (const auto& c : cases)
        EXPECT_EQ(profile->GetString(u16(dataPath(c.file)), c.section, c.key, c.defaultValue),
                  c.expected)
            << c.what;
}

// Both versions of the file have the same length, so a reader that kept a copy and compared only
// sizes would still answer "one". After the removal the default comes back, not the last value.
TEST(PrivateProfileRead, KeepsNoCopyBetweenCalls) {
    TempDir dir;
    const auto file = dir / "live.ini";
    auto profile = makePlatformPrivateProfile();
    writeBytes(file, "[S]\r\nk=one\r\n");
    EXPECT_EQ(profile->GetString(u16(file), u"S", u"k", u""), u"one");
    writeBytes(file, "[S]\r\nk=two\r\n");
    EXPECT_EQ(profile->GetString(u16(file), u"S", u"k", u""), u"two");
    std::filesystem::remove(file);
    EXPECT_EQ(profile->GetString(u16(file), u"S", u"k", u"gone"), u"gone");
}

TEST(PrivateProfileWrite, ReplacesInPlaceAppendsKeysAndSectionsAndKeepsOtherLines) {
    TempDir dir;
    const auto file = dir / "w1.ini";
    // The writes go to a copy, so the fixture stays as it is for later runs.
    std::filesystem::copy_file(dataPath("writes.ini"), file);
    auto profile = makePlatformPrivateProfile();
    const auto f = u16(file);
    // The writes build on each other and the bytes are compared once at the end, so a failed write
    // stops the test here. Replacing a1 changes that line only and leaves its place in the
    // section.
    ASSERT_TRUE(profile->WriteString(f, u"A", u"a1", u"new"));
    // A new key goes below the last line of its section that is not blank, here the comment in A,
    // and above the blank line before [B].
    ASSERT_TRUE(profile->WriteString(f, u"a", u"A3", u"added")); // section matched in any case
    ASSERT_TRUE(profile->WriteString(f, u"C", u"c1", u"v"));
    // The blanks around the value are not written, so the file gets "a4=trail".
    ASSERT_TRUE(profile->WriteString(f, u"A", u"a4", u"  trail "));
    // Quotes are written as given. They keep the blanks inside, and the read below takes them off
    // again.
    ASSERT_TRUE(profile->WriteString(f, u"A", u"a5", u"\"  q  \""));
    ASSERT_TRUE(profile->WriteString(f, u"B", u"B2", u"z")); // the key keeps its spelling
    // Unlike Windows, which rewrites the file from what it parsed, the blank line that
    // separates the sections stays.
    EXPECT_EQ(readBytes(file), "; header comment\r\n[A]\r\na1=new\r\na2=keep\r\n; comment in A\r\n"
                               "A3=added\r\na4=trail\r\na5=\"  q  \"\r\n\r\n[B]\r\nb1=x\r\nb2=z\r\n"
                               "[C]\r\nc1=v\r\n");
    EXPECT_EQ(profile->GetString(f, u"A", u"a4", u"DEF"), u"trail");
    EXPECT_EQ(profile->GetString(f, u"A", u"a5", u"DEF"), u"  q  ");
    // The folder must hold one entry, w1.ini itself.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
        << "no temporary file is left beside it";
}

// Reads use only the first section of a name, so a key written to the second one could not be read
// back. The names match in any case, which makes [s] a second [S]: its "k=2" stays, and "new" is
// inserted above it, not at the end of the file.
TEST(PrivateProfileWrite, OnlyTheFirstOfTwoSectionsOfTheNameChanges) {
    TempDir dir;
    const auto file = dir / "twice.ini";
    writeBytes(file, "[S]\nk=1\n[s]\nk=2\nlast=x");
    auto profile = makePlatformPrivateProfile();
    ASSERT_TRUE(profile->WriteString(u16(file), u"S", u"k", u"one"));
    ASSERT_TRUE(profile->WriteString(u16(file), u"S", u"new", u"n"));
    ASSERT_TRUE(profile->WriteString(u16(file), u"T", u"t", u"t"));
    // LF line ends stay LF, and the last line gets the line end it lacked.
    EXPECT_EQ(readBytes(file), "[S]\nk=one\nnew=n\n[s]\nk=2\nlast=x\n[T]\nt=t\n");
}

// If a lone CR did not end a line, the whole file would look like one line and lblSong would be
// added a second time instead of replaced.
TEST(PrivateProfileWrite, ReplacesTheKeyOfACrFileAndKeepsEveryLineEnd) {
    TempDir dir;
    auto profile = makePlatformPrivateProfile();
    const auto cr = dir / "cr_only.ini";
    std::filesystem::copy_file(dataPath("cr_only.ini"), cr);
    ASSERT_TRUE(profile->WriteString(u16(cr), u"frmMain", u"lblSong", u"Title"));
    ASSERT_TRUE(profile->WriteString(u16(cr), u"frmMain", u"added", u"a"));
    ASSERT_TRUE(profile->WriteString(u16(cr), u"New", u"n", u"1"));
    // The first CR after "added=a" ends that line and the second is the blank line before [Misc],
    // so the new key went above the blank line.
    EXPECT_EQ(readBytes(cr), "; classic Mac line ends: a lone CR ends each line\r[frmMain]\r"
                             "tabSettings=Settings\rlblSong=Title\radded=a\r\r[Misc]\rk=v\r"
                             "[New]\rn=1\r");

    const auto mixed = dir / "mixed_line_ends.ini";
    std::filesystem::copy_file(dataPath("mixed_line_ends.ini"), mixed);
    // The three replaced keys end in LF, CR and CR. Only the value may change, since a different
    // end could join with the next character: e is followed by a blank line ending in CR LF.
    ASSERT_TRUE(profile->WriteString(u16(mixed), u"S", u"b", u"two"));
    ASSERT_TRUE(profile->WriteString(u16(mixed), u"S", u"e", u"five"));
    ASSERT_TRUE(profile->WriteString(u16(mixed), u"T", u"k", u"c"));
    // Each line keeps its own end; the added key takes the file's first, CR LF.
    ASSERT_TRUE(profile->WriteString(u16(mixed), u"S", u"g", u"7"));
    // The value of k stops at the CR, so "c" replaces only "a" and the "b" after it stays as a
    // line of its own.
    EXPECT_EQ(readBytes(mixed), "; every kind of line end in one file\r\n[S]\ra=1\rb=two\nc=3\r\n"
                                "d=4\n\re=five\r\r\nf=6\ng=7\r\n[T]\nk=c\rb\n");
}

TEST(PrivateProfileWrite, KeepsTheEncodingOfTheFile) {
    TempDir dir;
    auto profile = makePlatformPrivateProfile();
    // The second character fits Windows-1252 and the snowman does not, so this text forces the
    // change of encoding tested below.
    const std::u16string snowman = u"Z\u00f6\u2603";

    const auto utf16 = dir / "utf16le.ini";
    std::filesystem::copy_file(dataPath("utf16le.ini"), utf16);
    ASSERT_TRUE(profile->WriteString(u16(utf16), u"Sec", u"name2", snowman));
    const auto utf16Bytes = readBytes(utf16);
    // Decoding both files compares the old text and the new line without spelling out UTF-16
    // bytes. The encoding is checked separately, because the text alone would not show a changed
    // one.
    EXPECT_EQ(decodeText(utf16Bytes).encoding, TextEncoding::Utf16LeBom);
    EXPECT_EQ(decodeText(utf16Bytes).text,
              decodeText(readBytes(dataPath("utf16le.ini"))).text + u"name2=" + snowman + u"\r\n");

    const auto bom = dir / "utf8_bom.ini";
    std::filesystem::copy_file(dataPath("utf8_bom.ini"), bom);
    ASSERT_TRUE(profile->WriteString(u16(bom), u"Sec", u"name2", snowman));
    // Comparing raw bytes shows that the mark is still at the start and that nothing before the
    // new line changed.
    EXPECT_EQ(readBytes(bom),
              readBytes(dataPath("utf8_bom.ini")) + "name2=" + toUtf8(snowman) + "\r\n");

    // Windows-1252 stays so while the text fits it, so the other lines keep their bytes...
    const auto ansi = dir / "windows1252.ini";
    std::filesystem::copy_file(dataPath("windows1252.ini"), ansi);
    ASSERT_TRUE(profile->WriteString(u16(ansi), u"Sec", u"more", u"\u00e9\u20ac"));
    // In Windows-1252 the two characters are the single bytes E9 and 80; UTF-8 would need two and
    // three.
    EXPECT_EQ(readBytes(ansi), readBytes(dataPath("windows1252.ini")) + "more=\xe9\x80\r\n");
    // ...and turns into UTF-8 for a character it has no place for, losing nothing.
    ASSERT_TRUE(profile->WriteString(u16(ansi), u"Sec", u"snow", snowman));
    EXPECT_EQ(decodeText(readBytes(ansi)).encoding, TextEncoding::Utf8);
    // An old value must read the same after the change. The whole file has to be encoded anew for
    // that, as the old single bytes would not be valid UTF-8.
    EXPECT_EQ(profile->GetString(u16(ansi), u"Sec", u"name", u""),
              u"Caf\u00e9 M\u00fcller \u2013 \u20ac5");
    EXPECT_EQ(profile->GetString(u16(ansi), u"Sec", u"snow", u""), snowman);
}

TEST(PrivateProfileWrite, CreatesAMissingFileAsUtf8AndFailsWithoutItsFolder) {
    TempDir dir;
    auto profile = makePlatformPrivateProfile();
    const auto created = dir / "new.ini";
    ASSERT_TRUE(profile->WriteString(u16(created), u"S", u"k", u"Caf\u00e9 \u20ac \u2603"));
    // A new file gets no byte-order mark and uses CR LF, and its section line is written before
    // the key.
    EXPECT_EQ(readBytes(created), "[S]\r\nk=Caf\xc3\xa9 \xe2\x82\xac \xe2\x98\x83\r\n");
    EXPECT_EQ(profile->GetString(u16(created), u"S", u"k", u""), u"Caf\u00e9 \u20ac \u2603");

    // A missing folder is not created. This failure and the two below are reported through the
    // return value, not by an exception.
    EXPECT_FALSE(profile->WriteString(u16(dir / "missing" / "x.ini"), u"S", u"k", u"v"));
    writeBytes(dir / "plain", "not a folder");
    EXPECT_FALSE(profile->WriteString(u16(dir / "plain" / "x.ini"), u"S", u"k", u"v"));
    EXPECT_FALSE(profile->WriteString(u16(dir.path()), u"S", u"k", u"v")) << "a folder";
}

TEST(PrivateProfileWrite, KeepsTheFilesPermissionsAndFollowsALink) {
    TempDir dir;
    const auto target = dir / "real.ini";
    writeBytes(target, "[S]\r\nk=1\r\n");
    std::filesystem::permissions(target, std::filesystem::perms(0640));
    std::filesystem::create_symlink(target, dir / "link.ini");
    auto profile = makePlatformPrivateProfile();
    ASSERT_TRUE(profile->WriteString(u16(dir / "link.ini"), u"S", u"k", u"2"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.ini"));
    EXPECT_EQ(readBytes(target), "[S]\r\nk=2\r\n");
    EXPECT_EQ(std::filesystem::status(target).permissions(), std::filesystem::perms(0640));
}

TEST(PrivateProfileWrite, LeftoversOfWritersThatAreGoneAreRemoved) {
    TempDir dir;
    // The child ends at once and lends its process number to the leftovers. It uses _exit so that
    // the exit handlers and buffered output copied from the test program do not run a second time.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    // A failed fork returns -1, which waitpid would take as "any child". The wait itself is needed
    // because a child that has ended keeps its number until its parent collects it, and would
    // still seem to exist.
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    const std::string gone = std::to_string(child), alive = std::to_string(::getpid());
    // A leftover is named with a dot, the file's name, ".tmp", the writer's process number, a
    // hyphen and a further number. It goes only if that process no longer exists.
    const std::vector<std::string> removed = {".currlang.ini.tmp" + gone + "-0",
                                              ".currlang.ini.tmp" + gone + "-17"};
    // Each of these misses one condition: the writer is still running, the last number is missing,
    // "x" is no process number, the name belongs to another file, or the leading dot is missing.
    // The last is the language file itself.
    const std::vector<std::string> kept = {
        ".currlang.ini.tmp" + alive + "-0", // a write in progress
        ".currlang.ini.tmp" + gone,         ".currlang.ini.tmpx-1", ".other.ini.tmp" + gone + "-0",
        "currlang.ini.tmp" + gone + "-0",   "currlang.ini"};
    for (const auto& name : removed)
        writeBytes(dir / name, "[S]\r\n");
    for (const auto& name : kept)
        writeBytes(dir / name, "[S]\r\n");
    makePlatformPrivateProfile()->RemoveLeftovers(u16(dir / "currlang.ini"));
    for (const auto& name : removed)
        EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
    for (const auto& name : kept)
        EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
}

} // namespace
} // namespace tb
