// A tray icon with no notification area: it keeps what the window set and the balloons it
// would have shown, and lets a test play the user's menu choices and clicks.
#pragma once

#include "shell/tray.h"

#include <string>
#include <vector>

namespace tb {

class RecordingTray : public Tray {
public:
    struct Balloon {
        std::u16string text;
        std::u16string title;
        int timeout = 0;
        BalloonIcon icon = BalloonIcon::None;
        bool operator==(const Balloon&) const = default;
    };

    void setIcon(const std::string& resource) override { icon = resource; }
    void setToolTip(const std::u16string& text) override { toolTip = text; }
    void setVisible(bool on) override { visible = on; }
    void setHeadingCaption(const std::u16string& caption) override { headingCaption = caption; }
    void setShowCaption(const std::u16string& caption) override { showCaption = caption; }
    void setQuitCaption(const std::u16string& caption) override { quitCaption = caption; }
    void setQuitShortcutText(const std::u16string& text) override { quitShortcutText = text; }
    void setHandlers(TrayHandlers h) override { handlers = std::move(h); }
    void setBalloonHint(const std::u16string& text) override { held.text = text; }
    void setBalloonTitle(const std::u16string& title) override { held.title = title; }
    void setBalloonTimeout(int ms) override { held.timeout = ms; }
    void setBalloonFlags(BalloonIcon kind) override { held.icon = kind; }
    void showBalloonHint() override;

    // The user's actions on the icon; each does nothing once the window let go of the icon.
    void chooseHeading() {} // only closes the menu
    void chooseShow() { run(handlers.onShow); }
    void chooseQuit() { run(handlers.onQuit); }
    void doubleClick() { run(handlers.onDoubleClick); }
    void clickBalloon() { run(handlers.onBalloonClick); }

    std::string icon;
    std::u16string toolTip;
    bool visible = false;
    std::u16string headingCaption, showCaption, quitCaption, quitShortcutText;
    TrayHandlers handlers;
    Balloon held;                  // the balloon settings as last set
    int balloonRequests = 0;       // showBalloonHint calls, shown or not
    std::vector<Balloon> balloons; // the balloons actually shown

private:
    static void run(const std::function<void()>& handler) {
        if (handler)
            handler();
    }
};

} // namespace tb
