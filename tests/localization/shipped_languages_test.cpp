// The language files shipped in lang/: complete, in the same layout as en-US.ini.
#include "localization/private_profile.h"
#include "localization/text_encoding.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <set>

namespace tb {
namespace {

// For a section line the key is empty, so headers are compared along with the keys.
struct Line {
    std::string section, key;
};

// The section and key of each line; the lines that are neither fail the test.
std::vector<Line> layoutOf(const std::string& bytes, const std::string& name) {
    std::vector<Line> lines;
    std::string section;
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t end = bytes.find("\r\n", at);
        EXPECT_NE(end, std::string::npos) << name << ": every line ends in CR LF";
        // EXPECT does not leave the loop, so this must: npos + 2 wraps to 1 and the scan would
        // start over without end.
        if (end == std::string::npos)
            break;
        const std::string line = bytes.substr(at, end - at);
        EXPECT_EQ(line.find('\n'), std::string::npos) << name << ": a bare LF";
        at = end + 2;
        // "[]" is too short to count as a section and fails below for want of "=".
        if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            lines.push_back({section, {}});
        } else {
            const size_t eq = line.find('=');
            EXPECT_NE(eq, std::string::npos) << name << ": " << line;
            // For "k=" the size is 2 and eq + 1 is 2, so an empty value fails.
            EXPECT_GT(line.size(), eq + 1) << name << ": an empty value: " << line;
            lines.push_back({section, line.substr(0, eq)});
        }
    }
    return lines;
}

TEST(ShippedLanguages, EachHasEveryKeyOfEnUsInItsOrderAndItsOwnCredit) {
    const std::filesystem::path folder = TUNEBEACON_LANG_SOURCE;
    const auto reference = layoutOf(test::readBytes(folder / "en-US.ini"), "en-US.ini");
    // The sum is 105 lines, section headers included. The other files are only compared with
    // en-US.ini, so a line lost there has to be caught here.
    ASSERT_EQ(reference.size(), 20u + 14 + 2 + 50 + 4 + 15);
    auto profile = makePlatformPrivateProfile();
    std::set<std::u16string> credits;
    std::set<std::string> shipped;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        shipped.insert(entry.path().filename().string());
    // These five must exist; any further file in the folder has to pass the same checks.
    for (auto required : {"en-US.ini", "pt-BR.ini", "es-ES.ini", "de-DE.ini", "fr-FR.ini"})
        EXPECT_TRUE(shipped.count(required)) << required;
    for (const auto& name : shipped) {
        const std::string bytes = test::readBytes(folder / name);
        EXPECT_EQ(decodeText(bytes).encoding, TextEncoding::Utf8) << name << ": UTF-8, no BOM";
        const auto layout = layoutOf(bytes, name);
        // The loop indexes both layouts by one counter, so unequal sizes must stop the test first.
        ASSERT_EQ(layout.size(), reference.size()) << name;
        for (size_t i = 0; i < layout.size(); ++i) {
            EXPECT_EQ(layout[i].section, reference[i].section) << name << " line " << i + 1;
            EXPECT_EQ(layout[i].key, reference[i].key) << name << " line " << i + 1;
        }
        credits.insert(
            profile->GetString(test::u16(folder / name), u"frmMain", u"lblTranslation", u""));
    }
    // Equal credits collapse in the set, so a credit copied from another file makes it smaller
    // than the number of files.
    EXPECT_EQ(credits.size(), shipped.size()) << "each file credits its own translation";
}

} // namespace
} // namespace tb
