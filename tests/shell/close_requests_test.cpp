// The close requests through the scripted front end, which handles them with the same
// object as the programs' front ends: a close posted while the program starts, one after the
// window was shown, and Quit.
#include "shell/frm_main.h"
#include "support/form_access.h"
#include "support/scripted_form.h"

#include <gtest/gtest.h>

namespace tb {
namespace {

struct CloseRequestsTest : ::testing::Test {
    ScriptedForm h{false};
    ScriptedFrontEnd& fe = h.frontEnd;

    void SetUp() override {
        TfrmMainAccess::setCloseTexts(*h.form, u"On the tray", u"Running on tray", u"Quit?",
                                      u"Quit");
        h.form->model().setChecked("chkShowBalloonHint", true);
    }
    std::size_t questions() const {
        std::size_t n = 0;
        for (const auto& d : fe.dialogs.shown)
            n += d.kind == "question";
        return n;
    }
};

TEST_F(CloseRequestsTest, ClosesPostedBeforeTheWindowIsShownWaitForItAndRunOnce) {
    fe.postClose();
    fe.postClose(); // the creation sequence may post again; one close is all it means
    fe.loop.runPending();
    EXPECT_EQ(fe.closeRequests, 0) << "nothing reaches the loop before the window is shown";
    EXPECT_TRUE(fe.tray.balloons.empty());

    fe.show();
    EXPECT_TRUE(fe.visible()) << "the close still goes through the loop";
    fe.loop.runPending();
    EXPECT_EQ(fe.closeRequests, 1);
    EXPECT_FALSE(fe.visible());
    EXPECT_EQ(fe.tray.balloons.size(), 1u);

    fe.show(); // a later show lets nothing more through
    fe.loop.runPending();
    EXPECT_EQ(fe.closeRequests, 1);
    EXPECT_TRUE(fe.visible());
    EXPECT_FALSE(fe.terminated);
}

TEST_F(CloseRequestsTest, AClosePostedAfterTheWindowWasShownGoesStraightToTheLoop) {
    fe.show();
    fe.postClose();
    EXPECT_TRUE(fe.visible());
    fe.loop.runPending();
    EXPECT_EQ(fe.closeRequests, 1);
    EXPECT_FALSE(fe.visible());
    EXPECT_EQ(questions(), 0u);
}

TEST_F(CloseRequestsTest, QuitAnsweredYesEndsTheLoopAndLetsEveryLaterCloseThrough) {
    fe.show();
    fe.dialogs.yesNoAnswers = {true};
    fe.tray.chooseQuit();
    EXPECT_TRUE(fe.terminated);
    EXPECT_FALSE(fe.visible());
    EXPECT_EQ(questions(), 1u);

    // The window goes down with the loop: nothing asks again, nothing goes to the tray.
    fe.show();
    fe.close();
    fe.postClose();
    fe.loop.runPending();
    EXPECT_FALSE(fe.visible());
    EXPECT_EQ(questions(), 1u);
    EXPECT_TRUE(fe.tray.balloons.empty());
}

TEST_F(CloseRequestsTest, EndingTheLoopFromTheProgramNeedsNoAnswer) {
    fe.show();
    fe.terminate();
    EXPECT_TRUE(fe.terminated);
    fe.close();
    EXPECT_FALSE(fe.visible());
    EXPECT_EQ(questions(), 0u);
    EXPECT_FALSE(TfrmMainAccess::WillClose(*h.form));
}

TEST_F(CloseRequestsTest, AWindowLetGoOfRefusesEveryClose) {
    fe.show();
    fe.detach();
    fe.close();
    EXPECT_TRUE(fe.visible());
    EXPECT_FALSE(fe.terminated);
    EXPECT_TRUE(fe.dialogs.shown.empty());
}

} // namespace
} // namespace tb
