// The Qt window's labels show their text as it is: a title, an artist or a user's name from
// the Web API is never read as markup, and a text longer than its label is cut with "…" and
// shows whole in the tooltip.
#include "shell/frm_main.h"
#include "shell/main_form_design.h"
#include "shell/qt/qt_front_end.h"
#include "support/offscreen_window.h"
#include "support/qt_printing.h"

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
            // Whole, or cut to the label with the whole in its tooltip.
            const QString literalText = QString::fromStdU16String(text);
            if (label->toolTip().isEmpty()) {
                EXPECT_EQ(label->text(), literalText);
            } else {
                EXPECT_EQ(label->toolTip(), literalText);
                EXPECT_TRUE(literalText.startsWith(label->text().chopped(1)));
            }
            // Laid out as the characters themselves: rendered markup would take the width of
            // a bold "x", a large word or a picture instead.
            QLabel literal;
            literal.setFont(label->font());
            literal.setTextFormat(Qt::PlainText);
            literal.setText(literalText);
            EXPECT_EQ(label->sizeHint(), literal.sizeHint());
        }
    }
}

QLabel* labelNamed(const char* name) {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* label = top->findChild<QLabel*>(QString::fromLatin1(name)))
            return label;
    return nullptr;
}

// Words of a long title, repeated to the length asked for.
QString longText(int length) {
    const QString words = QStringLiteral("Concerto for Strings in D minor (Live at the Old Hall) ");
    QString text;
    while (text.size() < length)
        text += words;
    return text.left(length).trimmed();
}

TEST(QtLabels, ATextLongerThanItsLabelIsCutInsideItsFrameAndWholeInTheTooltip) {
    OffscreenWindow window;
    FormModel& model = window.form->model();
    QWidget* group = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (!group)
            group = top->findChild<QWidget*>(QStringLiteral("GroupBox1"));
    ASSERT_NE(group, nullptr);
    // The frame each label stays in: the group box's inside, or the page it is on.
    const QRect insideGroup = group->geometry().adjusted(1, 1, -1, -1);
    const struct {
        const char* name;
        bool inGroup;
        int lines; // that show of a long text
    } cases[] = {{"lblSong", true, 1},        {"lblArtists", true, 1},
                 {"lblUsername", false, 1},   {"lblFormatPreview", false, 1},
                 {"lblLineSource", false, 1}, {"lblAuthStatus", false, 2},
                 {"lblTranslation", false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QLabel* label = labelNamed(c.name);
        ASSERT_NE(label, nullptr);
        model.setVisible(c.name, true);
        const QString whole = longText(300);
        model.setCaption(c.name, whole.toStdU16String());
        const QString shown = label->text();
        EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        EXPECT_EQ(shown.count(QLatin1Char('\n')) + 1, c.lines) << shown.toStdString();
        EXPECT_EQ(label->toolTip(), whole);
        if (label->wordWrap())
            EXPECT_LE(label->heightForWidth(label->width()), label->height());
        else
            EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
        const QRect frame = c.inGroup ? insideGroup : label->parentWidget()->rect();
        EXPECT_TRUE(frame.contains(label->geometry()))
            << "runs past its frame: " << label->geometry().right() << " > " << frame.right();

        // A text that fits shows as it is, with no tooltip.
        model.setCaption(c.name, u"Short");
        EXPECT_EQ(label->text(), QStringLiteral("Short"));
        EXPECT_TRUE(label->toolTip().isEmpty());
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(QStringLiteral("Short")));
    }
}

TEST(QtLabels, TheCutFollowsTheFont) {
    OffscreenWindow window;
    QLabel* preview = labelNamed("lblFormatPreview");
    ASSERT_NE(preview, nullptr);
    const QString text = QStringLiteral("Preview: Nina Simone - Feeling Good");
    window.form->model().setCaption("lblFormatPreview", text.toStdU16String());
    ASSERT_EQ(preview->text(), text);
    QFont large = preview->font();
    large.setPixelSize(preview->font().pixelSize() * 3);
    preview->setFont(large);
    EXPECT_TRUE(preview->text().endsWith(QChar(0x2026)));
    EXPECT_EQ(preview->toolTip(), text);
    QFont normal = large;
    normal.setPixelSize(preview->font().pixelSize() / 3);
    preview->setFont(normal);
    EXPECT_EQ(preview->text(), text);
    EXPECT_TRUE(preview->toolTip().isEmpty());
}

} // namespace
} // namespace tb
