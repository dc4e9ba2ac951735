// WebBrowser1 in the Qt window: the caption the core gives it shows word-wrapped in its
// place, an embedded browser that cannot be had says so, leaving the page to the system
// browser, and each sign-in in the embedded browser has the whole box.
#include "shell/frm_main.h"
#include "shell/main_form_design.h"
#include "shell/qt/browser_box.h"
#include "shell/qt/qt_embedded_browser.h"
#include "shell/qt/qt_front_end.h"
#include "shell/qt/web_panel.h"
#include "support/offscreen_window.h"
#include "support/qt_printing.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>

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
    BrowserBox host;
    const auto children = host.children();
    QtEmbeddedBrowser unbuilt;
    unbuilt.setHost(&host);
    EXPECT_FALSE(unbuilt.navigate(uri));
    EXPECT_FALSE(unbuilt.navigate(uri)) << "a second page fares no better";
    EXPECT_EQ(host.children(), children) << "nothing was put in the page";
}

// A view that shows the pages the test says it shows, as the engine's would.
class ScriptedPanel : public WebPanel {
public:
    using WebPanel::WebPanel;
    void load(const QUrl& url) override { arrive(url, QStringLiteral("Log in to Spotify"), {}); }
    void readText(std::function<void(const QString&)> done) override { done(text_); }
    void arrive(const QUrl& url, const QString& title, const QString& text) {
        text_ = text;
        if (onLoadFinished)
            onLoadFinished(url, true, title);
    }

private:
    QString text_;
};

// Runs what the event loop would: the queued reactions to a hidden page, the views let go.
void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

class QtSignInRounds : public ::testing::Test {
protected:
    QtSignInRounds()
        : box_(findBox()), browser_([this](QWidget* parent) -> WebPanel* {
              if (!engineStarts_)
                  return nullptr;
              panel_ = new ScriptedPanel(parent);
              return panel_;
          }) {
        browser_.setHost(box_);
        if (box_)
            box_->window()->show();
    }

    static BrowserBox* findBox() {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* box = dynamic_cast<BrowserBox*>(
                    top->findChild<QWidget*>(QStringLiteral("WebBrowser1"))))
                return box;
        return nullptr;
    }
    FormModel& model() { return window_.form->model(); }
    // The texts the box shows, besides the view.
    QStringList shownTexts() const {
        QStringList texts;
        for (QLabel* label : box_->findChildren<QLabel*>())
            if (label->isVisible())
                texts << label->text();
        return texts;
    }
    QLabel* shownLabel() const {
        for (QLabel* label : box_->findChildren<QLabel*>())
            if (label->isVisible())
                return label;
        return nullptr;
    }

    const std::u16string uri_ = u"https://accounts.test/authorize?response_type=code"
                                u"&redirect_uri=http%3A%2F%2F127.0.0.1%3A9090";
    OffscreenWindow window_;
    BrowserBox* box_;
    QtEmbeddedBrowser browser_;
    QPointer<ScriptedPanel> panel_;
    bool engineStarts_ = true;
};

TEST_F(QtSignInRounds, EachRoundHasTheWholeBoxAndLeavesOnlyItsOwnResult) {
    ASSERT_NE(box_, nullptr);
    const QString results[] = {QStringLiteral("Sign-in failed\nYou cancelled the sign-in."),
                               QStringLiteral("Authenticated with success!"),
                               QStringLiteral("Authenticated with success!")};
    for (const QString& result : results) {
        SCOPED_TRACE(result.toStdString());
        model().setActivePage(0);
        ASSERT_TRUE(browser_.navigate(uri_));
        model().setCaption("WebBrowser1", u""); // the core's note goes once the page is on its way
        settle();
        ASSERT_TRUE(panel_);
        EXPECT_TRUE(panel_->isVisible());
        EXPECT_EQ(panel_->geometry(), box_->rect()) << "the sign-in page has all of the room";
        EXPECT_TRUE(shownTexts().isEmpty()) << "an earlier result shows beside the sign-in page";

        panel_->arrive(QUrl(QStringLiteral("http://127.0.0.1:9090/?code=A&state=S")),
                       QStringLiteral("Authenticated"), result);
        // The first poll takes the window to the Profile page: the view is let go.
        model().setActivePage(1);
        settle();
        EXPECT_FALSE(panel_) << "the view was kept";
        model().setActivePage(0);
        settle();
        EXPECT_EQ(shownTexts(), QStringList{result});
        ASSERT_NE(shownLabel(), nullptr);
        EXPECT_EQ(shownLabel()->geometry(), box_->rect());
    }

    // The engine fails at the next start: the page goes to the system browser, and the core's
    // note has the box to itself, every line of it in sight.
    engineStarts_ = false;
    EXPECT_FALSE(browser_.navigate(uri_));
    const std::u16string help =
        u"Tunebeacon needs a Spotify app of your own to sign in.\n\n1. Open\n"
        u"https://developer.spotify.com/dashboard and create an app.\n2. Add this Redirect URI "
        u"to it:\nhttp://127.0.0.1:9090\n3. Paste its Client ID into the field below.";
    model().setCaption("WebBrowser1", help);
    settle();
    EXPECT_EQ(shownTexts(), QStringList{QString::fromStdU16String(help)});
    QLabel* note = shownLabel();
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->geometry(), box_->rect());
    EXPECT_LE(note->heightForWidth(note->width()), note->height()) << "the note is cut off";
}

} // namespace
} // namespace tb
