// The tray icon as a Qt system tray icon: the freedesktop notification area on X11, or the
// desktop's status notifier where the platform theme offers one.
#pragma once

#include "shell/tray.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

namespace tb {

class QtTray : public QObject, public Tray {
public:
    // Headless: the platform draws nowhere, so no notification area can ever take the icon.
    explicit QtTray(bool headless = false);
    ~QtTray() override;

    // Whether the desktop has a notification area the icon sits in right now.
    static bool available();
    // The icon was handed to an X11 notification area that has not embedded it yet.
    bool docking() const;

    void setIcon(const std::string& resource) override;
    void setToolTip(const std::u16string& text) override;
    void setVisible(bool visible) override;
    void setHeadingCaption(const std::u16string& caption) override;
    void setShowCaption(const std::u16string& caption) override;
    void setQuitCaption(const std::u16string& caption) override;
    void setQuitShortcutText(const std::u16string& text) override;
    void setHandlers(TrayHandlers handlers) override;
    void setBalloonHint(const std::u16string& text) override;
    void setBalloonTitle(const std::u16string& title) override;
    void setBalloonTimeout(int ms) override;
    void setBalloonFlags(BalloonIcon icon) override;
    void showBalloonHint() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void activated(QSystemTrayIcon::ActivationReason reason);
    void doubleClicked();
    void updateQuitText();

    QMenu menu_;
    QSystemTrayIcon icon_;
    QAction* heading_ = nullptr;
    QAction* show_ = nullptr;
    QAction* quit_ = nullptr;
    QString quitCaption_;
    QString quitShortcut_;
    TrayHandlers handlers_;

    QString balloonText_;
    QString balloonTitle_;
    int balloonTimeout_ = 0;
    QSystemTrayIcon::MessageIcon balloonIcon_ = QSystemTrayIcon::NoIcon;

    // The last single click, for hosts that report no double clicks.
    QSystemTrayIcon::ActivationReason lastClick_ = QSystemTrayIcon::Unknown;
    QElapsedTimer sinceLastClick_;
    bool headless_;
};

} // namespace tb
