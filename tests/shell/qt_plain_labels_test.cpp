// The Qt window's labels show their text as it is: a title, an artist or a user's name from
// the Web API is never read as markup.
#include "shell/frm_main.h"
#include "shell/main_form_design.h"
#include "shell/qt/qt_front_end.h"
#include "support/offscreen_window.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace tb {
namespace {

QList<QLabel*> windowLabels() {
    QList<QLabel*> labels;
    for (QWidget* top : QApplication::topLevelWidgets())
        labels += top->findChildren<QLabel*>();
    return labels;
}

TEST(QtLabels, EveryLabelOfTheWindowIsPlainText) {
    // Debug mode keeps every page, the DEBUG page's labels among them.
    OffscreenWindow window(true);

    const QList<QLabel*> labels = windowLabels();
    ASSERT_GT(labels.size(), 3);
    for (QLabel* label : labels)
        EXPECT_EQ(label->textFormat(), Qt::PlainText)
            << label->objectName().toStdString() << " \"" << label->text().toStdString() << '"';
}

TEST(QtLabels, MarkupFromTheWebApiShowsLiterally) {
    OffscreenWindow window;
    TfrmMain& form = *window.form;

    for (const char* name : {"lblSong", "lblArtists", "lblUsername"}) {
        SCOPED_TRACE(name);
        QLabel* label = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (!label)
                label = top->findChild<QLabel*>(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr);
        for (const std::u16string text :
             {u"<b>x</b>", u"<font color=red size=6>Big</font>", u"<img src=\"/etc/hostname\">"}) {
            form.model().setCaption(name, text);
            EXPECT_EQ(label->text().toStdU16String(), text);
            // Laid out as the characters themselves: rendered markup would take the width of
            // a bold "x", a large word or a picture instead.
            QLabel literal;
            literal.setFont(label->font());
            literal.setTextFormat(Qt::PlainText);
            literal.setText(QString::fromStdU16String(text));
            EXPECT_EQ(label->sizeHint(), literal.sizeHint());
        }
    }
}

} // namespace
} // namespace tb
