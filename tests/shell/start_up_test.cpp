/*
 * Checks how the program starts, reports errors and keeps its debug log, with a scripted front end
 * in place of a real window. Some tests make a whole run through runProgram() and copy what they
 * need from the form in a whileRunning callback, to be checked after the run. Others build a
 * TfrmMain over the front end's platform and call its methods directly, with FormCreate() where
 * the start matters. The front end records dialogs, broadcasts and close requests, so it is
 * declared before the form and outlives it.
 */
#include "common/utf.h"
#include "shell/debug_mode.h"
#include "shell/frm_main.h"
#include "shell/program_entry.h"
#include "shell/scripted/scripted_front_end.h"
#include "support/form_access.h"

#include <gtest/gtest.h>

namespace tb {
namespace {

TEST(DebugMode, OnlyTheExactFirstArgumentCounts) {
    EXPECT_TRUE(isDebugMode(u"-debug"));
    for (auto arg : {u"", u"-DEBUG", u"/debug", u"-debug ", u"debug", u"--debug", u"-debugx"})
        EXPECT_FALSE(isDebugMode(arg)) << toUtf8(arg);
}

// One whole run, made by the constructor. If the callback is never called, the page list stays
// empty and activePage stays -1, so the checks on them fail. The callback kept in frontEnd holds
// `this`, so a Started must stay where it was made.
struct Started {
    ScriptedFrontEnd frontEnd;
    std::vector<std::string> pages;
    std::vector<std::u16string> log;
    int activePage = -1;
    bool hasDebugLog = false;

