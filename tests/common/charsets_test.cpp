/*
 * Checks the decoding of bytes by a charset's name and the mapping of such names to Windows code
 * pages. Both give an optional: an unknown name yields nullopt, while bytes that cannot be decoded
 * yield replacement characters in an otherwise complete text.
 */
#include "common/charsets.h"

#include <gtest/gtest.h>

namespace tb {
namespace {

TEST(Charsets, TheSystemConverterReadsWhatServersName) {
    const struct {
        const char* charset;
        // Filled from a string literal, which ends at its first zero byte, so a row with such a
        // byte would need an explicit length.
        std::string bytes;
        std::u16string text;
    } cases[] = {
        // "Северный ветер"
        {"windows-1251", "\xD1\xE5\xE2\xE5\xF0\xED\xFB\xE9\x20\xE2\xE5\xF2\xE5\xF0",
         u"\u0421\u0435\u0432\u0435\u0440\u043d\u044b\u0439 \u0432\u0435\u0442\u0435\u0440"},
        // "Ирина Морозова"
        {"KOI8-R", "\xE9\xD2\xC9\xCE\xC1\x20\xED\xCF\xD2\xCF\xDA\xCF\xD7\xC1",
         u"\u0418\u0440\u0438\u043d\u0430 \u041c\u043e\u0440\u043e\u0437\u043e\u0432\u0430"},
        {"iso-8859-5", "\xB2\xD5\xE2\xD5\xE0", u"\u0412\u0435\u0442\u0435\u0440"},
        // "北の灯り" in the two Japanese encodings
        {"Shift_JIS", "\x96\x6B\x82\xCC\x93\x94\x82\xE8", u"\u5317\u306e\u706f\u308a"},
        {"euc-jp", "\xCB\xCC\xA4\xCE\xC5\xF4\xA4\xEA", u"\u5317\u306e\u706f\u308a"},
        {"gbk", "\xB1\xB1\xB7\xBD\xB5\xC4\xB5\xC6", u"\u5317\u65b9\u7684\u706f"},
        {"big5", "\xA5\x5F\xA4\xE8\xBF\x4F", u"\u5317\u65b9\u71c8"},
        {"euc-kr", "\xBA\xCF\xC2\xCA\x20\xB5\xEE\xBA\xD2", u"\ubd81\ucabd \ub4f1\ubd88"},
        {"koi8-r", "", u""},
    };
    // The rows mix upper and lower case in the names, and the last one shows that empty input
    // under a known name gives empty text, not nullopt. The name is printed on failure to tell the
    // rows apart.
    for (const auto& c : cases)
        EXPECT_EQ(decodeCharset(c.charset, c.bytes), c.text) << c.charset;
}

TEST(Charsets, UnknownNamesAndNamesCarryingOptionsAreRefused) {
    // The bytes are plain ASCII, so only the name can be the reason for refusal. Suffixes such as
    // //TRANSLIT and //IGNORE are options to iconv, and would change how bad bytes are treated if
    // they got through. The last name begins with a known charset, so a matching start must not be
    // enough.
    for (const char* name : {"x-made-up", "koi8-r//TRANSLIT", "utf-8//IGNORE", "koi8-r,ignore",
                             "koi8 r", "", "windows-1251-and-then-forty-characters-more"})
        EXPECT_EQ(decodeCharset(name, "abc"), std::nullopt) << name;
}

TEST(Charsets, BytesThatStartNoCharacterBecomeOneReplacementEach) {
    // 0x82 opens a two-byte character in Shift_JIS; a space cannot follow it, nor can the end.
    EXPECT_EQ(decodeCharset("shift_jis", "a\x82"), u"a\uFFFD");
    // The stray 0x82 costs one replacement and the space after it is kept; the later 0x82 0xCC is
    // a whole character again.
    EXPECT_EQ(decodeCharset("shift_jis", "\x82 b\x82\xCC"), u"\uFFFD b\u306e");
    // Many of them neither stop nor lose the conversion.
    std::string bytes;
    std::u16string text;
    // Each round adds two bytes and expects two UTF-16 units, so 40000 bytes must give 40000
    // units. The valid pair appended at the end shows that the converter is still in step after
    // 20000 errors.
    for (int i = 0; i < 20000; ++i) {
        bytes += "\x82 ";
        text += u"\uFFFD ";
    }
    EXPECT_EQ(decodeCharset("shift_jis", bytes + "\x82\xCC"), text + u"\u306e");
}

TEST(Charsets, WindowsCodePagesByAnyCommonSpelling) {
    const struct {
        const char* name;
        // nullopt means that no code page is given for the name, which holds for utf-8 as well as
        // for made-up names.
        std::optional<unsigned> codePage;
    } cases[] = {
        {"windows-1251", 1251u},
        {"CP1251", 1251u},
        {"Windows_1251", 1251u},
        {"koi8-r", 20866u},
        {"KOI8-U", 21866u},
        {"iso-8859-5", 28595u},
        {"ISO_8859-5", 28595u},
        {"iso-8859-15", 28605u},
        {"Shift_JIS", 932u},
        {"x-sjis", 932u},
        {"EUC-JP", 20932u},
        {"gb2312", 936u},
        {"GBK", 936u},
        {"gb18030", 54936u},
        {"Big5", 950u},
        {"euc-kr", 949u},
        {"utf-8", std::nullopt},
        {"x-made-up", std::nullopt},
        {"koi8-r//translit", std::nullopt},
    };
    // Case does not matter, and an underscore counts as a hyphen: Windows_1251 and windows-1251
    // both give 1251. Different names may also share a page, as gb2312 and GBK do with 936.
    for (const auto& c : cases)
        EXPECT_EQ(windowsCodePageOf(c.name), c.codePage) << c.name;
}

} // namespace
} // namespace tb
