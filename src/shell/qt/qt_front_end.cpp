#include "shell/qt/qt_front_end.h"

#include "shell/frm_main.h"
#include "shell/qt/qt_main_window.h"
#include "shell/utf.h"

#include <QApplication>
#include <QFontDatabase>
#include <QIcon>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <cstdio>

namespace tb {

QtFrontEnd::QtFrontEnd(QApplication& app, bool echoDebugLines)
    : app_(app), echoDebugLines_(echoDebugLines), broadcaster_(makePlatformBroadcaster()) {
    platform_.app = this;
    platform_.window = this;
    platform_.ui = &ui_;
    platform_.dialogs = &dialogs_;
    platform_.broadcaster = broadcaster_.get();
    platform_.privateProfile = privateProfile_.get();
    platform_.directorySearch = directorySearch_.get();
}

QtFrontEnd::~QtFrontEnd() { ui_.shutdown(); }

void QtFrontEnd::initialize() {
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/tunebeacon/icon-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
    // The window is laid out for Tahoma; Wine's metric-compatible Tahoma is used where the
    // system has it but does not register it.
    for (const char* file : {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"})
        QFontDatabase::addApplicationFont(QString::fromLatin1(file));
    QApplication::setApplicationName(QStringLiteral("tunebeacon"));
    QApplication::setDesktopFileName(QStringLiteral("tunebeacon"));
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
    window_ = std::make_unique<QtMainWindow>(form);
    dialogs_.setOwner(window_.get());
    if (echoDebugLines_) {
        window_->onDebugLine = [](const std::u16string& line) {
            const std::string text = toUtf8(line) + "\n";
            std::fwrite(text.data(), 1, text.size(), stderr);
            std::fflush(stderr);
        };
    }
}

int QtFrontEnd::run() {
    window_->show();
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

void QtFrontEnd::terminate() { QCoreApplication::quit(); }

void QtFrontEnd::show() {
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void QtFrontEnd::hide() { window_->hide(); }

bool QtFrontEnd::visible() const { return window_ && window_->isVisible(); }

void QtFrontEnd::postClose() {
    QMetaObject::invokeMethod(window_.get(), [w = window_.get()] { w->close(); },
                              Qt::QueuedConnection);
}

} // namespace tb
