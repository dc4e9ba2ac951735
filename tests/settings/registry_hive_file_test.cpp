/*
 * Checks what lies beneath the settings: the rules that turn a raw value into an integer or a
 * string, the registry editor's text format, and the hive that holds keys and values in memory.
 * parseRegFile() turns text into a Hive, formatRegFile() turns a Hive back into text, and the read
 * rules take a value found in one of its keys. Several tests close that circle and compare the
 * hive read back with the one written, so types, bytes and names must survive it. Input outside
 * the format has to raise a RegFileError that carries the number of the offending line.
 */
#include "common/app_error.h"
#include "common/utf.h"
#include "settings/registry_hive_file.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tb {
namespace {

constexpr char16_t kKey[] = u"HKEY_CURRENT_USER\\Software\\Tunebeacon";

// Takes type and bytes as they are, which allows combinations that dwordValue() and stringValue()
// do not give, such as a string without its NUL or a number of two bytes.
RegValue raw(std::uint32_t type, std::vector<std::uint8_t> data) {
    return {type, std::move(data)};
}

// Returns the message, or "no error" when the call succeeds, so a missing error shows up as a
// plain mismatch. Exceptions other than AppError pass through and fail the test.
std::string errorOf(auto&& read) {
    try {
        read();
    } catch (const AppError& e) {
        return toUtf8(e.message());
    }
    return "no error";
}

// More than 4 bytes fail before the type is looked at. A string of n characters takes 2 * (n + 1)
// bytes, so "500" with 8 fails on size and "5" with 4 on type. Fewer bytes are accepted for a
// dword and the rest count as zero: 34 12 is 0x1234, which is 4660.
TEST(RegistryReadRules, IntegersFailOnSizeFirstAndThenOnType) {
    struct Case {
        const char* what;
        // Empty stands for a value that is not there, and is passed to the rule as a null pointer.
        std::optional<RegValue> value;
        std::string outcome; // the number, or the error
    } cases[] = {
        {"dword", dwordValue(500), "500"},
        {"negative dword", dwordValue(-7), "-7"},
        {"missing", std::nullopt, "Failed to get data for 'PoolInterval'"},
        {"three-digit string: 8 bytes", stringValue(u"500"),
         "Failed to get data for 'PoolInterval'"},
        {"one-digit string fits 4 bytes", stringValue(u"5"),
         "Invalid data type for 'PoolInterval'"},
        {"empty string", stringValue(u""), "Invalid data type for 'PoolInterval'"},
        {"qword", raw(kRegQword, std::vector<std::uint8_t>(8, 0)),
         "Failed to get data for 'PoolInterval'"},
        {"4-byte binary", raw(kRegBinary, {1, 0, 0, 0}), "Invalid data type for 'PoolInterval'"},
        {"big-endian dword", raw(kRegDwordBigEndian, {0, 0, 0, 1}),
         "Invalid data type for 'PoolInterval'"},
        {"short dword", raw(kRegDword, {0x34, 0x12}), "4660"},
    };
    for (const auto& c : cases) {
        std::string got;
        try {
            got = std::to_string(readIntegerRule(c.value ? &*c.value : nullptr, u"PoolInterval"));
        } catch (const AppError& e) {
            got = toUtf8(e.message());
        }
        EXPECT_EQ(got, c.outcome) << c.what;
    }
}

// A missing string is empty and no error, unlike a missing integer. An expandable string is
// returned with its percent signs, not expanded. Data without a NUL ends where its bytes end.
TEST(RegistryReadRules, StringsStopAtNulAndRefuseOtherTypesWithData) {
    const RegValue expand = raw(kRegExpandSz, stringValue(u"%APPDATA%").data);
    // The third code unit is zero, so reading stops after "de" and the x behind it is never seen.
    const RegValue embedded = raw(kRegSz, {'d', 0, 'e', 0, 0, 0, 'x', 0, 0, 0});
    const RegValue unterminated = raw(kRegSz, {'d', 0, 'e', 0});
    EXPECT_EQ(readStringRule(nullptr, u"Language"), u"");
    EXPECT_EQ(readStringRule(&expand, u"Language"), u"%APPDATA%");
    EXPECT_EQ(readStringRule(&embedded, u"Language"), u"de");
    EXPECT_EQ(readStringRule(&unterminated, u"Language"), u"de");
    const RegValue emptyBinary = raw(kRegBinary, {});
    EXPECT_EQ(readStringRule(&emptyBinary, u"Language"), u"") << "no data, nothing to refuse";
    const RegValue dword = dwordValue(1);
    EXPECT_EQ(errorOf([&] { readStringRule(&dword, u"Language"); }),
              "Invalid data type for 'Language'");
}

TEST(RegFile, ReadsWhatAPersonTypesAndTheRegistryEditorExports) {
    // Mixes what the reader has to put up with: a byte order mark, CRLF line ends, a comment, a
    // root key in lower case, spaces round a name, a dword of one digit, escaped quotes and
    // backslashes, a hex list running over two lines, and deletions.
    const std::string text = "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
                             "\r\n"
                             "; settings of Tunebeacon\r\n"
                             "[hkey_current_user\\Software\\Tunebeacon]\r\n"
                             "\"PoolInterval\"=dword:000001F4\r\n"
                             "  \"ExternalAuth\" = dword:1\r\n"
                             "\"Language\"=\"Espa\xC3\xB1ol \\\"nuevo\\\" C:\\\\x\"\r\n"
                             "\"Odd\"=hex(2):25,00,41,00,\\\r\n"
                             "  25,00,00,00\r\n"
                             "\"Blob\"=hex:\r\n"
                             "@=\"default\"\r\n"
                             "\"Gone\"=dword:2\r\n"
                             "\"Gone\"=-\r\n"
                             "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
                             "[-HKEY_CURRENT_USER\\Software\\Other]\r\n";
    const Hive hive = parseRegFile(text);
    // The Other key is created and then removed by the line with the minus sign, so only one key
    // is left.
    ASSERT_EQ(hive.keys().size(), 1u);
    const HiveKey* key = hive.find(kKey);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(readIntegerRule(key->find(u"poolinterval"), u"PoolInterval"), 500);
    EXPECT_EQ(readIntegerRule(key->find(u"ExternalAuth"), u"ExternalAuth"), 1);
    EXPECT_EQ(readStringRule(key->find(u"Language"), u"Language"), u"Español \"nuevo\" C:\\x");
    // The backslash at the end of the first line joins both lists into eight bytes, and the 2 in
    // hex(2) is the type, an expandable string.
    EXPECT_EQ(*key->find(u"Odd"), raw(kRegExpandSz, {0x25, 0, 0x41, 0, 0x25, 0, 0, 0}));
    EXPECT_EQ(*key->find(u"Blob"), raw(kRegBinary, {}));
    // The @ sign stands for the key's default value, which is kept under an empty name.
    EXPECT_EQ(readStringRule(key->find(u""), u""), u"default");
    // A minus sign in place of the data deletes a value set earlier in the same file.
    EXPECT_EQ(key->find(u"Gone"), nullptr);
}

TEST(RegFile, ReadsTheRegistryEditorsOwnUtf16Files) {
    const std::u16string text =
        u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Tunebeacon]\r\n"
        u"\"Language\"=\"日本語\"\r\n";
    // The mark FF FE announces UTF-16 with the low byte first, and the loop writes each unit in
    // that order: U+65E5 becomes E5 65.
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    EXPECT_EQ(readStringRule(parseRegFile(bytes).find(kKey)->find(u"Language"), u"Language"),
              u"日本語");
}

