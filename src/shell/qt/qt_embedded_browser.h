// WebBrowser1 on Linux: Qt WebEngine from the panel library in plugins/, loaded at the first
// page. Where the library or the engine cannot be had, navigate() says so and the sign-in
// page opens in the system browser instead.
#pragma once

#include "shell/embedded_browser.h"

#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QObject;
class QWidget;

namespace tb {

class BrowserBox;
class WebPanel;

// Run before the application object is made: the engine wants settings that cannot be
// changed later. Does nothing where the panel library is not installed.
void prepareEmbeddedBrowserEngine();

class QtEmbeddedBrowser : public EmbeddedBrowser {
public:
    // Makes the view, a child of the given widget; null where it cannot be had.
    using PanelMaker = std::function<WebPanel*(QWidget* parent)>;

    QtEmbeddedBrowser();
    // Views from makePanel in place of the panel library's, with no engine to start first.
    explicit QtEmbeddedBrowser(PanelMaker makePanel);
    ~QtEmbeddedBrowser() override;

    // WebBrowser1, which the view fills.
    void setHost(BrowserBox* host);
    bool navigate(const std::u16string& uri) override;
    bool preparedAtStart() const override;

private:
    bool startEngine();
    // The panel library's maker, once the engine has been found to start here.
    PanelMaker loadPanelLibrary();
    void loaded(const QUrl& url, bool ok, const QString& title);
    // Once the answer of the redirect listener has been shown and is out of sight, the
    // engine's view goes, with most of the memory it took.
    void releaseWhenDone();

    PanelMaker makePanel_;
    QPointer<BrowserBox> host_;
    QPointer<WebPanel> panel_;
    std::unique_ptr<QObject> hideWatch_;
    QUrl redirect_;  // where the accounts service sends the browser back to
    QString answer_; // the text of the listener's answer page
    bool answered_ = false;
    bool failed_ = false; // the engine could not be started; it is not tried again
};

} // namespace tb
