// The registry accessor on the real Windows registry (Wine's under the tests): values of every
// type put there by another program, read back through the accessor's rules.
#include "common/app_error.h"
#include "common/utf.h"
#include "settings/registry.h"
#include "settings/registry_value.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <optional>

namespace tb {
namespace {

// A key of this test run's own under the current user, removed with everything in it.
struct TestKey {
    // The process id in the path keeps runs at the same time apart. path is set in the initialiser
    // list because wide() in the body points into it.
    TestKey()
        : path(u"Software\\TunebeaconTests\\" + fromAscii(std::to_string(GetCurrentProcessId()))) {
        RegCreateKeyExW(HKEY_CURRENT_USER, wide(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr);
    }
    ~TestKey() {
        // Windows keeps a deleted key until its last handle is closed, so the handle goes first.
        // The tree is deleted by path and takes subkeys such as Created with it.
        RegCloseKey(key);
        RegDeleteTreeW(HKEY_CURRENT_USER, wide());
    }
    // char16_t and wchar_t are both 16 bits wide on Windows, so the cast changes only the type.
    // The pointer is good as long as path is.
    const wchar_t* wide() const { return reinterpret_cast<const wchar_t*>(path.c_str()); }
    // Stores raw bytes under a chosen type without the accessor, so a test can make values the
    // accessor would not write. ASSERT_EQ needs a function returning void, and on failure it
    // leaves put, not the calling test.
    void put(const wchar_t* name, DWORD type, std::vector<std::uint8_t> data) const {
        ASSERT_EQ(RegSetValueExW(key, name, 0, type, data.data(), static_cast<DWORD>(data.size())),
                  ERROR_SUCCESS);
    }

    std::u16string path;
    HKEY key = nullptr;
};

// Gives either the text read or the error message, so one table cell can hold whichever is
// expected.
template <typename Read> std::string outcome(Read&& read) {
    try {
        return read();
    } catch (const AppError& e) {
        return toUtf8(e.message());
    }
}

TEST(Win32Registry, ReadsTheTypesOtherProgramsStoreByTheAccessorsRules) {
    TestKey test;
    const auto text = [](std::u16string_view s) { return stringValue(s).data; };
    test.put(L"dword", REG_DWORD, dwordValue(-7).data);
    test.put(L"digits", REG_SZ, text(u"500"));
    test.put(L"digit", REG_SZ, text(u"5"));
    test.put(L"expand", REG_EXPAND_SZ, text(u"%APPDATA%\\x"));
    // In UTF-16 this is a, null, b and no terminator of its own beyond the last null. A string
    // read stops at the first null and gives "a".
    test.put(L"nul inside", REG_SZ, {'a', 0, 0, 0, 'b', 0, 0, 0});
    test.put(L"binary4", REG_BINARY, {1, 0, 0, 0});
    test.put(L"qword", REG_QWORD, std::vector<std::uint8_t>(8, 1));
    test.put(L"multi", REG_MULTI_SZ, {'a', 0, 0, 0, 0, 0});
    test.put(L"empty binary", REG_BINARY, {});
    test.put(L"long text", REG_SZ, text(std::u16string(5000, u'x')));

    // An integer read goes by size first: more than 4 bytes gives "Failed to get data", and up to
    // 4 bytes of a type other than REG_DWORD gives "Invalid data type". So "5" fails on its type,
    // while the 6 bytes of multi and the 8 of qword fail on size. A string read takes REG_SZ and
    // REG_EXPAND_SZ, the latter without expanding it. An empty binary value and a missing one both
    // read as an empty string, though as integers they fail differently.
    struct Case {
        const char16_t* name;
        std::string integer, string;
    } cases[] = {
        {u"dword", "-7", "Invalid data type for 'dword'"},
        {u"digits", "Failed to get data for 'digits'", "500"},
        {u"digit", "Invalid data type for 'digit'", "5"},
        {u"expand", "Failed to get data for 'expand'", "%APPDATA%\\x"},
        {u"nul inside", "Failed to get data for 'nul inside'", "a"},
        {u"binary4", "Invalid data type for 'binary4'", "Invalid data type for 'binary4'"},
        {u"qword", "Failed to get data for 'qword'", "Invalid data type for 'qword'"},
        {u"multi", "Failed to get data for 'multi'", "Invalid data type for 'multi'"},
        {u"empty binary", "Invalid data type for 'empty binary'", ""},
        {u"long text", "Failed to get data for 'long text'", std::string(5000, 'x')},
        {u"missing", "Failed to get data for 'missing'", ""},
    };
    auto registry = makePlatformRegistry({});
    ASSERT_TRUE(registry->OpenKey(test.path, false));
    for (const auto& c : cases) {
        SCOPED_TRACE(toUtf8(c.name));
        EXPECT_EQ(outcome([&] { return std::to_string(registry->ReadInteger(c.name)); }),
                  c.integer);
        EXPECT_EQ(outcome([&] { return toUtf8(registry->ReadString(c.name)); }), c.string);
        EXPECT_EQ(registry->ValueExists(c.name), std::u16string_view(c.name) != u"missing");
    }
    registry->CloseKey();
}

TEST(Win32Registry, WritesTypedValuesCreatesKeysAndFailsWithoutAnOpenKey) {
    TestKey test;
    auto registry = makePlatformRegistry({});
    const std::u16string sub = test.path + u"\\Created";
    EXPECT_FALSE(registry->OpenKey(sub, false)) << "no key is made unless asked";
    ASSERT_TRUE(registry->OpenKey(u"\\" + sub, true)) << "a leading backslash changes nothing";
    registry->WriteInteger(u"PoolInterval", 500);
    // The last character lies outside Latin-1, so it comes back only if the text is not narrowed
    // on the way.
    registry->WriteString(u"Language", u"pt-BR \u2603");
    EXPECT_EQ(registry->ReadInteger(u"PoolInterval"), 500);
    EXPECT_EQ(registry->ReadString(u"Language"), u"pt-BR \u2603");
    EXPECT_TRUE(registry->DeleteValue(u"Language"));
    EXPECT_FALSE(registry->DeleteValue(u"Language"));
    registry->CloseKey();

    // What another program sees: the types and bytes the accessor wrote.
    DWORD type = 0;
    DWORD value = 0;
    // RegGetValueW takes the buffer size in here and hands the byte count back. RRF_RT_ANY lets
    // values of other types through, which leaves the type to the check below.
    DWORD size = sizeof value;
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, reinterpret_cast<const wchar_t*>(sub.c_str()),
                           L"PoolInterval", RRF_RT_ANY, &type, &value, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(value, 500u);

    EXPECT_EQ(outcome([&] {
                  registry->WriteInteger(u"x", 1);
                  return std::string("written");
              }),
              "Failed to set data for 'x'")
        << "no key is open";
    EXPECT_FALSE(registry->ValueExists(u"PoolInterval"));
}

} // namespace
} // namespace tb