// Holds values that the readable forms would change, so they must be written as bytes instead. A
// dword of two bytes, for example, would come back with four if it were written as dword:.
TEST(RegFile, EveryValueReadsBackWithItsTypeAndBytes) {
    Hive hive;
    HiveKey& key = hive.create(kKey);
    key.set(u"PoolInterval", dwordValue(-1));
    key.set(u"Language", stringValue(u"Français \"q\" \\ tab\there"));
    key.set(u"Two lines", stringValue(u"a\r\nb"));      // not one line of text: kept as bytes
    key.set(u"Unterminated", raw(kRegSz, {'a', 0}));    // no NUL: "text" would add one
    key.set(u"Lone surrogate", stringValue(u"\xD800")); // not UTF-8 text
    key.set(u"Short dword", raw(kRegDword, {1, 2}));
    key.set(u"Name with \"quotes\" and \\", dwordValue(3));
    key.set(u"", stringValue(u"default"));
    // At two digits and a comma for each byte, 200 bytes need about 600 characters, which forces
    // the writer to continue the list over several lines of at most 80.
    key.set(u"Long", raw(kRegBinary, std::vector<std::uint8_t>(200, 0xAB)));
    key.set(u"Multi", raw(kRegMultiSz, stringValue(u"a").data));
    // A key without values must survive as well, so its header line has to be written.
    hive.create(u"HKEY_CURRENT_USER\\Software\\Empty");

    const std::string text = formatRegFile(hive);
    EXPECT_EQ(parseRegFile(text), hive) << text;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(line.size(), 80u) << line;
    EXPECT_NE(text.find("\"PoolInterval\"=dword:ffffffff\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Two lines\"=hex(1):"), std::string::npos) << text;
}

