#include "shell/qt/qt_front_end.h"

#include "shell/frm_main.h"
#include "shell/qt/browser_box.h"
#include "shell/qt/qt_end_signals.h"
#include "shell/qt/qt_main_window.h"
#include "shell/qt/resource_icons.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QIcon>
#include <QPalette>
#include <QSessionManager>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>

#include <cstdio>

namespace tb {

QtFrontEnd::QtFrontEnd(QApplication& app, bool echoDebugLines, bool headless)
    : app_(app), tray_(headless),
      closing_({.queueClose =
                    [this] {
                        QMetaObject::invokeMethod(
                            window_.get(), [w = window_.get()] { w->close(); },
                            Qt::QueuedConnection);
                    },
                // QCoreApplication::quit() would first ask every window to close, and
                // the window answers a close by hiding to the tray; exit() ends the loop
                // without asking again.
                .endLoop = [] { QCoreApplication::exit(0); }}),
      platform_(system_.platform(
          {.app = this,
           .window = this,
           .ui = &ui_,
           .dialogs = headless ? static_cast<Dialogs*>(&headlessDialogs_) : &dialogs_,
           .tray = &tray_,
           .embeddedBrowser = &embeddedBrowser_,
           .echoDebugLines = echoDebugLines})),
      headless_(headless) {}

QtFrontEnd::~QtFrontEnd() {
    ui_.shutdown();
}

void QtFrontEnd::initialize() {
    QApplication::setWindowIcon(resourceIcon(QStringLiteral("icon")));
    // The window is laid out for Tahoma; Wine's metric-compatible Tahoma is used where the
    // system has it but does not register it.
    for (const char* file :
         {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"})
        QFontDatabase::addApplicationFont(QString::fromLatin1(file));
    QApplication::setApplicationName(QStringLiteral("tunebeacon"));
    QApplication::setDesktopFileName(QStringLiteral("tunebeacon"));
    // The program lives in the tray: a hidden window or a closed message box ends nothing.
    // Only Quit ends the event loop.
    QApplication::setQuitOnLastWindowClosed(false);
}

bool QtFrontEnd::trySetStyle(const std::u16string& name) {
    // "Luna" is our own look: Fusion drawn in the blue and beige of the classic theme.
    if (name != u"Luna")
        return false;
    QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"));
    if (!style)
        return false;
    QApplication::setStyle(style);
    QPalette p = style->standardPalette();
    p.setColor(QPalette::Window, QColor(0xEC, 0xE9, 0xD8));
    p.setColor(QPalette::Button, QColor(0xEC, 0xE9, 0xD8));
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Highlight, QColor(0x31, 0x6A, 0xC5));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Light, QColor(0xFF, 0xFF, 0xFF));
    p.setColor(QPalette::Mid, QColor(0x7F, 0x9D, 0xB9));
    QApplication::setPalette(p);
    return true;
}

void QtFrontEnd::setTitle(const std::u16string& title) {
    title_ = title;
    dialogs_.setApplicationTitle(title);
}

void QtFrontEnd::attach(TfrmMain& form) {
    closing_.setForm(&form);
    window_ = std::make_unique<QtMainWindow>(form);
    window_->onCloseRequest = [this] { return closing_.request(); };
    dialogs_.setOwner(window_.get());
    embeddedBrowser_.setHost(dynamic_cast<BrowserBox*>(window_->widgetOf("WebBrowser1")));
    watchSessionEnd();
    form_ = &form;
    // Ended by the session or the terminal: the line the program set goes first, then the loop
    // ends as after Quit.
    endSignals_ = std::make_unique<QtEndSignals>([this] {
        if (form_)
            form_->ClearLineAtEnd();
        closing_.endLoop();
    });
}

void QtFrontEnd::detach() {
    endSignals_.reset();
    form_ = nullptr;
    dialogs_.setOwner(nullptr);
    embeddedBrowser_.setHost(nullptr);
    window_.reset();
    closing_.setForm(nullptr);
}

int QtFrontEnd::run() {
    // An X11 notification area embeds the icon a moment after it was added. The window waits
    // for that, a second at most, so the icon is there before the window, as it is with a
    // shell that adds icons at once. The embedding is looked for often: each look is cheap,
    // and the window comes that much sooner after it.
    QElapsedTimer waited;
    waited.start();
    QTimer dock;
    dock.setInterval(2);
    QObject::connect(&dock, &QTimer::timeout, [&] {
        if (tray_.docking() && waited.elapsed() < 1000)
            return;
        dock.stop();
        showAtStart();
    });
    if (tray_.docking())
        dock.start();
    else
        showAtStart();
    const int code = QApplication::exec();
    // Workers still waiting to hand over a completion are let go before the window goes.
    ui_.shutdown();
    dialogs_.setOwner(nullptr);
    window_.reset();
    return code;
}

std::u16string QtFrontEnd::exeName() const {
    return QCoreApplication::applicationFilePath().toStdU16String();
}

void QtFrontEnd::terminate() {
    closing_.endLoop();
}

void QtFrontEnd::setInterfaceLanguage(const std::u16string& languageFile) {
    qtTexts_.apply(languageFile);
}

void QtFrontEnd::watchSessionEnd() {
    // The session manager asks before a log-off or shut-down like any other close; a refusal
    // cancels the log-off.
    QObject::connect(
        &app_, &QGuiApplication::commitDataRequest, window_.get(),
        [this](QSessionManager& manager) {
            manager.allowsInteraction();
            if (!closing_.request())
                manager.cancel();
            manager.release();
        },
        Qt::DirectConnection);
}

void QtFrontEnd::show() {
    window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->show();
    // Without a display nothing can come to the front, and Qt would say so on standard error.
    if (!headless_) {
        window_->raise();
        window_->activateWindow();
    }
    closing_.windowShown();
}

void QtFrontEnd::hide() {
    if (QtTray::available()) {
        window_->hide();
        return;
    }
    // A hidden window with no notification area to come back from would be lost for good.
    // Without a display there is nothing to come back to either way, and nothing to tell.
    if (!saidNoTray_ && !headless_) {
        saidNoTray_ = true;
        std::fputs("tunebeacon: the desktop has no notification area; "
                   "closing the window minimizes it instead of hiding it to the tray\n",
                   stderr);
    }
    window_->showMinimized();
}

bool QtFrontEnd::visible() const {
    return window_ && window_->isVisible();
}

void QtFrontEnd::close() {
    window_->close();
}

void QtFrontEnd::showAtStart() {
    window_->show();
    closing_.windowShown();
}

void QtFrontEnd::postClose() {
    closing_.post();
}

} // namespace tb
