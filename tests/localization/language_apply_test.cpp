// Applying a language, choosing one, and dumping the current texts.
#include "localization/private_profile.h"
#include "settings/registry_memory.h"
#include "shell/frm_main.h"
#include "shell/main_form_design.h"
#include "shell/scripted/scripted_front_end.h"
#include "support/form_access.h"
#include "support/recording_private_profile.h"
#include "support/recording_registry.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tb {
namespace {

using test::readBytes;
using test::RecordingPrivateProfile;
using test::RecordingRegistry;
using test::RegistryCalls;
using test::TempDir;
using test::u16;
using test::writeBytes;
using Keys = std::vector<std::u16string>;

// Keys of section frmMain that are read with or without debug mode, in the order SetLanguage has
// to ask for them: the tests compare whole vectors, so moving a name here fails them. Each is also
// the name of a component whose caption takes the text.
const Keys kAlwaysKeys = {
    u"tabAuth",           u"tabProfile",         u"GroupBox1",    u"tabSettings",
    u"lblLanguage",       u"edtPoolInterval",    u"chkAutoStart", u"chkExternalAuth",
    u"chkStartMinimized", u"chkShowBalloonHint", u"tabAbout",     u"lblTranslation"};
// These follow kAlwaysKeys in the read order, and only when the form was made with debug on.
const Keys kDebugKeys = {u"tabDebug",   u"Label5",      u"btnStartTimer", u"btnStopTimer",
                         u"btnClearNP", u"btnCustomNP", u"Button1",       u"btnDumpLanguage"};
// All fourteen are read in this order, but a dump writes just the first six back,
// CloseBalloonHintText to AuthTitle.
const Keys kMiscKeys = {u"CloseBalloonHintText",
                        u"CloseBalloonHintTitle",
                        u"CloseMsgBoxText",
                        u"CloseMsgBoxTitle",
                        u"AuthText",
                        u"AuthTitle",
                        u"NoSong",
                        u"NoArtist",
                        u"NotAuthenticated",
                        u"Version",
                        u"About1",
                        u"About2",
                        u"About3",
                        u"About4"};
// markedLanguage writes no SignIn section, so these tests check that the keys are asked for and in
// which order, not which texts come of them.
const Keys kSignInKeys = {u"Intro",
                          u"Step1",
                          u"Step2",
                          u"Step3",
                          u"Step4",
                          u"ExternalBrowser",
                          u"BrowserNotPrepared",
                          u"StepField",
                          u"ClientIdLabel",
                          u"SignInButton",
                          u"SignOutButton",
                          u"NotAClientId",
                          u"SignedIn",
                          u"SignedInAs",
                          u"SignedOut",
                          u"SignInFailed",
                          u"SignInCancelled",
                          u"BrowserNotStarted",
                          u"EmptyClientId",
                          u"SessionEnded",
                          u"SessionExpired",
                          u"StoredSessionExpired",
                          u"FailedPageTitle",
                          u"FailedPageText",
                          u"ProfileThisComputer",
                          u"SourceLabel",
                          u"SourceWebApi",
                          u"SourceThisComputer",
                          u"SourceBoth",
                          u"UseLocalPlayerButton",
                          u"NoSignInNeeded",
                          u"LineFromThisComputer",
                          u"LineFromWebApi",
                          u"LineFromNothing",
                          u"TrayThisComputer",
                          u"TrayWebApi",
                          u"TrayWebApiUnnamed",
                          u"TrayQuota",
                          u"TraySignedOut",
                          u"TrayNothing",
                          u"RefusedPremium",
                          u"RefusedNotRegistered",
                          u"RefusedOther",
                          u"TrayRefusedPremium",
                          u"TrayRefusedNotRegistered",
                          u"TrayRefusedOther",
                          u"SignInEnds",
                          u"LineFromWindowTitle",
                          u"TrayWindowTitle",
                          u"LineQuota"};

// The first list is taken by value, so appending to it leaves the shared constants as they are.
Keys plus(Keys a, const Keys& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A window as the creation sequence leaves it, its executable in a folder of the test's own.
struct LanguageForm {
    // The folder of the executable decides where lang and currlang.ini are looked for. Its name
    // and the recording profile are therefore in place before the form is built on the front end's
    // platform.
    explicit LanguageForm(bool debug, const std::filesystem::path& exeFolder) {
        fe.setExeName(u16(exeFolder / "tunebeacon"));
        fe.setPrivateProfile(&profile);
        form = std::make_unique<TfrmMain>(fe.platform(), debug);
        // Without debug the tab is taken out of the model, so a test that walks the whole design
        // asks contains() before it reads a component.
        if (!debug)
            form->model().remove("tabDebug");
        // A fresh in-memory hive for each form: a stored language cannot leak from one test to the
        // next, and the calls made on it are collected in registry.
        TfrmMainAccess::setCfgManager(
            *form, std::make_unique<RecordingRegistry>(
                       std::make_unique<MemoryRegistry>(std::make_shared<Hive>()), registry));
    }
    const std::u16string& caption(const char* name) const {
        return form->model().get(name).caption;
    }

    // Declared before the form so that they outlive it: members are destroyed in reverse order,
    // and the form goes first while the profile and front end it works with still exist.
    RecordingPrivateProfile profile;
    RegistryCalls registry;
    ScriptedFrontEnd fe;
    std::unique_ptr<TfrmMain> form;
};

// A language file that gives every key the text "<key>!".
std::string markedLanguage(const Keys& formKeys) {
    std::string s = "[frmMain]\r\n";
    for (const auto& k : formKeys)
        s += toUtf8(k) + "=" + toUtf8(k) + "!\r\n";
    // Labels whose texts come from elsewhere are in the file, and stay untouched.
    for (auto k : {"lblUsername", "lblSong", "lblArtists", "Label2", "Label3", "Label4", "memAbout",
                   "Tunebeacon1", "cbxLanguages"})
        s += std::string(k) + "=" + k + "!\r\n";
    s += "[Misc]\r\n";
    for (const auto& k : kMiscKeys)
        s += toUtf8(k) + "=" + toUtf8(k) + "!\r\n";
    // The tray texts land in components with other names: ShowOpt in Show1 and QuitOpt in Quit1.
    s += "[TrayMenu]\r\nShowOpt=Zeigen\r\nQuitOpt=Beenden\r\n";
    return s;
}

// The file holds the debug keys in both rounds. When they are missing from the read record of the
// second round, that is the form's doing and not the file's.
TEST(SetLanguage, ReadsTheKeysOfTheTablesInOrderAndNoDebugKeyOutsideDebugMode) {
    for (bool debug : {true, false}) {
        TempDir dir;
        writeBytes(dir / "lang" / "xx.ini", markedLanguage(plus(kAlwaysKeys, kDebugKeys)));
        LanguageForm f(debug, dir.path());
        f.form->SetLanguage(u"xx");
        const Keys formKeys = debug ? plus(kAlwaysKeys, kDebugKeys) : kAlwaysKeys;
        // keysRead is compared as a whole list, so a key read twice or out of order fails as
        // surely as a missing one.
        EXPECT_EQ(f.profile.keysRead(u"frmMain"), formKeys) << debug;
        EXPECT_EQ(f.profile.keysRead(u"Misc"), kMiscKeys);
        EXPECT_EQ(f.profile.keysRead(u"TrayMenu"), (Keys{u"ShowOpt", u"QuitOpt"}));
        EXPECT_EQ(f.profile.keysRead(u"SignIn"), kSignInKeys);
        EXPECT_EQ(f.profile.keysRead(u"NowPlayingOutput").size(), 14u);
        // The five sections above add up to 20 + 14 + 2 + 50 + 14 = 100 reads with debug and 92
        // without. A read from any other section changes the total.
        EXPECT_EQ(f.profile.reads.size(),
                  formKeys.size() + kMiscKeys.size() + 2 + kSignInKeys.size() + 14)
            << "nothing else is read";
        // Every read has to name the chosen file, so a fallback to en-US.ini for a single key
        // would show here.
        for (const auto& r : f.profile.reads)
            EXPECT_EQ(r.file, u16(dir / "lang" / "xx.ini"));

        for (const auto& k : formKeys)
            EXPECT_EQ(f.form->model().get(toUtf8(k)).caption, k + u"!");
        // Labels and menu entries the language leaves alone keep their design texts.
        for (const auto& designed : mainFormDesign()) {
            // Names outside formKeys whose captions change all the same: the tray entries get
            // theirs from section TrayMenu, the user, song, artists and version labels from Misc.
            // In the round without debug, Label5 counts as untranslated and must keep its design
            // text if it is still in the model.
            const bool translated = std::find(formKeys.begin(), formKeys.end(),
                                              fromAscii(designed.name)) != formKeys.end() ||
                                    designed.name == "Show1" || designed.name == "Quit1" ||
                                    designed.name == "lblLineSource" || // the program's own
                                    designed.name == "lblUsername" || designed.name == "lblSong" ||
                                    designed.name == "lblArtists" || designed.name == "Label4";
            if ((designed.kind == Kind::Label || designed.kind == Kind::MenuItem) && !translated &&
                f.form->model().contains(designed.name)) {
                EXPECT_EQ(f.caption(designed.name.c_str()), designed.caption) << designed.name;
            }
        }
        // The texts of no track, no user and the version come from section "Misc".
        EXPECT_EQ(f.caption("lblSong"), u"NoSong!");
        // The marked file also has lines for these labels in section frmMain. Seeing the Misc text
        // instead shows that those lines are not used.
        EXPECT_EQ(f.caption("lblArtists"), u"NoArtist!");
        EXPECT_EQ(f.caption("lblUsername"), u"NotAuthenticated!");
        // rfind with position 0 tests for a prefix: the text read for Version comes first, then a
        // blank, and what follows is left open.
        EXPECT_EQ(f.caption("Label4").rfind(u"Version! ", 0), 0u);
        // The memo starts with an empty line, and its four lines of text come from About1 to
        // About4 in Misc, not from the memAbout line in frmMain.
        EXPECT_EQ(
            f.form->model().get("memAbout").lines,
            (std::vector<std::u16string>{u"", u"About1!", u"About2!", u"About3!", u"About4!"}));
        EXPECT_EQ(f.caption("Show1"), u"Zeigen");
        EXPECT_EQ(f.caption("Quit1"), u"Beenden");
        EXPECT_EQ(TfrmMainAccess::CloseBalloonHintText(*f.form), u"CloseBalloonHintText!");
        EXPECT_EQ(TfrmMainAccess::CloseBalloonHintTitle(*f.form), u"CloseBalloonHintTitle!");
        EXPECT_EQ(TfrmMainAccess::CloseMsgBoxText(*f.form), u"CloseMsgBoxText!");
        EXPECT_EQ(TfrmMainAccess::CloseMsgBoxTitle(*f.form), u"CloseMsgBoxTitle!");
        EXPECT_EQ(TfrmMainAccess::AuthText(*f.form), u"AuthText!");
        EXPECT_EQ(TfrmMainAccess::AuthTitle(*f.form), u"AuthTitle!");
        // NowPlayingText has no key of its own; it takes the text read for GroupBox1.
        EXPECT_EQ(TfrmMainAccess::NowPlayingText(*f.form), u"GroupBox1!");
    }
}

TEST(SetLanguage, AMissingFileBlanksTheFormTextsAndLeavesTheOthersAtTheirDefaults) {
    TempDir dir;
    LanguageForm f(true, dir.path());
    // An empty language selects en-US, and the temporary folder has no such file. Each text
    // checked below is therefore the default handed over with the read: empty for the form's keys,
    // a built-in text for those of Misc and TrayMenu.
    f.form->SetLanguage(u"");
    EXPECT_EQ(f.profile.reads.front().file, u16(dir / "lang" / "en-US.ini"));
    for (const auto& k : plus(kAlwaysKeys, kDebugKeys))
        EXPECT_EQ(f.form->model().get(toUtf8(k)).caption, u"") << toUtf8(k);
    EXPECT_EQ(TfrmMainAccess::NowPlayingText(*f.form), u"");
    // The platform hands a default back without its trailing blanks.
    EXPECT_EQ(TfrmMainAccess::CloseBalloonHintText(*f.form),
              u"Tunebeacon is on your tray, if you wanna quit right click on the  tray icon and "
              u"select Quit");
    EXPECT_EQ(TfrmMainAccess::CloseBalloonHintTitle(*f.form), u"Running on tray");
    EXPECT_EQ(TfrmMainAccess::CloseMsgBoxText(*f.form),
              u"Are you sure that you want to quit Tunebeacon?");
    EXPECT_EQ(TfrmMainAccess::CloseMsgBoxTitle(*f.form), u"Quit Tunebeacon");
    EXPECT_EQ(TfrmMainAccess::AuthText(*f.form), u"Authenticated with success!");
    EXPECT_EQ(TfrmMainAccess::AuthTitle(*f.form), u"Authenticated");
    EXPECT_EQ(f.caption("Show1"), u"Show");
    EXPECT_EQ(f.caption("Quit1"), u"Quit");
    EXPECT_EQ(f.caption("lblSong"), u"No Song");
}

// A key that is present without a value blanks the caption, and NowPlayingText follows it; no
// built-in "Now Playing" steps in.
TEST(SetLanguage, AnEmptyGroupCaptionLeavesNowPlayingTextEmpty) {
    TempDir dir;
    writeBytes(dir / "lang" / "xx.ini", "[frmMain]\r\ntabAbout=Sobre\r\nGroupBox1=\r\n");
    LanguageForm f(false, dir.path());
    f.form->SetLanguage(u"xx");
    EXPECT_EQ(f.caption("GroupBox1"), u"");
    EXPECT_EQ(TfrmMainAccess::NowPlayingText(*f.form), u"");
    // Shows that the file was found and read. Without this check, the empty texts above could just
    // as well come from a missing file.
    EXPECT_EQ(f.caption("tabAbout"), u"Sobre");
}

// Ties the shipped file to the form's design: a caption changed in one of them has to be changed
// in the other too, or this test fails.
TEST(SetLanguage, TheShippedEnUsFileGivesTheDesignLook) {
    TempDir dir;
    std::filesystem::create_directories(dir / "lang");
    std::filesystem::copy_file(std::filesystem::path(TUNEBEACON_LANG_SOURCE) / "en-US.ini",
                               dir / "lang" / "en-US.ini");
    LanguageForm f(true, dir.path());
    f.form->SetLanguage(u"en-US");
    for (const auto& designed : mainFormDesign()) {
        // The line that says where the Now Playing line comes from is the program's own.
        if (designed.name != "lblLineSource") {
            EXPECT_EQ(f.caption(designed.name.c_str()), designed.caption) << designed.name;
        }
    }
    EXPECT_EQ(TfrmMainAccess::NowPlayingText(*f.form), u"Now Playing");
    // The text from the file keeps its trailing blank, whereas the default in the missing-file
    // test comes back without it.
    EXPECT_EQ(TfrmMainAccess::CloseBalloonHintText(*f.form),
              u"Tunebeacon is on your tray, if you wanna quit right click on the  tray icon and "
              u"select Quit ");
}

TEST(ChooseLanguage, CloseUpAndExitStoreTheTextAndApplyItEveryTime) {
    TempDir dir;
    // The literal is split after \x9c because a hex escape takes in every hex digit that follows,
    // and the b and e of "ber" are hex digits. The French text needs no split, as a blank ends its
    // escape.
    writeBytes(dir / "lang" / "de-DE.ini", "[frmMain]\r\ntabAbout=\xc3\x9c"
                                           "ber\r\n");
    writeBytes(dir / "lang" / "fr-FR.ini", "[frmMain]\r\ntabAbout=\xc3\x80 propos\r\n");
    LanguageForm f(false, dir.path());
    auto& m = f.form->model();
    m.setItems("cbxLanguages", {u"de-DE", u"fr-FR"});

    // Setting the index stores nothing by itself; the handler runs when the event is raised. That
    // is why four raises give exactly four writes and four opens below.
    m.setItemIndex("cbxLanguages", 0);
    EXPECT_TRUE(f.form->raise("cbxLanguages", UiEvent::CloseUp));
    EXPECT_EQ(f.caption("tabAbout"), u"\u00dcber");
    m.setItemIndex("cbxLanguages", 1);
    EXPECT_TRUE(f.form->raise("cbxLanguages", UiEvent::Exit));
    EXPECT_EQ(f.caption("tabAbout"), u"\u00c0 propos");
    // Changed on disk, the same choice applies the new text.
    writeBytes(dir / "lang" / "fr-FR.ini", "[frmMain]\r\ntabAbout=Infos\r\n");
    EXPECT_TRUE(f.form->raise("cbxLanguages", UiEvent::Exit));
    EXPECT_EQ(f.caption("tabAbout"), u"Infos");
    // Index -1 means no selection. Its text is empty, and that empty text is stored like any other
    // choice.
    m.setItemIndex("cbxLanguages", -1);
    EXPECT_TRUE(f.form->raise("cbxLanguages", UiEvent::CloseUp));
    EXPECT_EQ(f.caption("tabAbout"), u"") << "no choice applies en-US, missing here";

    const std::u16string key = u"Software\\Tunebeacon";
    // fr-FR appears twice because an unchanged choice is stored again; nothing compares it with
    // the previous value.
    EXPECT_EQ(f.registry.writes, (std::vector<RegistryCalls::Write>{{key, u"Language", u"de-DE"},
                                                                    {key, u"Language", u"fr-FR"},
                                                                    {key, u"Language", u"fr-FR"},
                                                                    {key, u"Language", u""}}));
    // Each choice opens the key and closes it again, so equal counts mean that none is left open.
    EXPECT_EQ(f.registry.count("open"), 4);
    EXPECT_EQ(f.registry.count("close"), 4);
    EXPECT_TRUE(f.fe.dialogs.shown.empty());
}

TEST(ChooseLanguage, AFailedStoreIsReportedClosesTheKeyAndAppliesNothing) {
    TempDir dir;
    writeBytes(dir / "lang" / "de-DE.ini", "[frmMain]\r\ntabAbout=Info\r\n");
    LanguageForm f(false, dir.path());
    // Makes the store throw, which is the first of the two steps of a choice; the language would
    // be applied only after it.
    f.registry.failWrites = true;
    f.form->model().setItems("cbxLanguages", {u"de-DE"});
    f.form->model().setItemIndex("cbxLanguages", 0);
    f.form->raise("cbxLanguages", UiEvent::CloseUp);
    ASSERT_EQ(f.fe.dialogs.shown.size(), 1u);
    EXPECT_EQ(f.fe.dialogs.shown[0].text, u"Failed to set data for 'Language'");
    // The key is closed on the failing path as well.
    EXPECT_EQ(f.registry.count("close"), 1);
    // About is the design caption. The file would have given Info, so the failure stopped the
    // handler before it applied the language.
    EXPECT_EQ(f.caption("tabAbout"), u"About");
}

TEST(DumpLanguage, WritesBothSectionsBesideTheExecutableAndReadsBackTrimmed) {
    TempDir dir;
    std::filesystem::create_directories(dir / "lang");
    std::filesystem::copy_file(std::filesystem::path(TUNEBEACON_LANG_SOURCE) / "en-US.ini",
                               dir / "lang" / "en-US.ini");
    LanguageForm f(true, dir.path());
    f.form->SetLanguage(u"en-US");
    // Both captions are changed after loading, so the dump has to take the current texts and not
    // those read from the file. GroupBox1 is a dumped key and brings its mark along; lblSong is
    // not, so "A Song" must not turn up.
    f.form->model().setCaption("GroupBox1", u"Now Playing \u25b6"); // the poll's mark
    f.form->model().setCaption("lblSong", u"A Song");
    EXPECT_TRUE(f.form->raise("btnDumpLanguage", UiEvent::Click));
    EXPECT_TRUE(f.fe.dialogs.shown.empty());

    // The form keys come in the order of kAlwaysKeys and then kDebugKeys, followed by the first
    // six of Misc. The mark U+25B6 is written as UTF-8, e2 96 b6. The balloon text has lost the
    // trailing blank it had after loading.
    const std::string expected =
        "[frmMain]\r\n"
        "tabAuth=Authenticate\r\ntabProfile=Profile\r\nGroupBox1=Now Playing \xe2\x96\xb6\r\n"
        "tabSettings=Settings\r\nlblLanguage=Language\r\nedtPoolInterval=Pooling Interval\r\n"
        "chkAutoStart=Run when Windows start\r\nchkExternalAuth=Use external auth\r\n"
        "chkStartMinimized=Start Minimized\r\n"
        "chkShowBalloonHint=Show ballon hint when closing window\r\n"
        "tabAbout=About\r\nlblTranslation=No language defined\r\ntabDebug=DEBUG\r\n"
        "Label5=If you came here by accident, don't touch anything :)\r\n"
        "btnStartTimer=Start UpdateTimer\r\nbtnStopTimer=Stop Update Timer\r\n"
        "btnClearNP=Clear WLM Now Playing\r\nbtnCustomNP=Custom Now Playing\r\nButton1=Ex\r\n"
        "btnDumpLanguage=Dump Language File\r\n"
        "[Misc]\r\n"
        "CloseBalloonHintText=Tunebeacon is on your tray, if you wanna quit right click on the  "
        "tray icon and select Quit\r\n"
        "CloseBalloonHintTitle=Running on tray\r\n"
        "CloseMsgBoxText=Are you sure that you want to quit Tunebeacon?\r\n"
        "CloseMsgBoxTitle=Quit Tunebeacon\r\nAuthText=Authenticated with success!\r\n"
        "AuthTitle=Authenticated\r\n";
    // Compared byte for byte, so key order, line ends and encoding are all fixed by this test.
    EXPECT_EQ(readBytes(dir / "currlang.ini"), expected);

    // Used as a language file, the dump loses the trailing blanks and keeps the mark.
    std::filesystem::copy_file(dir / "currlang.ini", dir / "lang" / "dumped.ini");
    f.form->SetLanguage(u"dumped");
    EXPECT_EQ(f.caption("chkShowBalloonHint"), u"Show ballon hint when closing window");
    EXPECT_EQ(TfrmMainAccess::NowPlayingText(*f.form), u"Now Playing \u25b6");
    EXPECT_EQ(TfrmMainAccess::CloseBalloonHintText(*f.form),
              u"Tunebeacon is on your tray, if you wanna quit right click on the  tray icon and "
              u"select Quit");
    // The dump has no TrayMenu section, so ShowOpt gets its default when the dump is used as a
    // language.
    EXPECT_EQ(f.caption("Show1"), u"Show") << "the tray keeps its defaults";
}

TEST(DumpLanguage, TheFirstFailedWriteEndsTheDumpWithAnError) {
    TempDir dir;
    {
        LanguageForm f(true, dir.path());
        // Three writes get through and the fourth fails. The failed one is recorded too, which
        // gives four records against three lines in the file.
        f.profile.failFrom = 3;
        f.form->raise("btnDumpLanguage", UiEvent::Click);
        const auto file = u16(dir / "currlang.ini");
        ASSERT_EQ(f.fe.dialogs.shown.size(), 1u);
        EXPECT_EQ(f.fe.dialogs.shown[0].text, u"Unable to write to " + file + u".");
        EXPECT_EQ(f.profile.writes.size(), 4u) << "nothing after the failed write";
        // What was written before the failure stays on disk; the dump is not undone. No language
        // was applied here, so the lines hold the design captions.
        EXPECT_EQ(readBytes(dir / "currlang.ini"),
                  "[frmMain]\r\ntabAuth=Authenticate\r\ntabProfile=Profile\r\n"
                  "GroupBox1=Now Playing\r\n");
    }
    // A folder that cannot hold the file.
    writeBytes(dir / "file", "");
    // The executable's folder is a regular file here, so nothing can be created below it. This
    // failure comes from the file system and not from failFrom, and it has to give the same
    // message.
    LanguageForm f(true, dir / "file");
    f.form->raise("btnDumpLanguage", UiEvent::Click);
    ASSERT_EQ(f.fe.dialogs.shown.size(), 1u);
    EXPECT_EQ(f.fe.dialogs.shown[0].text,
              u"Unable to write to " + u16(dir / "file" / "currlang.ini") + u".");
}

} // namespace
} // namespace tb
