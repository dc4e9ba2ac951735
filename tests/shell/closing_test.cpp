/*
 * Checks what a close request does to the main window: hide it to the tray, with a balloon if the
 * check box asks for one, or ask and then end the program. The form keeps a flag that picks the
 * path. It starts false, so closes hide; choosing Quit in the tray sets it, and later closes then
 * ask. Tests queue answers in fe.dialogs.yesNoAnswers before the action that uses them, then read
 * the outcome from the recorded balloons and dialogs, visible() and terminated. Cases that need an
 * unshown window or empty texts build their own form instead of using the fixture.
 */
#include "shell/frm_main.h"
#include "support/form_access.h"
#include "support/scripted_form.h"

#include <gtest/gtest.h>

#include <string>

namespace tb {
namespace {

// The balloon's text and title are shorter than the cuts tested below (255 and 63 units), so they
// come back whole. The double space and the trailing space count in the comparisons.
constexpr char16_t kBalloonText[] =
    u"Tunebeacon is on your tray, if you wanna quit right click on the  tray icon and select Quit ";
constexpr char16_t kBalloonTitle[] = u"Running on tray";
constexpr char16_t kBoxText[] = u"Are you sure that you want to quit Tunebeacon?";
constexpr char16_t kBoxTitle[] = u"Quit Tunebeacon";

using Balloon = RecordingTray::Balloon;

// A shown window whose texts the language step has filled.
struct Closing : ::testing::Test {
    // Must stay the first member: the references below bind to parts of it, and members are
    // initialised in declaration order.
    ScriptedForm h{false};
    ScriptedFrontEnd& fe = h.frontEnd;
    RecordingTray& tray = h.frontEnd.tray;
    TfrmMain& form = *h.form;