TEST(RegFile, HalfASurrogatePairInANameRefusesTheFileInsteadOfWritingOneItCannotRead) {
    // Only the UTF-16 form can hold one; written back as UTF-8 the name would come back
    // changed, or the whole file would no longer read. A value's data keeps its bytes.
    const auto utf16File = [](std::u16string_view text) {
        std::string bytes = "\xFF\xFE";
        for (char16_t c : text) {
            bytes.push_back(static_cast<char>(c & 0xFF));
            bytes.push_back(static_cast<char>(c >> 8));
        }
        return bytes;
    };
    const std::u16string head = u"Windows Registry Editor Version 5.00\r\n\r\n";
    const struct {
        std::u16string text;
        int line;
    } cases[] = {
        {head + u"[HKEY_CURRENT_USER\\Software\\Tune\xD861"
                u"beacon]\r\n",
         3},
        {head + u"[HKEY_CURRENT_USER\\Software\\Tunebeacon]\r\n\"Lang\xDC00\"=dword:1\r\n", 4},
    };
    for (const auto& c : cases) {
        try {
            parseRegFile(utf16File(c.text));
            // Reached only when parsing did not throw; without it an accepted file would pass the
            // test.
            ADD_FAILURE() << "accepted";
        } catch (const RegFileError& e) {
            EXPECT_EQ(e.line(), c.line) << e.what();
        }
    }
    // The same half pair in a value's data is accepted and has to survive being written as UTF-8
    // and read again.
    const Hive hive = parseRegFile(utf16File(
        head + u"[HKEY_CURRENT_USER\\Software\\Tunebeacon]\r\n\"Language\"=\"\xD800\"\r\n"));
    EXPECT_EQ(parseRegFile(formatRegFile(hive)), hive);
}

TEST(RegFile, WritesTheDefaultsAsAPersonWouldTypeThem) {
    Hive hive;
    HiveKey& key = hive.create(kKey);
    key.set(u"PoolInterval", dwordValue(500));
    key.set(u"Language", stringValue(u"en-US"));
    // The text is compared exactly: lines end in LF alone, dwords have eight lower-case digits,
    // and a blank line follows each key.
    EXPECT_EQ(formatRegFile(hive), "Windows Registry Editor Version 5.00\n"
                                   "\n"
                                   "[HKEY_CURRENT_USER\\Software\\Tunebeacon]\n"
                                   "\"PoolInterval\"=dword:000001f4\n"
                                   "\"Language\"=\"en-US\"\n"
                                   "\n");
    EXPECT_EQ(parseRegFile(""), Hive()) << "an empty file holds nothing";
}

