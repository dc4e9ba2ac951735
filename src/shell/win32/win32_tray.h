// The tray icon through Shell_NotifyIconW, with a hidden window of its own for the icon's
// mouse messages, so the icon exists before the main window does and outlives its hiding.
#pragma once

#include "shell/tray.h"

#include <windows.h>

#include <shellapi.h>

namespace tb {

// The message the shell sends the tray's window for the icon's mouse events: wParam the
// icon's id (1), lParam the mouse message.
inline constexpr UINT kTrayCallbackMessage = WM_APP + 10;

class Win32Tray : public Tray {
public:
    Win32Tray();
    ~Win32Tray() override;
    Win32Tray(const Win32Tray&) = delete;
    Win32Tray& operator=(const Win32Tray&) = delete;

    // The window that takes the icon's messages; the menu is opened from it.
    HICON icon() const { return icon_; }
    HWND window() const { return hwnd_; }
    // Results of the last add, modify and delete calls to the shell, for the tests.
    BOOL lastResult() const { return lastResult_; }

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

private:
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void showMenu();
    NOTIFYICONDATAW data(UINT flags) const;
    void modify(UINT flags);
    // The icon again from its resource, at the size the notification area has at that DPI.
    void loadIcon(int dpi);

    HWND hwnd_ = nullptr;
    UINT taskbarCreated_ = 0;
    HICON icon_ = nullptr;
    std::wstring iconResource_;
    bool visible_ = false;
    BOOL lastResult_ = FALSE;
    std::u16string tip_;
    std::u16string heading_, show_, quit_, quitShortcut_;
    TrayHandlers handlers_;
    std::u16string balloonText_, balloonTitle_;
    UINT balloonTimeout_ = 0;
    DWORD balloonFlags_ = NIIF_NONE;
};

} // namespace tb
