#include "shell/qt/qt_tray.h"
#include "shell/qt/resource_icons.h"

#include <QApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace tb {

namespace {

QString qs(const std::u16string& s) {
    return QString::fromStdU16String(s);
}

// The Windows shell shows a balloon at least this long whatever it is asked for; Qt's own
// balloon would take a short timeout literally and vanish before it could be read.
constexpr int kMinimumBalloonTime = 10000;

// On X11 Qt draws the icon in a window of its own, which the notification area embeds. A
// desktop that shows icons through D-Bus has no such window.
QWidget* iconWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("QSystemTrayIconSys"))
            return w;
    return nullptr;
}

} // namespace

QtTray::QtTray(bool headless) : headless_(headless) {
    heading_ = menu_.addAction(QString());
    menu_.addSeparator();
    show_ = menu_.addAction(QString());
    quit_ = menu_.addAction(QString());
    // The menu's choices run once it has closed, as a menu command does, so a handler that
    // opens a modal box does not open it from inside the menu.
    connect(
        show_, &QAction::triggered, this,
        [this] {
            if (handlers_.onShow)
                handlers_.onShow();
        },
        Qt::QueuedConnection);
    connect(
        quit_, &QAction::triggered, this,
        [this] {
            if (handlers_.onQuit)
                handlers_.onQuit();
        },
        Qt::QueuedConnection);
    icon_.setContextMenu(&menu_);
    menu_.installEventFilter(this);
    connect(&icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { activated(reason); });
    connect(&icon_, &QSystemTrayIcon::messageClicked, this, [this] {
        if (handlers_.onBalloonClick)
            handlers_.onBalloonClick();
    });
}

QtTray::~QtTray() {
    icon_.hide();
}

bool QtTray::available() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool QtTray::docking() const {
    if (!icon_.isVisible())
        return false;
    // The notification area embeds the icon's window and then exposes it.
    const QWidget* w = iconWindow();
    return w && !(w->windowHandle() && w->windowHandle()->isExposed());
}

void QtTray::setIcon(const std::string& resource) {
    icon_.setIcon(resourceIcon(QString::fromStdString(resource)));
}

void QtTray::setToolTip(const std::u16string& text) {
    icon_.setToolTip(qs(text));
}

void QtTray::setVisible(bool visible) {
    // Qt would look for an X11 notification area on a platform that has none, and complain on
    // standard error about a signal only the X11 platform has.
    if (headless_)
        return;
    icon_.setVisible(visible);
    // Qt makes the icon's window anew each time the icon is added.
    if (visible)
        if (QWidget* w = iconWindow())
            w->installEventFilter(this);
}

void QtTray::setHeadingCaption(const std::u16string& caption) {
    heading_->setText(qs(caption));
}

void QtTray::setShowCaption(const std::u16string& caption) {
    show_->setText(qs(caption));
}

void QtTray::setQuitCaption(const std::u16string& caption) {
    quitCaption_ = qs(caption);
    updateQuitText();
}

void QtTray::setQuitShortcutText(const std::u16string& text) {
    quitShortcut_ = qs(text);
    updateQuitText();
}

void QtTray::updateQuitText() {
    // Text after a tab is drawn in the menu's shortcut column without binding any key, so
    // Alt+F4 stays the window manager's close.
    quit_->setText(quitShortcut_.isEmpty() ? quitCaption_
                                           : quitCaption_ + QLatin1Char('\t') + quitShortcut_);
}

void QtTray::setHandlers(TrayHandlers handlers) {
    handlers_ = std::move(handlers);
}

void QtTray::setBalloonHint(const std::u16string& text) {
    balloonText_ = qs(text);
}

void QtTray::setBalloonTitle(const std::u16string& title) {
    balloonTitle_ = qs(title);
}

void QtTray::setBalloonTimeout(int ms) {
    balloonTimeout_ = ms;
}

void QtTray::setBalloonFlags(BalloonIcon icon) {
    switch (icon) {
    case BalloonIcon::None:
        balloonIcon_ = QSystemTrayIcon::NoIcon;
        break;
    case BalloonIcon::Info:
        balloonIcon_ = QSystemTrayIcon::Information;
        break;
    case BalloonIcon::Warning:
        balloonIcon_ = QSystemTrayIcon::Warning;
        break;
    case BalloonIcon::Error:
        balloonIcon_ = QSystemTrayIcon::Critical;
        break;
    }
}

void QtTray::showBalloonHint() {
    // A notification area shows no balloon without text; Qt would show the title alone.
    if (balloonText_.isEmpty())
        return;
    icon_.showMessage(balloonTitle_, balloonText_, balloonIcon_,
                      std::max(balloonTimeout_, kMinimumBalloonTime));
}

void QtTray::activated(QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick) {
        doubleClicked();
        return;
    }
    // Through a status notifier host each click comes on its own, with no double clicks at
    // all: two clicks of one button within the double-click time make one. The X11 icon's
    // double clicks are caught in eventFilter.
    if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::MiddleClick &&
        reason != QSystemTrayIcon::Context) {
        lastClick_ = QSystemTrayIcon::Unknown;
        return;
    }
    const bool second = lastClick_ == reason && sinceLastClick_.isValid() &&
                        sinceLastClick_.elapsed() <= QApplication::doubleClickInterval();
    if (second) {
        doubleClicked();
        return;
    }
    lastClick_ = reason;
    sinceLastClick_.start();
}

bool QtTray::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseButtonDblClick)
        return false;
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    if (watched == &menu_) {
        // The first right click on the X11 icon opened the menu, which takes every click
        // until it closes: the second one, on the icon, is the icon's double click.
        const QPoint at = mouse->globalPosition().toPoint();
        if (mouse->button() != Qt::RightButton || menu_.geometry().contains(at) ||
            !icon_.geometry().contains(at))
            return false;
        menu_.hide();
        doubleClicked();
        return true;
    }
    // The X11 icon's own window: Qt turns only the left button's double click into an
    // activation, and the second press of any double click reaches no one else.
    if (mouse->button() != Qt::MiddleButton && mouse->button() != Qt::RightButton)
        return false;
    doubleClicked();
    return true;
}

void QtTray::doubleClicked() {
    lastClick_ = QSystemTrayIcon::Unknown;
    if (handlers_.onDoubleClick)
        handlers_.onDoubleClick();
}

} // namespace tb