TEST(RegFile, TextOutsideTheFormatIsRefusedWithItsLine) {
    const std::string head =
        "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\\Tunebeacon]\n";
    // Among the cases are a dword of nine digits, one more than fits, and a hex list whose last
    // line promises a continuation that never comes; the error names the line where that list
    // stands.
    struct Case {
        std::string text;
        int line;
    } cases[] = {
        {"REGEDIT4\n", 1},
        {"Windows Registry Editor Version 5.00\n\"Orphan\"=dword:1\n", 2},
        {head + "\"PoolInterval\"=dword:123456789\n", 3},
        {head + "\"PoolInterval\"=dword:\n", 3},
        {head + "\"PoolInterval\"=500\n", 3},
        {head + "\"Language\"=\"en-US\n", 3},
        {head + "\"Language\"=\"en\" x\n", 3},
        {head + "\"Language\"\n", 3},
        {head + "\"Blob\"=hex:1,2,zz\n", 3},
        {head + "\"Blob\"=hex(g):00\n", 3},
        {head + "\"Blob\"=hex:01,\\", 3}, // goes on past the end
        {head + "garbage\n", 3},
        {head + "[HKEY_NOWHERE\\Software]\n", 3},
        {head + "[HKEY_CURRENT_USER\\Software\n", 3},
        {head + "\"Language\"=\"Espa\xF1ol\"\n", 3}, // Latin-1, not UTF-8
    };
    for (const auto& c : cases) {
        try {
            parseRegFile(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const RegFileError& e) {
            EXPECT_EQ(e.line(), c.line) << c.text << " -> " << e.what();
        }
    }
}

// One backslash at either end is dropped, but an empty part in the middle or an empty path gives
// an empty result instead of a key.
TEST(RegistryPaths, KeysAreFullPathsUnderTheCurrentUser) {
    EXPECT_EQ(currentUserKeyPath(u"Software\\Tunebeacon"), kKey);
    EXPECT_EQ(currentUserKeyPath(u"\\Software\\Tunebeacon\\"), kKey);
    EXPECT_EQ(currentUserKeyPath(u"Software\\\\Tunebeacon"), u"");
    EXPECT_EQ(currentUserKeyPath(u""), u"");
    Hive hive;
    hive.create(u"HKEY_CURRENT_USER\\Software\\Tunebeacon\\Sub");
    // A key exists as soon as something lies beneath it, even if it was never created itself. The
    // comparison works on whole path parts, so "Soft" does not match "Software".
    EXPECT_TRUE(hive.exists(u"hkey_current_user\\software"));
    EXPECT_FALSE(hive.exists(u"HKEY_CURRENT_USER\\Soft"));
}

TEST(Hive, NamesAreFoundWithoutRegardToCaseAndKeepTheirOrder) {
    Hive hive;
    HiveKey& key = hive.create(kKey);
    key.set(u"PoolInterval", dwordValue(500));
    key.set(u"Language", stringValue(u"en-US"));
    key.set(u"POOLINTERVAL", dwordValue(250)); // the same value, replaced where it stands
    ASSERT_NE(key.find(u"poolinterval"), nullptr);
    EXPECT_EQ(*key.find(u"poolinterval"), dwordValue(250));
    EXPECT_EQ(key.values().front().first, u"PoolInterval") << "the first spelling stays";
    // The result tells whether there was something to delete, so the second call returns false and
    // is no error.
    EXPECT_TRUE(key.erase(u"language"));
    EXPECT_FALSE(key.erase(u"Language"));
    key.set(u"Language", stringValue(u"de-DE")); // added again: now the last
    EXPECT_EQ(key.values().back().first, u"Language");
    EXPECT_EQ(key.values().size(), 2u);

    hive.create(u"HKEY_CURRENT_USER\\Software\\Tune"); // shares the start of the name only
    hive.create(u"HKEY_CURRENT_USER\\Software\\Tunebeacon\\Sub\\Deeper");
    // Creating a key that is already there, in whatever spelling, returns that same key; comparing
    // the addresses shows that no second one was made.
    EXPECT_EQ(&hive.create(u"hkey_current_user\\SOFTWARE\\tunebeacon"), hive.find(kKey));
    // Takes the key and everything below it, here Sub\\Deeper, and with it Sub, which existed only
    // as its parent. Tune stays because it merely begins with the same letters.
    hive.removeTree(u"HKEY_CURRENT_USER\\software\\TUNEBEACON");
    EXPECT_EQ(hive.find(kKey), nullptr);
    EXPECT_FALSE(hive.exists(u"HKEY_CURRENT_USER\\Software\\Tunebeacon\\Sub"));
    EXPECT_TRUE(hive.exists(u"HKEY_CURRENT_USER\\Software\\Tune"));
    EXPECT_EQ(hive.keys().size(), 1u);
}

TEST(Hive, ACopyIsFoundAndChangedApartFromItsOriginal) {
    // The settings are changed on a copy, which replaces the hive once it is stored.
    Hive original;
    original.create(kKey).set(u"Language", stringValue(u"en-US"));
    // The copy has to find its own keys and values. A lookup that still led into the original
    // would let the changes below show up there.
    Hive copy = original;
    copy.find(kKey)->set(u"language", stringValue(u"fr-FR"));
    copy.create(u"HKEY_CURRENT_USER\\Software\\Other");
    EXPECT_EQ(*original.find(kKey)->find(u"Language"), stringValue(u"en-US"));
    EXPECT_EQ(*copy.find(kKey)->find(u"Language"), stringValue(u"fr-FR"));
    EXPECT_EQ(original.keys().size(), 1u);
    original = copy;
    // The copy is changed once more after the assignment, to show that the two are independent in
    // this direction too.
    copy.removeTree(kKey);
    ASSERT_NE(original.find(kKey), nullptr);
    EXPECT_EQ(*original.find(kKey)->find(u"LANGUAGE"), stringValue(u"fr-FR"));
}

TEST(RegFile, AFileOfManyValuesAndDeletionsReadsWhatItLeaves) {
    // Every value set, then every other one deleted, in one key, with many keys beside it: a
    // size that took minutes while names were looked up one by one.
    std::string text = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\"
                       "Tunebeacon]\n";
    constexpr int kValues = 20000;
    for (int i = 0; i < kValues; ++i)
        text += "\"V" + std::to_string(i) + "\"=dword:00000001\n";
    // Deletes the even numbers, 10000 of the 20000, and spells the names with a small v so that
    // the lookup without regard to case is exercised at this size.
    for (int i = 0; i < kValues; i += 2)
        text += "\"v" + std::to_string(i) + "\"=-\n";
    for (int i = 0; i < kValues; ++i)
        text += "[HKEY_CURRENT_USER\\Software\\K" + std::to_string(i) + "]\n";
    text += "[-HKEY_CURRENT_USER\\Software\\K1]\n";
    const Hive hive = parseRegFile(text);
    const HiveKey* key = hive.find(kKey);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->values().size(), static_cast<std::size_t>(kValues / 2));
    EXPECT_EQ(key->find(u"V0"), nullptr);
    EXPECT_NE(key->find(u"v1"), nullptr);
    // 20000 K keys and the program's own make 20001, less the K1 removed at the end.
    EXPECT_EQ(hive.keys().size(), static_cast<std::size_t>(kValues));
    EXPECT_FALSE(hive.exists(u"HKEY_CURRENT_USER\\Software\\K1"));
}

} // namespace
} // namespace tb
