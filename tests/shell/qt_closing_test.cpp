// The Qt front end's closing path on the offscreen platform: the question box, the tray
// menu's wiring, and Quit ending the event loop although the window refuses other closes.
#include "shell/frm_main.h"
#include "shell/main_form_design.h"
#include "shell/qt/qt_dialogs.h"
#include "shell/qt/qt_front_end.h"
#include "support/form_access.h"
#include "support/offscreen_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <vector>

namespace tb {
namespace {

// Answers each question box as it opens; records what it did to it first.
struct BoxDriver {
    using Step = std::function<void(QMessageBox&)>;
    // One step is used up per timer tick, not per box, so several steps can act on the same box
    // while it stays open.
    std::deque<Step> steps;
    int boxesSeen = 0;
    QTimer timer;

    // The dialog calls block in a nested event loop until their box closes. The timer keeps firing
    // inside that loop, which is how a step reaches a box while the test itself is waiting on it.
    BoxDriver() {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || steps.empty())
                return;
            // Taken off the queue before it runs, so a tick that arrives while the step is still
            // running gets the next step, and the queue's size already counts this one as done.
            auto step = std::move(steps.front());
            steps.pop_front();
            step(*box);
        });
        timer.start();
    }
    // The box must have the button asked for: button() gives null for one it lacks.
    static Step press(QMessageBox::StandardButton which) {
        return [which](QMessageBox& box) { box.button(which)->click(); };
    }
};

// Delivered straight to the widget and handled before the call returns, so it needs no keyboard
// focus.
void key(QWidget& w, int k) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(&w, &press);
}

TEST(QtQuestion, OnlyYesOrNoAnswersEscapeAndTheCloseButtonDoNothing) {
    offscreenApp();
    QtDialogs dialogs;
    for (auto answer : {QMessageBox::Yes, QMessageBox::No}) {
        BoxDriver driver;
        // All three steps meet one box. Had Escape closed it, askYesNo would return with two steps
        // left, which the check on the empty queue catches.
        driver.steps = {[](QMessageBox& box) { key(box, Qt::Key_Escape); },
                        [](QMessageBox& box) { box.close(); }, BoxDriver::press(answer)};
        EXPECT_EQ(dialogs.askYesNo(u"Are you sure?", u"Quit"), answer == QMessageBox::Yes);
        EXPECT_TRUE(driver.steps.empty()) << "Escape or the close button answered it";
    }
}

TEST(QtBoxes, ShowTheirTextAsItIs) {
    offscreenApp();
    QtDialogs dialogs;
    std::vector<Qt::TextFormat> formats;
    auto seeAndPress = [&formats](QMessageBox::StandardButton which) {
        return [&formats, which](QMessageBox& box) {
            formats.push_back(box.textFormat());
            box.button(which)->click();
        };
    };
    BoxDriver driver;
    // One step per call below, in the same order; each presses a button its box must offer.
    driver.steps = {seeAndPress(QMessageBox::Ok), seeAndPress(QMessageBox::Close),
                    seeAndPress(QMessageBox::Ok), seeAndPress(QMessageBox::Yes)};
    dialogs.errorReport(u"The settings file \"<b>x</b>\" cannot be read.", u"Tunebeacon");
    dialogs.styleFailure(u"Style '<i>Luna</i>' not found");
    dialogs.warning(u"<font size=6>Done</font>", u"Now Playing");
    EXPECT_TRUE(dialogs.askYesNo(u"<img src=\"/etc/hostname\">?", u"Quit"));
    EXPECT_EQ(formats, std::vector<Qt::TextFormat>(4, Qt::PlainText));
}

// Runs `next` once, as soon as `ready` holds in the main loop itself: not while a box is
// open, nor while one that just closed is still unwinding.
void when(std::function<bool()> ready, std::function<void()> next) {
    auto* timer = new QTimer(&offscreenApp());
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, ready, next] {
        // The loop level is 1 in the main loop and 2 or more while a box runs its own loop inside
        // it.
        if (QThread::currentThread()->loopLevel() > 1 || !ready())
            return;
        // Stopped before next(), which may open a box whose loop would fire this timer again and
        // run next() a second time. deleteLater() keeps the timer, and the lambda being run, alive
        // until control is back in the event loop.
        timer->stop();
        timer->deleteLater();
        next();
    });
    timer->start();
}

// Recognised by its four actions, the separator included; adding an entry to the menu means
// changing this count.
QMenu* trayMenu() {
    for (QWidget* w : QApplication::allWidgets())
        if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->actions().size() == 4)
            return menu;
    return nullptr;
}

QWidget* mainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == QString::fromStdU16String(kApplicationTitle))
            return w;
    return nullptr;
}

TEST(QtClosing, QuitAnsweredYesEndsTheLoopThoughOtherClosesAreRefused) {
    OffscreenWindow window;
    QtFrontEnd& fe = window.fe;
    TfrmMain& form = *window.form;
    TfrmMainAccess::setCloseTexts(form, u"On the tray", u"Running on tray", u"Quit?", u"Quit");

    QMenu* menu = trayMenu();
    ASSERT_NE(menu, nullptr);
    const auto actions = menu->actions();
    EXPECT_EQ(actions[0]->text(), "Tunebeacon");
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), "Show");
    EXPECT_EQ(actions[3]->text(), "Quit\tAlt+F4");
    EXPECT_TRUE(actions[3]->shortcut().isEmpty()) << "Alt+F4 is only shown, never bound";

    BoxDriver driver;
    driver.steps = {BoxDriver::press(QMessageBox::No), BoxDriver::press(QMessageBox::Yes)};
    bool minimizedAfterClose = false, shownAfterNo = false;
    // Nothing here runs until fe.run() starts the loop; the flags are filled in on the way and
    // checked after it returns.
    QTimer::singleShot(0, [&] {
        // No notification area here: a close minimizes rather than losing the window.
        fe.close();
        minimizedAfterClose = mainWindow()->isMinimized() && !TfrmMainAccess::WillClose(form);
        actions[2]->trigger(); // Show
    });
    when([&] { return fe.visible() && !mainWindow()->isMinimized(); },
         [&] { actions[3]->trigger(); }); // Quit, answered No
    // The queue goes from 2 to 1 when the No step is taken, and the loop level check in when()
    // holds this back until that box has gone.
    when([&] { return driver.steps.size() == 1; },
         [&] {
             shownAfterNo = fe.visible();
             fe.close(); // a close now asks again; Yes
         });
    // Turns a Quit that fails to end the loop into a failed test after 20 seconds instead of a
    // hang.
    QTimer::singleShot(20000, [] {
        ADD_FAILURE() << "the event loop did not end";
        QCoreApplication::exit(3);
    });
    EXPECT_EQ(fe.run(), 0);
    EXPECT_TRUE(minimizedAfterClose);
    EXPECT_TRUE(shownAfterNo);
    EXPECT_TRUE(driver.steps.empty());
}

} // namespace
} // namespace tb
