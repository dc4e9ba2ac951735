// The program's icon in the notification area, its menu and its balloon.
#pragma once

#include <functional>
#include <string>

namespace tb {

// The icon shown beside the balloon's title.
enum class BalloonIcon { None, Info, Warning, Error };

// What the icon's menu and mouse hand back to the window; each runs on the user-interface
// thread.
struct TrayHandlers {
    std::function<void()> onShow;         // "Show" chosen in the menu
    std::function<void()> onQuit;         // "Quit" chosen in the menu
    std::function<void()> onDoubleClick;  // a double click on the icon, with any button
    std::function<void()> onBalloonClick; // the balloon shown last was clicked
};

class Tray {
public:
    virtual ~Tray() = default;
    // The program icon, by its resource name.
    virtual void setIcon(const std::string& resource) = 0;
    virtual void setToolTip(const std::u16string& text) = 0;
    // Adds the icon to the notification area or removes it.
    virtual void setVisible(bool visible) = 0;

    // The menu: a heading entry that only closes the menu, a separator, Show, and Quit with
    // its shortcut's text beside it. The shortcut is only shown; it never acts.
    virtual void setHeadingCaption(const std::u16string& caption) = 0;
    virtual void setShowCaption(const std::u16string& caption) = 0;
    virtual void setQuitCaption(const std::u16string& caption) = 0;
    virtual void setQuitShortcutText(const std::u16string& text) = 0;
    virtual void setHandlers(TrayHandlers handlers) = 0;

    // Balloon settings held by the icon until the next balloon.
    virtual void setBalloonHint(const std::u16string& text) = 0;
    virtual void setBalloonTitle(const std::u16string& title) = 0;
    // Milliseconds; the shell raises it to its own minimum display time or ignores it.
    virtual void setBalloonTimeout(int ms) = 0;
    virtual void setBalloonFlags(BalloonIcon icon) = 0;
    // Shows the balloon with the settings held; a balloon with an empty text shows nothing.
    // Whether the shell showed it is not reported.
    virtual void showBalloonHint() = 0;
};

} // namespace tb