    // Leaves the window visible and the balloon box ticked, so a test's first close has something
    // to hide and a balloon to show.
    void SetUp() override {
        TfrmMainAccess::setCloseTexts(form, kBalloonText, kBalloonTitle, kBoxText, kBoxTitle);
        balloonHint(true);
        fe.show();
    }
    void balloonHint(bool on) { form.model().setChecked("chkShowBalloonHint", on); }
    // Reads the flag without side effects, unlike FormCloseQuery, which hides the window or asks.
    bool willClose() const { return TfrmMainAccess::WillClose(form); }
    // Counts the questions since the test began; nothing is cleared between steps, so expectations
    // in a test are cumulative.
    std::size_t questions() const {
        std::size_t n = 0;
        for (const auto& d : fe.dialogs.shown)
            n += d.kind == "question";
        return n;
    }
    // postClose only queues the request; runPending delivers it, so the close has happened on
    // return.
    void postedClose() {
        fe.postClose();
        fe.loop.runPending();
    }
};

TEST(TrayIcon, IsThereBeforeTheWindowIsShownAndGoesWithTheWindow) {
    ScriptedForm h(false);
    const RecordingTray& tray = h.frontEnd.tray;
    EXPECT_TRUE(tray.visible);
    EXPECT_FALSE(h.frontEnd.visible());
    EXPECT_EQ(tray.toolTip, u"Tunebeacon by Marlowick");
    EXPECT_EQ(tray.icon, "icon");
    EXPECT_EQ(tray.headingCaption, u"Tunebeacon");
    EXPECT_EQ(tray.showCaption, u"Show");
    EXPECT_EQ(tray.quitCaption, u"Quit");
    EXPECT_EQ(tray.quitShortcutText, u"Alt+F4");

    // Destroys only the form. The front end and its tray live on, so the tray can still be
    // operated afterwards.
    h.form.reset();
    EXPECT_FALSE(tray.visible);
    h.frontEnd.tray.chooseShow(); // the icon's events no longer reach a destroyed window
    h.frontEnd.tray.doubleClick();
    EXPECT_FALSE(h.frontEnd.visible());
}

TEST(TrayIcon, TextsArePassedOnCutToWhatTheShellTakes) {
    // The pair takes two char16_t units, so a plain cut by length could leave half a character at
    // the end.
    const std::u16string note = u"\U0001F3B5"; // a surrogate pair
    struct Case {
        const char* what;
        std::u16string title, balloonText, balloonTitle;
        // Expected lengths in UTF-16 units. With 126 units before the pair, a tool tip cut at 127
        // would split it, so 126 remain. With 125 before it, the pair ends exactly at 127 and
        // stays, and only the last "t" goes.
        std::size_t toolTipLength, textLength, titleLength;
    } cases[] = {
        {"at the limits", std::u16string(127, u't'), std::u16string(255, u'x'),
         std::u16string(63, u'y'), 127, 255, 63},
        {"one over", std::u16string(128, u't'), std::u16string(256, u'x'), std::u16string(64, u'y'),
         127, 255, 63},
        {"far over", std::u16string(1000, u't'), std::u16string(5000, u'x'),
         std::u16string(300, u'y'), 127, 255, 63},
        {"a pair across the cut goes whole", std::u16string(126, u't') + note,
         std::u16string(254, u'x') + note, std::u16string(62, u'y') + note, 126, 254, 62},
        {"a pair just inside stays", std::u16string(125, u't') + note + u"t",
         std::u16string(253, u'x') + note + u"x", std::u16string(61, u'y') + note + u"y", 127, 255,
         63},
    };
    for (const auto& c : cases) {
        // A new front end for each case keeps the balloon count at one.
        ScriptedFrontEnd fe;
        fe.setTitle(c.title);
        TfrmMain form(fe.platform(), false);
        fe.attach(form);
        TfrmMainAccess::setCloseTexts(form, c.balloonText, c.balloonTitle, u"", u"");
        form.model().setChecked("chkShowBalloonHint", true);
        // Asking the close decision is enough to raise the balloon; the window is never shown. The
        // question texts can be empty because Quit was not chosen.
        form.FormCloseQuery();
        EXPECT_EQ(fe.tray.toolTip, c.title.substr(0, c.toolTipLength)) << c.what;
        ASSERT_EQ(fe.tray.balloons.size(), 1u) << c.what;
        EXPECT_EQ(fe.tray.balloons[0].text, c.balloonText.substr(0, c.textLength)) << c.what;
        EXPECT_EQ(fe.tray.balloons[0].title, c.balloonTitle.substr(0, c.titleLength)) << c.what;
    }
}

TEST_F(Closing, EveryKindOfCloseHidesToTheTrayWithTheBalloon) {
    const Balloon expected{kBalloonText, kBalloonTitle, 10, BalloonIcon::Info};

    // The session's query before a log-off asks the decision directly: the answer is no.
    EXPECT_FALSE(form.FormCloseQuery());
    EXPECT_FALSE(fe.visible());
    fe.show();
    fe.close(); // title-bar button, Alt+F4, the system menu
    EXPECT_FALSE(fe.visible());
    fe.show();
    postedClose(); // the request posted at start
    EXPECT_FALSE(fe.visible());

    EXPECT_EQ(tray.balloons, std::vector<Balloon>(3, expected));
    EXPECT_FALSE(fe.terminated);
    // Hiding does not set the flag, so the next close hides again instead of asking.
    EXPECT_FALSE(willClose());
    EXPECT_EQ(questions(), 0u);
    EXPECT_TRUE(tray.visible);
}

TEST_F(Closing, AnotherStartOfTheProgramShowsTheWindowFromTheTray) {
    fe.close();
    ASSERT_FALSE(fe.visible());
    form.ShowForAnotherStart();
    EXPECT_TRUE(fe.visible());
    form.ShowForAnotherStart(); // already shown: it stays so
    EXPECT_TRUE(fe.visible());
    EXPECT_FALSE(fe.terminated);
}

// The box is read at each close and not remembered: the balloon count goes 0, 1, 1 as the box goes
// off, on, off.
TEST_F(Closing, TheCheckBoxAtThatMomentDecidesTheBalloon) {
    balloonHint(false);
    fe.close();
    EXPECT_FALSE(fe.visible()) << "hidden all the same";
    EXPECT_TRUE(tray.balloons.empty());
    EXPECT_EQ(tray.held, (Balloon{kBalloonText, kBalloonTitle, 10, BalloonIcon::Info}))
        << "the settings are made even when no balloon shows";

    balloonHint(true);
    fe.show();
    fe.close();
    EXPECT_EQ(tray.balloons.size(), 1u);

    balloonHint(false);
    fe.show();
    fe.close();
    EXPECT_EQ(tray.balloons.size(), 1u);
}

TEST_F(Closing, QuitAnsweredNoLeavesTheWindowAndEveryLaterCloseAsksAgain) {
    // One answer for each question to come: Quit, the title-bar close, the posted close and the
    // direct query.
    fe.dialogs.yesNoAnswers = {false, false, false, false};
    tray.chooseQuit();
    ASSERT_EQ(questions(), 1u);
    EXPECT_EQ(fe.dialogs.shown.back().text, kBoxText);
    EXPECT_EQ(fe.dialogs.shown.back().caption, kBoxTitle);
    EXPECT_TRUE(fe.visible());
    EXPECT_TRUE(willClose());

    fe.close(); // the title-bar button now asks too, and No leaves the window shown
    EXPECT_EQ(questions(), 2u);
    EXPECT_TRUE(fe.visible());
    postedClose();
    EXPECT_EQ(questions(), 3u);
    EXPECT_FALSE(form.FormCloseQuery()) << "a log-off is refused after No";
    EXPECT_EQ(questions(), 4u);
    EXPECT_TRUE(fe.visible());
    // Once Quit has been chosen, closes skip the balloon path altogether, so not even a request is
    // made although the box is ticked.
    EXPECT_TRUE(tray.balloons.empty());
    EXPECT_EQ(tray.balloonRequests, 0);
    EXPECT_FALSE(fe.terminated);
    EXPECT_TRUE(willClose());

    // The flag is still set from the first Quit, so an ordinary close with Yes now ends the
    // program.
    fe.dialogs.yesNoAnswers = {true};
    fe.close();
    EXPECT_TRUE(fe.terminated);
    EXPECT_FALSE(fe.visible());
}

TEST_F(Closing, QuitWhileHiddenAsksWithoutTheWindow) {
    fe.close();
    ASSERT_FALSE(fe.visible());
    fe.dialogs.yesNoAnswers = {false};
    tray.chooseQuit();
    EXPECT_EQ(questions(), 1u);
    EXPECT_FALSE(fe.visible()) << "No leaves it hidden";
    EXPECT_FALSE(fe.terminated);

    fe.dialogs.yesNoAnswers = {true};
    tray.chooseQuit();
    EXPECT_EQ(questions(), 2u);
    EXPECT_TRUE(fe.terminated);
}

TEST(ClosingUnlocalized, BeforeTheLanguageStepTheTextsAreEmptyAndStillWork) {
    ScriptedForm h(false);
    auto& fe = h.frontEnd;
    h.form->model().setChecked("chkShowBalloonHint", true);
    fe.show();
    fe.close();
    EXPECT_FALSE(fe.visible());
    // The request is counted even though the tray records no balloon for an empty text.
    EXPECT_EQ(fe.tray.balloonRequests, 1);
    EXPECT_TRUE(fe.tray.balloons.empty()) << "a balloon without text shows none";

    fe.dialogs.yesNoAnswers = {false, true};
    fe.tray.chooseQuit();
    ASSERT_EQ(fe.dialogs.shown.size(), 1u);
    EXPECT_EQ(fe.dialogs.shown[0].kind, "question");
    EXPECT_EQ(fe.dialogs.shown[0].text, u"");
    EXPECT_EQ(fe.dialogs.shown[0].caption, u"");
    EXPECT_FALSE(fe.terminated);
    fe.tray.chooseQuit();
    EXPECT_TRUE(fe.terminated);
}

TEST_F(Closing, ShowAndDoubleClickBringTheWindowBackAndChangeNothingElse) {
    fe.close();
    tray.doubleClick();
    EXPECT_TRUE(fe.visible());
    fe.close();
    tray.chooseShow();
    EXPECT_TRUE(fe.visible());

    // Two closes have already left balloons, so the check below compares with this count and not
    // with zero.
    const auto balloons = tray.balloons.size();
    tray.doubleClick(); // already visible: only to the front
    tray.chooseShow();
    tray.chooseHeading();
    EXPECT_TRUE(fe.visible());
    EXPECT_EQ(tray.balloons.size(), balloons);
    EXPECT_TRUE(fe.dialogs.shown.empty());
    EXPECT_FALSE(willClose());
    EXPECT_FALSE(fe.terminated);
}

TEST(StartMinimized, ThePostedCloseWaitsForTheLoopAndThenHidesToTheTray) {
    ScriptedForm h(false);
    auto& fe = h.frontEnd;
    TfrmMainAccess::setCloseTexts(*h.form, kBalloonText, kBalloonTitle, kBoxText, kBoxTitle);
    h.form->model().setChecked("chkShowBalloonHint", true);
    fe.postClose(); // as the settings load does during the creation sequence
    EXPECT_EQ(fe.closeRequests, 0);
    EXPECT_FALSE(fe.visible());

    // Starts as true so that the test fails if the hook is never called.
    bool visibleWhileRunning = true;
    fe.whileRunning = [&](TfrmMain&) { visibleWhileRunning = fe.visible(); };
    fe.run();
    EXPECT_EQ(fe.closeRequests, 1);
    EXPECT_FALSE(visibleWhileRunning);
    ASSERT_EQ(fe.tray.balloons.size(), 1u);
    EXPECT_EQ(fe.tray.balloons[0].title, u"Running on tray");
    EXPECT_TRUE(fe.dialogs.shown.empty());
    EXPECT_FALSE(fe.terminated);
}

} // namespace
} // namespace tb
