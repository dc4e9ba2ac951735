// The Authenticate page's sign-in panel in the Qt window: its controls show and hide as the
// model says, what sits on the panel goes with it, and the browser takes the room it leaves.
#include "shell/frm_main.h"
#include "shell/main_form_design.h"
#include "shell/qt/qt_front_end.h"
#include "support/offscreen_window.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tb {
namespace {

QWidget* widgetNamed(const char* name) {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (QWidget* w = top->findChild<QWidget*>(QString::fromLatin1(name)))
            return w;
    return nullptr;
}

class QtSignInPanel : public ::testing::Test {
protected:
    FormModel& model() { return window_.form->model(); }
    // Whether the widget shows once its page is the one on the screen.
    bool shows(const char* name) {
        QWidget* w = widgetNamed(name);
        EXPECT_NE(w, nullptr) << name;
        return w && w->isVisibleTo(widgetNamed("tabAuth"));
    }
    // The label above the Client ID field: the panel's one label besides the status line.
    QLabel* clientIdLabel() {
        for (QLabel* label : widgetNamed("pnlSignIn")->findChildren<QLabel*>())
            if (label->objectName() != QStringLiteral("lblAuthStatus"))
                return label;
        return nullptr;
    }

    OffscreenWindow window_;
};

TEST_F(QtSignInPanel, ControlsFollowTheModelAndGoWithThePanel) {
    // As designed: the status line only.
    EXPECT_TRUE(shows("pnlSignIn"));
    EXPECT_TRUE(shows("lblAuthStatus"));
    for (const char* hidden : {"edtClientId", "btnSignIn", "btnSignOut"})
        EXPECT_FALSE(shows(hidden)) << hidden;
    ASSERT_NE(clientIdLabel(), nullptr);
    EXPECT_FALSE(clientIdLabel()->isVisibleTo(widgetNamed("tabAuth")));

    model().setVisible("edtClientId", true);
    model().setVisible("btnSignIn", true);
    EXPECT_TRUE(shows("edtClientId") && shows("btnSignIn"));
    EXPECT_TRUE(clientIdLabel()->isVisibleTo(widgetNamed("tabAuth")));
    EXPECT_FALSE(shows("btnSignOut"));
    EXPECT_EQ(widgetNamed("btnSignIn")->geometry(), QRect(200, 76, 100, 25));
    // A Client ID of the widest hexadecimal digits shows whole.
    auto* field = qobject_cast<QLineEdit*>(widgetNamed("edtClientId"));
    ASSERT_NE(field, nullptr);
    const QMargins margins = field->textMargins();
    EXPECT_LE(field->fontMetrics().horizontalAdvance(QString(32, QLatin1Char('d'))),
              field->contentsRect().width() - margins.left() - margins.right() - 4);

    // Hidden with the panel, whatever their own flags; back with it as they were.
    model().setVisible("pnlSignIn", false);
    for (const char* gone : {"pnlSignIn", "lblAuthStatus", "edtClientId", "btnSignIn"})
        EXPECT_FALSE(shows(gone)) << gone;
    model().setVisible("pnlSignIn", true);
    EXPECT_TRUE(shows("edtClientId") && shows("btnSignIn"));
    EXPECT_FALSE(shows("btnSignOut"));

    // Signed in: the other button in the same place.
    model().setVisible("btnSignIn", false);
    model().setVisible("btnSignOut", true);
    EXPECT_FALSE(shows("btnSignIn"));
    EXPECT_TRUE(shows("btnSignOut"));
    EXPECT_EQ(widgetNamed("btnSignOut")->geometry(), widgetNamed("btnSignIn")->geometry());
}

TEST_F(QtSignInPanel, TheSettingsPagesClientIdIsReadOnlyAsTheModelSaysAndShowsWhole) {
    auto* field = qobject_cast<QLineEdit*>(widgetNamed("edtSettingsClientId"));
    ASSERT_NE(field, nullptr);
    EXPECT_FALSE(field->isReadOnly());
    model().setReadOnly("edtSettingsClientId", true);
    EXPECT_TRUE(field->isReadOnly());
    model().setReadOnly("edtSettingsClientId", false);
    EXPECT_FALSE(field->isReadOnly());
    const QMargins margins = field->textMargins();
    EXPECT_LE(field->fontMetrics().horizontalAdvance(QString(32, QLatin1Char('d'))),
              field->contentsRect().width() - margins.left() - margins.right() - 4);
    // Sign out sits above the field's end, clear of it and of the page's other rows.
    model().setVisible("btnSettingsSignOut", true);
    const QRect button = widgetNamed("btnSettingsSignOut")->geometry();
    EXPECT_LE(button.bottom(), field->geometry().top());
    EXPECT_EQ(button.right(), field->geometry().right());
}

TEST_F(QtSignInPanel, TheFieldTakesTheFocusWithItsTextSelectedAndEnterActsAsSignIn) {
    model().setVisible("edtClientId", true);
    model().setVisible("btnSignIn", true);
    auto* field = qobject_cast<QLineEdit*>(widgetNamed("edtClientId"));
    ASSERT_NE(field, nullptr);
    field->window()->show();
    field->setText(QStringLiteral("0123"));
    model().selectText("edtClientId");
    EXPECT_EQ(field->window()->focusWidget(), field);
    EXPECT_EQ(field->selectedText(), QStringLiteral("0123"));
    // Empty, Enter only asks for the ID, as Sign in would.
    field->clear();
    emit field->returnPressed();
    EXPECT_EQ(model().get("lblAuthStatus").caption, u"Paste your Client ID first.");
}

TEST_F(QtSignInPanel, TheBrowserTakesThePanelsRoomWhenItIsHidden) {
    QWidget* page = widgetNamed("tabAuth");
    QWidget* browser = widgetNamed("WebBrowser1");
    QWidget* panel = widgetNamed("pnlSignIn");
    ASSERT_TRUE(page && browser && panel);
    // The page's room: what the window gave the stack of pages, which sizes the page only
    // once it is on the screen.
    const QRect room(QPoint(0, 0), page->parentWidget()->size());
    // The line that says where the Now Playing line comes from sits between them.
    QWidget* lineSource = widgetNamed("lblLineSource");
    ASSERT_TRUE(lineSource);
    EXPECT_EQ(browser->geometry().bottom() + 1, lineSource->geometry().top());
    EXPECT_EQ(lineSource->geometry().bottom() + 1, panel->geometry().top());
    EXPECT_EQ(panel->geometry(), QRect(0, room.height() - 104, room.width(), 104));

    model().setVisible("pnlSignIn", false);
    model().setVisible("lblLineSource", false);
    EXPECT_EQ(browser->geometry(), room);
    model().setVisible("pnlSignIn", true);
    EXPECT_EQ(browser->geometry().bottom() + 1, panel->geometry().top());
}

TEST_F(QtSignInPanel, TheStatusLineWrapsWithinItsDesignBoxAndTabGoesFromFieldToButton) {
    auto* status = qobject_cast<QLabel*>(widgetNamed("lblAuthStatus"));
    ASSERT_NE(status, nullptr);
    const std::u16string message = u"Spotify did not accept the Client ID. Check it on the "
                                   u"dashboard and try again.";
    model().setCaption("lblAuthStatus", message);
    EXPECT_TRUE(status->wordWrap());
    EXPECT_EQ(status->geometry(), QRect(8, 6, 292, 26)) << "its size stays the design's";
    EXPECT_LE(status->heightForWidth(status->width()), status->height())
        << "two lines of the status fit";

    QWidget* next = widgetNamed("edtClientId")->nextInFocusChain();
    while (next && !(next->focusPolicy() & Qt::TabFocus))
        next = next->nextInFocusChain();
    EXPECT_EQ(next, widgetNamed("btnSignIn"));
}

} // namespace
} // namespace tb
