// WebBrowser1 in the Qt window: the caption the core gives it shows word-wrapped in its
// place, and an embedded browser that cannot be had says so, leaving the page to the system
// browser.
#include "shell/frm_main.h"
#include "shell/main_form_design.h"
#include "shell/qt/qt_embedded_browser.h"
#include "shell/qt/qt_front_end.h"
#include "support/offscreen_window.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include <cstdlib>

namespace tb {
namespace {

QLabel* captionLabel() {
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == QStringLiteral("WebBrowser1Caption"))
            return qobject_cast<QLabel*>(w);
    return nullptr;
}

TEST(QtBrowserBox, ShowsTheCaptionWordWrappedAndHidesWhenItIsEmpty) {
    OffscreenWindow window;
    TfrmMain& form = *window.form;

    QLabel* label = captionLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isHidden());
    const QWidget* box = label->parentWidget();
    EXPECT_LE(box->width(), kClientWidth) << "the browser runs past the window";
    EXPECT_LE(box->height(), kClientHeight);

    const std::u16string help =
        u"Tunebeacon needs a Spotify app of your own to sign in.\n\n1. Open "
        u"https://developer.spotify.com/dashboard and create an app, then copy its Client ID.";
    form.model().setCaption("WebBrowser1", help);
    EXPECT_FALSE(label->isHidden());
    EXPECT_EQ(label->text().toStdU16String(), help);
    EXPECT_TRUE(label->wordWrap());
    EXPECT_EQ(label->textFormat(), Qt::PlainText);

    form.model().setCaption("WebBrowser1", u"");
    EXPECT_TRUE(label->isHidden());
}

TEST(QtEmbeddedBrowser, SaysNoWithoutItsPanelOrWithoutAPlaceToShowIt) {
    offscreenApp();
    const std::u16string uri = u"https://localhost:1/authorize?response_type=code"
                               u"&redirect_uri=http%3A%2F%2F127.0.0.1%3A9090";
    QtEmbeddedBrowser nowhere;
    EXPECT_FALSE(nowhere.navigate(uri));
    // The tests are not laid out with plugins/ beside them.
    QWidget host;
    QtEmbeddedBrowser unbuilt;
    unbuilt.setHost(&host);
    EXPECT_FALSE(unbuilt.navigate(uri));
    EXPECT_FALSE(unbuilt.navigate(uri)) << "a second page fares no better";
    EXPECT_TRUE(host.children().isEmpty()) << "nothing was put in the page";
}

} // namespace
} // namespace tb
