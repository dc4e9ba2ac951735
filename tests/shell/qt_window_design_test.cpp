// The Qt window as the design draws it: bold headings in a face that is really bold and fits
// its box, message boxes centred where the user looks, and the group's title on its frame.
#include "shell/frm_main.h"
#include "shell/main_form_design.h"
#include "shell/qt/qt_dialogs.h"
#include "shell/qt/qt_front_end.h"
#include "support/offscreen_window.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace tb {
namespace {

template <class T> T* windowChild(const char* name) {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* found = top->findChild<T*>(QString::fromLatin1(name)))
            return found;
    return nullptr;
}

class QtWindowDesign : public ::testing::Test {
protected:
    OffscreenWindow window_;
    QtFrontEnd& fe_ = window_.fe;
    std::optional<TfrmMain>& form_ = window_.form;
};

TEST_F(QtWindowDesign, BoldHeadingsUseATrueBoldFaceAndFitTheirBoxes) {
    for (const char* name : {"Label2", "lblUsername"}) {
        SCOPED_TRACE(name);
        QLabel* label = windowChild<QLabel>(name);
        ASSERT_NE(label, nullptr);
        const QFontInfo info(label->font());
        EXPECT_TRUE(info.bold());
        // The face itself is a bold one, not a regular face drawn heavier or a bold that
        // is one in name only.
        EXPECT_TRUE(info.styleName().contains(QStringLiteral("Bold")))
            << info.styleName().toStdString();
        EXPECT_EQ(info.family().toStdString(), "DejaVu Sans Condensed");
        const QRect ink = QFontMetrics(label->font()).boundingRect(label->text());
        EXPECT_LT(ink.right(), label->width()) << label->text().toStdString();
    }
}

// The Profile page's heading takes a display name or "Spotify on this computer" in any of the
// languages: one too wide for its box is drawn smaller, never cut.
TEST_F(QtWindowDesign, TheProfileHeadingShrinksToShowALongTextWhole) {
    QLabel* label = windowChild<QLabel>("lblUsername");
    ASSERT_NE(label, nullptr);
    const int designSize = label->font().pixelSize();
    for (const std::u16string text :
         {u"Spotify on this computer", u"Spotify auf diesem Computer", u"Not Authenticated"}) {
        form_->model().setCaption("lblUsername", text);
        EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->width())
            << label->text().toStdString();
    }
    EXPECT_EQ(label->font().pixelSize(), designSize) << "a text that fits keeps the design's size";
}

TEST_F(QtWindowDesign, GroupTitleSitsOnTheFrameLine) {
    auto* group = windowChild<QGroupBox>("GroupBox1");
    ASSERT_NE(group, nullptr);
    group->ensurePolished();
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = group->title();
    option.textAlignment = group->alignment();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    QStyle* style = group->style();
    const QRect title =
        style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
    const QRect frame =
        style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, group);
    // The frame's top line crosses the title near its middle.
    EXPECT_GT(frame.top(), title.top());
    EXPECT_LT(frame.top(), title.bottom());
    EXPECT_LE(std::abs(frame.top() - title.center().y()), 1);
    EXPECT_GT(title.left(), frame.left());
}

// Where a message box shown with the given owner lands, against where it should.
QPoint centreOfMessageBox(QWidget& owner) {
    QtDialogs dialogs;
    dialogs.setOwner(&owner);
    QPoint centre;
    QTimer::singleShot(0, [&centre] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        centre = box->frameGeometry().center();
        box->done(0);
    });
    dialogs.warning(u"A report long enough to make the box wider than its buttons.", u"Report");
    return centre;
}

TEST_F(QtWindowDesign, MessageBoxIsCentredOverTheScreenOrTheShownWindow) {
    QWidget owner;
    owner.resize(300, 350);
    // Hidden and never placed: the middle of the screen, not its top-left corner.
    const QPoint screenCentre = owner.screen()->availableGeometry().center();
    QPoint centre = centreOfMessageBox(owner);
    EXPECT_LE((centre - screenCentre).manhattanLength(), 2) << centre.x() << ',' << centre.y();

    owner.move(420, 180);
    owner.show();
    const QPoint windowCentre = owner.frameGeometry().center();
    centre = centreOfMessageBox(owner);
    EXPECT_LE((centre - windowCentre).manhattanLength(), 2) << centre.x() << ',' << centre.y();
    EXPECT_NE(windowCentre, screenCentre);
}

} // namespace
} // namespace tb