    // `playerHere`: the Spotify program runs on this computer, so a start without a Client ID
    // has something to follow.
    explicit Started(const std::u16string& firstArgument, bool playerHere = false) {
        // The u prefix of the empty literal carries over to the plain literals joined to it, which
        // makes the whole path UTF-16.
        frontEnd.setExeName(u"" TUNEBEACON_SOURCE_DIR u"/tunebeacon");
        frontEnd.localPlayerAtStart.present = playerHere;
        frontEnd.whileRunning = [this](TfrmMain& form) {
            pages = form.model().pages();
            activePage = form.model().activePage();
            hasDebugLog = form.model().contains("memDebug");
            if (hasDebugLog)
                log = form.model().get("memDebug").lines;
        };
        // Comes last, because the run reads the name, the player and the callback set above.
        runProgram(frontEnd, firstArgument);
    }
};

TEST(StartUp, DebugModeKeepsTheDebugPageAndLogsTheCreationSequence) {
    Started s(u"-debug");
    EXPECT_EQ(s.pages, (std::vector<std::string>{"tabAuth", "tabProfile", "tabSettings", "tabAbout",
                                                 "tabDebug"}));
    // No Client ID and no player here: only the user can go on, on the Authenticate page.
    EXPECT_EQ(s.activePage, 0);
    // Stops the test here if the log is too short, since the next check reads four entries. Later
    // lines are left free to vary.
    ASSERT_GE(s.log.size(), 4u);
    EXPECT_EQ(std::vector<std::u16string>(s.log.begin(), s.log.begin() + 4),
              (std::vector<std::u16string>{u"Initialization", u"Loading Config",
                                           u"Starting Redirect Interface", u"Executing Auth"}));
    // A first start stores StartMinimized 1, whose close to the tray gives way here.
    EXPECT_EQ(s.frontEnd.closeRequests, 1);
    EXPECT_TRUE(s.frontEnd.visible());

    // With the player here to follow, the window is shown, then goes to the tray.
    Started withPlayer(u"-debug", true);
    // Pages count from 0, so 3 is tabAbout.
    EXPECT_EQ(withPlayer.activePage, 3);
    EXPECT_EQ(withPlayer.frontEnd.closeRequests, 1);
    EXPECT_FALSE(withPlayer.frontEnd.visible());
}

TEST(StartUp, WithoutDebugModeTheDebugPageAndEverythingOnItIsGone) {
    for (auto arg : {u"", u"-DEBUG", u"/debug"}) {
        Started s(arg, true);
        EXPECT_EQ(s.pages.size(), 4u) << toUtf8(arg);
        EXPECT_EQ(s.activePage, 3) << "About stays active";
        EXPECT_FALSE(s.hasDebugLog);
    }
    ScriptedFrontEnd fe;
    TfrmMain form(fe.platform(), false);
    form.FormCreate();
    for (auto name : {"tabDebug", "Panel1", "Label5", "btnStartTimer", "btnStopTimer", "btnClearNP",
                      "btnCustomNP", "Button1", "btnDumpLanguage", "memDebug"})
        EXPECT_FALSE(form.model().contains(name)) << name;
    // With the button gone the event finds no handler, and the empty broadcast list confirms that
    // nothing was sent.
    EXPECT_FALSE(form.raise("btnClearNP", UiEvent::Click)) << "no handler without its button";
    EXPECT_TRUE(fe.broadcaster.sent.empty());
}

TEST(StartUp, InDebugModeEveryLineOfTheLogIsAlsoEchoedAsItIsWritten) {
    for (const bool debug : {true, false}) {
        std::vector<std::u16string> echoed;
        ScriptedFrontEnd fe;
        fe.setExeName(u"" TUNEBEACON_SOURCE_DIR u"/tunebeacon");
        // Set before the form is created, so that the lines of the creation sequence are echoed
        // too and the two lists can be compared whole.
        fe.useDebugEcho([&](const std::u16string& line) { echoed.push_back(line); });
        TfrmMain form(fe.platform(), debug);
        fe.attach(form);
        form.FormCreate();
        // Without debug mode there is no memDebug to compare with, so this round ends here.
        if (!debug) {
            EXPECT_TRUE(echoed.empty());
            continue;
        }
        EXPECT_EQ(echoed, form.model().get("memDebug").lines);
        form.DebugLine(u"one more");
        EXPECT_EQ(echoed.back(), u"one more");
        EXPECT_EQ(echoed.size(), form.model().get("memDebug").lines.size());
    }
}

TEST(StartUp, TitleIsSetBeforeTheWindowAndAMissingStyleIsReported) {
    ScriptedFrontEnd fe;
    // Any name but the one the program asks for makes the style missing.
    fe.styleAvailable = u"Other";
    std::u16string titleDuringCreate;
    // Reads the title during the run, as a look afterwards could not tell when it was set.
    fe.whileRunning = [&](TfrmMain&) { titleDuringCreate = fe.title(); };
    runProgram(fe, u"");
    ASSERT_FALSE(fe.dialogs.shown.empty());
    EXPECT_EQ(fe.dialogs.shown[0].kind, "style");
    EXPECT_EQ(fe.dialogs.shown[0].text, u"Style 'Luna' not found");
    EXPECT_EQ(titleDuringCreate, u"Tunebeacon by Marlowick");
}

TEST(StartUp, PrivateFieldsStartAsDesigned) {
    ScriptedFrontEnd fe;
    TfrmMain form(fe.platform(), true);
    EXPECT_FALSE(TfrmMainAccess::WillClose(form));
    EXPECT_TRUE(TfrmMainAccess::CloseMsgBoxText(form).empty());
    EXPECT_TRUE(TfrmMainAccess::AuthText(form).empty());
    EXPECT_EQ(form.UpdateTimer().interval(), 1000u);
    EXPECT_FALSE(form.UpdateTimer().enabled());
}

// The last character is compared by its code with '.', which is 0x2E. The quote (0x27), the comma
// (0x2C) and the blank (0x20) lie below and get nothing, while '/' (0x2F) and '7' (0x37) lie above
// and get a stop. An empty message has no last character and stays empty.
TEST(ErrorReport, AddsAFullStopOnlyAfterCharactersAboveIt) {
    struct Case {
        std::u16string message, shown;
    } cases[] = {
        {u"Invalid data type for 'PoolInterval'",
         u"Invalid data type for 'PoolInterval'"}, // quote < '.'
        {u"Ends in a stop.", u"Ends in a stop."},
        {u"Ends in a comma,", u"Ends in a comma,"}, // ',' sorts below '.'
        {u"Ends in a blank ", u"Ends in a blank "},
        {u"Ends in a slash/", u"Ends in a slash/."},
        {u"Ends in a digit 7", u"Ends in a digit 7."},
        {u"", u""},
    };
    ScriptedFrontEnd fe;
    fe.setTitle(u"Tunebeacon by Marlowick");
    TfrmMain form(fe.platform(), false);
    for (const auto& c : cases) {
        form.ReportError(c.message);
        EXPECT_EQ(fe.dialogs.shown.back().text, c.shown);
        EXPECT_EQ(fe.dialogs.shown.back().caption, u"Tunebeacon by Marlowick");
        EXPECT_EQ(fe.dialogs.shown.back().kind, "error");
    }
}

TEST(DebugLog, LinesAreKeptExactlyAndOnlyInDebugMode) {
    ScriptedFrontEnd fe;
    TfrmMain debug(fe.platform(), true);
    // The carriage return does not split the entry in two, and the empty line after it still
    // counts as an entry.
    debug.DebugLine(u"Is Playing: true\rTitle - A,");
    debug.DebugLine(u"");
    EXPECT_EQ(debug.model().get("memDebug").lines,
              (std::vector<std::u16string>{u"Is Playing: true\rTitle - A,", u""}));

    TfrmMain quiet(fe.platform(), false);
    quiet.FormCreate();
    quiet.DebugLine(u"nothing");
    EXPECT_FALSE(quiet.model().contains("memDebug"));
}

TEST(FormModel, RemovingAPageTakesItsChildrenAndKeepsTheActivePage) {
    ScriptedFrontEnd fe;
    TfrmMain form(fe.platform(), true);
    auto& m = form.model();
    std::vector<std::string> removed;
    // Collects removals only; other changes reported to the listener are ignored.
    m.setListener([&](const Component& c, Change ch) {
        if (ch == Change::Removed)
            removed.push_back(c.name);
    });
    m.remove("tabProfile");
    EXPECT_FALSE(m.contains("lblSong"));
    EXPECT_FALSE(m.contains("GroupBox1"));
    EXPECT_EQ(removed.size(), 7u); // the page, its picture, name, note, group and labels
    // Compared by name because the index moves: without tabProfile, tabAbout goes from 3 to 2.
    EXPECT_EQ(m.pages()[static_cast<size_t>(m.activePage())], "tabAbout");
}

} // namespace
} // namespace tb
