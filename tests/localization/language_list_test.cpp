// The list of languages: the folder search, ListFileDir's attribute rule and the start-up
// block that fills cbxLanguages and selects the stored language.
#include "localization/directory_search.h"
#include "localization/language_list.h"
#include "shell/frm_main.h"
#include "shell/scripted/scripted_front_end.h"
#include "support/fake_directory_search.h"
#include "support/form_access.h"
#include "support/recording_private_profile.h"
#include "test_files.h"

#include <gtest/gtest.h>

namespace tb {
namespace {

using test::FakeDirectorySearch;
using test::RecordingPrivateProfile;
using test::TempDir;
using test::u16;
using test::writeBytes;
using Items = std::vector<std::u16string>;

// The real search runs on a temporary folder, so this fixes what ListFileDir can rely on. The
// pattern "*.*" also matches a name without a dot, as README shows, and names starting with a dot
// are listed too. The order ignores case: README comes between "pt-BR.old.ini" and "sub.d", where
// a plain code-unit order would put it before "de-DE.ini".
TEST(DirectorySearch, ListsDotEntriesFirstThenNamesInOrderWithAttributeWords) {
    TempDir dir;
    // The names are created out of order, so a sorted result can only come from the search.
    for (auto name : {"pt-BR.old.ini", "de-DE.ini", "README", "en-US.ini", ".hidden.ini"})
        writeBytes(dir / name, "x");
    std::filesystem::create_directory(dir / "sub.d");
    std::filesystem::create_directory(dir / ".git");
    auto search = makePlatformDirectorySearch();
    const auto found = search->FindAll(u16(dir.path()) + u"/*.*");
    std::vector<std::pair<std::u16string, std::uint32_t>> got;
    for (const auto& e : found)
        got.push_back({e.name, e.attributes});
    // A folder has the word 16 and a file 32. A name starting with a dot adds 2, except "." and
    // "..", which stay at exactly 16.
    const std::vector<std::pair<std::u16string, std::uint32_t>> expected = {
        {u".", 16},         {u"..", 16},        {u".git", 16 | 2},      {u".hidden.ini", 32 | 2},
        {u"de-DE.ini", 32}, {u"en-US.ini", 32}, {u"pt-BR.old.ini", 32}, {u"README", 32},
        {u"sub.d", 16}};
    EXPECT_EQ(got, expected);
    // A folder that does not exist gives an empty list, not an exception.
    EXPECT_TRUE(search->FindAll(u16(dir / "missing") + u"/*.*").empty());
}

TEST(ListFileDir, AddsOneItemPerEntryCutBeforeTheFirstDot) {
    FakeDirectorySearch search;
    // An entry is skipped only when its word is exactly 16, so 16 | 2 and 16 | 32 both pass. A
    // name without a dot is cut to nothing instead of being kept whole: README gives u"", just as
    // ".profile" does.
    search.entries = {
        {u".", 16 | 2},           // "." with a further bit: an empty item
        {u"..", 16},              // the directory bit alone: skipped
        {u"pt-BR.old.ini", 32},   //
        {u"pt-BR.ini", 32},       // two equal items
        {u"README", 32},          // no "." at all
        {u".profile", 32 | 2},    // starts with "."
        {u"archived.d", 16 | 32}, // a folder with the archive bit
        {u"plain.d", 16},         // a plain folder
        {u"odd.x", 0},            // no bits at all
    };
    ScriptedFrontEnd fe;
    fe.setDirectorySearch(&search);
    TfrmMain form(fe.platform(), false);
    // The item already there shows that ListFileDir appends and does not clear the list first.
    std::vector<std::u16string> list{u"kept"};
    form.ListFileDir(u"/x/lang/", list);
    EXPECT_EQ(list, (Items{u"kept", u"", u"pt-BR", u"pt-BR", u"", u"", u"archived", u"odd"}));
    EXPECT_EQ(search.patterns, (Items{u"/x/lang/*.*"}));
}

// One start-up: what the folder search returns, the stored language, and the expected combo box. A
// selected value of -1 means that no item is selected.
struct StartCase {
    const char* what;
    std::vector<FoundEntry> entries;
    std::u16string stored;
    Items items;
    int selected;
    std::u16string fileRead; // the language whose file is applied
};

TEST(StartLanguage, ListsSelectsExactlyAndAppliesTheComboText) {
    // In the first case the words 17 and 18 are not 16, so "." and ".." each add an empty item,
    // and both must be gone from the combo box. The README case shows that an empty item from an
    // ordinary file stays. Wherever no item or an empty one is selected, en-US is read, even if
    // the folder does not list it.
    const StartCase cases[] = {
        {"dot entries with further bits are taken off",
         {{u".", 17}, {u"..", 18}, {u"en-US.ini", 32}, {u"pt-BR.old.ini", 32}},
         u"pt-BR",
         {u"en-US", u"pt-BR"},
         1,
         u"pt-BR"},
        {"dot entries that are skipped take no language with them",
         {{u".", 16}, {u"..", 16}, {u"de-DE.ini", 32}, {u"en-US.ini", 32}, {u"fr-FR.ini", 32}},
         u"fr-FR",
         {u"de-DE", u"en-US", u"fr-FR"},
         2,
         u"fr-FR"},
        {"a root folder has no dot entries",
         {{u"en-US.ini", 32}, {u"es-ES.ini", 32}},
         u"es-ES",
         {u"en-US", u"es-ES"},
         1,
         u"es-ES"},
        {"only the first of equal items is selected",
         {{u"pt-BR.ini", 32}, {u"pt-BR.old.ini", 32}},
         u"pt-BR",
         {u"pt-BR", u"pt-BR"},
         0,
         u"pt-BR"},
        {"the stored name must match in case",
         {{u".", 16}, {u"..", 16}, {u"en-US.ini", 32}},
         u"en-us",
         {u"en-US"},
         -1,
         u"en-US"},
        {"a name not listed selects nothing",
         {{u"de-DE.ini", 32}},
         u"xx",
         {u"de-DE"},
         -1,
         u"en-US"},
        {"an empty stored name selects the first empty item",
         {{u"README", 32}, {u"de-DE.ini", 32}},
         u"",
         {u"", u"de-DE"},
         0,
         u"en-US"},
        {"an empty folder", {}, u"en-US", {}, -1, u"en-US"},
    };
    // Each case builds its own fakes and form, so no items, patterns or reads carry over.
    for (const auto& c : cases) {
        FakeDirectorySearch search;
        search.entries = c.entries;
        RecordingPrivateProfile profile;
        ScriptedFrontEnd fe;
        fe.setExeName(u"/opt/tb/tunebeacon");
        fe.setDirectorySearch(&search);
        fe.setPrivateProfile(&profile);
        TfrmMain form(fe.platform(), false);
        TfrmMainAccess::setLanguageAtStart(form, c.stored);
        TfrmMainAccess::StartLanguage(form);
        const auto& combo = form.model().get("cbxLanguages");
        EXPECT_EQ(combo.items, c.items) << c.what;
        EXPECT_EQ(combo.itemIndex, c.selected) << c.what;
        EXPECT_EQ(search.patterns, (Items{u"/opt/tb/lang/*.*"})) << c.what;
        // This must be an ASSERT, because front() on an empty vector is undefined.
        ASSERT_FALSE(profile.reads.empty()) << c.what;
        EXPECT_EQ(profile.reads.front().file, u"/opt/tb/lang/" + c.fileRead + u".ini") << c.what;
    }
}

// The caption goes blank, while the title of the closing question still has a text, which no
// language file can have supplied here.
TEST(StartLanguage, AMissingLangFolderLeavesTheListEmptyAndBlanksTheTexts) {
    TempDir dir;
    ScriptedFrontEnd fe;
    fe.setExeName(u16(dir / "tunebeacon"));
    TfrmMain form(fe.platform(), false);
    TfrmMainAccess::setLanguageAtStart(form, u"en-US");
    TfrmMainAccess::StartLanguage(form);
    EXPECT_TRUE(form.model().get("cbxLanguages").items.empty());
    EXPECT_EQ(form.model().get("tabAbout").caption, u"");
    EXPECT_EQ(TfrmMainAccess::CloseMsgBoxTitle(form), u"Quit Tunebeacon");
}

TEST(StartLanguage, ReadsTheRealFolderBesideTheExecutable) {
    TempDir dir;
    // Both pt-BR files are cut to "pt-BR", and the file read is built from that item, so "Velho"
    // must not appear.
    writeBytes(dir / "lang" / "pt-BR.old.ini", "[frmMain]\r\ntabAbout=Velho\r\n");
    writeBytes(dir / "lang" / "pt-BR.ini", "[frmMain]\r\ntabAbout=Sobre\r\n");
    writeBytes(dir / "lang" / "Notes", "[frmMain]\r\ntabAbout=Notes\r\n");
    writeBytes(dir / "lang" / "en-US.ini", "[frmMain]\r\ntabAbout=About\r\n");
    std::filesystem::create_directory(dir / "lang" / "old.d");
    ScriptedFrontEnd fe;
    fe.setExeName(u16(dir / "tunebeacon"));
    TfrmMain form(fe.platform(), false);
    TfrmMainAccess::setLanguageAtStart(form, u"pt-BR");
    TfrmMainAccess::StartLanguage(form);
    const auto& combo = form.model().get("cbxLanguages");
    // The empty item comes from Notes. The folder old.d adds nothing, or "old" would stand before
    // the first pt-BR.
    EXPECT_EQ(combo.items, (Items{u"en-US", u"", u"pt-BR", u"pt-BR"}));
    EXPECT_EQ(combo.itemIndex, 2);
    EXPECT_EQ(form.model().get("tabAbout").caption, u"Sobre") << "pt-BR.old.ini reads pt-BR.ini";
}

} // namespace
} // namespace tb
