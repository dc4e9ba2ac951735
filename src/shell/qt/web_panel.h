// The embedded browser's view as the program sees it. Qt WebEngine lives in a library of its
// own (plugins/ beside the program) that is loaded only when a page is to be shown, so the
// program starts and runs without it, and pays for it only while signing in.
#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>

namespace tb {

class WebPanel : public QWidget {
public:
    using QWidget::QWidget;

    virtual void load(const QUrl& url) = 0;
    // The text of the page now shown, handed over once the engine has it.
    virtual void readText(std::function<void(const QString&)> done) = 0;

    // Each load that ends: where the page came from, whether it loaded, and its title.
    std::function<void(const QUrl& url, bool ok, const QString& title)> onLoadFinished;
};

// The panel library's one entry point: a panel made a child of parent.
using MakeWebPanel = WebPanel*(QWidget* parent);
inline constexpr char kMakeWebPanelSymbol[] = "tunebeacon_make_web_panel";

// File names in the plugins folder beside the program.
inline constexpr char kWebPanelFile[] = "tunebeacon-webengine.so";
inline constexpr char kWebEngineCheckFile[] = "tunebeacon-webengine-check";

} // namespace tb
