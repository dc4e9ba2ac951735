#include "shell/win32/win32_tray.h"

#include "shell/win32/win32_dpi.h"
#include "shell/win32/win32_pictures.h"
#include "shell/win32/win32_text.h"

#include <cwchar>

namespace tb {

namespace {

constexpr wchar_t kWindowClass[] = L"TunebeaconTray";
constexpr UINT kIconId = 1;
constexpr UINT kCallback = kTrayCallbackMessage;
// Menu choices run once the menu's own message handling is over, as a menu command does.
constexpr UINT kRunChoice = WM_APP + 11;
enum MenuCommand : UINT { kHeading = 1, kShow = 2, kQuit = 3 };

template <std::size_t N> void copyCut(wchar_t (&to)[N], const std::u16string& from) {
    const std::size_t n = std::min(from.size(), N - 1);
    std::wmemcpy(to, wide(from), n);
    to[n] = L'\0';
}

} // namespace

Win32Tray::Win32Tray() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS; // the icon's double clicks come through this window
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.lpszClassName = kWindowClass;
    RegisterClassExW(&wc);
    // A top-level window, never shown: only those hear that the taskbar was made anew.
    hwnd_ = CreateWindowExW(WS_EX_TOOLWINDOW, kWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                            nullptr, instance, nullptr);
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
}

Win32Tray::~Win32Tray() {
    setVisible(false);
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
    if (icon_)
        DestroyIcon(icon_);
}

NOTIFYICONDATAW Win32Tray::data(UINT flags) const {
    NOTIFYICONDATAW d{};
    d.cbSize = sizeof d;
    d.hWnd = hwnd_;
    d.uID = kIconId;
    d.uFlags = flags;
    d.uCallbackMessage = kCallback;
    d.hIcon = icon_;
    copyCut(d.szTip, tip_);
    return d;
}

void Win32Tray::modify(UINT flags) {
    if (!visible_)
        return;
    NOTIFYICONDATAW d = data(flags);
    lastResult_ = Shell_NotifyIconW(NIM_MODIFY, &d);
}

void Win32Tray::setIcon(const std::string& resource) {
    iconResource_ = builtInResourceName(resource);
    // The notification area is drawn at the system's DPI, whichever monitor the taskbar is on.
    loadIcon(systemDpi());
}

void Win32Tray::loadIcon(int dpi) {
    if (iconResource_.empty())
        return;
    HICON icon = loadIconForDpi(iconResource_.c_str(), SM_CXSMICON, dpi);
    if (!icon)
        return;
    if (icon_)
        DestroyIcon(icon_);
    icon_ = icon;
    modify(NIF_ICON);
}

void Win32Tray::setToolTip(const std::u16string& text) {
    tip_ = text;
    modify(NIF_TIP);
}

void Win32Tray::setVisible(bool visible) {
    if (visible == visible_)
        return;
    NOTIFYICONDATAW d = data(NIF_MESSAGE | NIF_ICON | NIF_TIP);
    lastResult_ = Shell_NotifyIconW(visible ? NIM_ADD : NIM_DELETE, &d);
    visible_ = visible;
}

void Win32Tray::setHeadingCaption(const std::u16string& caption) {
    heading_ = caption;
}

void Win32Tray::setShowCaption(const std::u16string& caption) {
    show_ = caption;
}

void Win32Tray::setQuitCaption(const std::u16string& caption) {
    quit_ = caption;
}

void Win32Tray::setQuitShortcutText(const std::u16string& text) {
    quitShortcut_ = text;
}

void Win32Tray::setHandlers(TrayHandlers handlers) {
    handlers_ = std::move(handlers);
}

void Win32Tray::setBalloonHint(const std::u16string& text) {
    balloonText_ = text;
}

void Win32Tray::setBalloonTitle(const std::u16string& title) {
    balloonTitle_ = title;
}

void Win32Tray::setBalloonTimeout(int ms) {
    balloonTimeout_ = static_cast<UINT>(std::max(ms, 0));
}

void Win32Tray::setBalloonFlags(BalloonIcon icon) {
    switch (icon) {
    case BalloonIcon::None:
        balloonFlags_ = NIIF_NONE;
        break;
    case BalloonIcon::Info:
        balloonFlags_ = NIIF_INFO;
        break;
    case BalloonIcon::Warning:
        balloonFlags_ = NIIF_WARNING;
        break;
    case BalloonIcon::Error:
        balloonFlags_ = NIIF_ERROR;
        break;
    }
}

void Win32Tray::showBalloonHint() {
    if (!visible_)
        return;
    // The shell shows no balloon for an empty text, and decides how long one stays.
    NOTIFYICONDATAW d = data(NIF_INFO);
    copyCut(d.szInfo, balloonText_);
    copyCut(d.szInfoTitle, balloonTitle_);
    d.uTimeout = balloonTimeout_;
    d.dwInfoFlags = balloonFlags_;
    lastResult_ = Shell_NotifyIconW(NIM_MODIFY, &d);
}

void Win32Tray::showMenu() {
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, kHeading, wide(heading_));
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kShow, wide(show_));
    // Text after a tab goes to the shortcut column; no key is bound to it.
    const std::u16string quit = quitShortcut_.empty() ? quit_ : quit_ + u"\t" + quitShortcut_;
    AppendMenuW(menu, MF_STRING, kQuit, wide(quit));
    POINT at{};
    GetCursorPos(&at);
    // Without coming to the foreground first, the menu would not close when the user clicks
    // elsewhere.
    SetForegroundWindow(hwnd_);
    const UINT chosen = static_cast<UINT>(TrackPopupMenuEx(
        menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, hwnd_, nullptr));
    PostMessageW(hwnd_, WM_NULL, 0, 0);
    DestroyMenu(menu);
    if (chosen == kShow || chosen == kQuit)
        PostMessageW(hwnd_, kRunChoice, chosen, 0);
}

LRESULT Win32Tray::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kCallback && wParam == kIconId) {
        switch (static_cast<UINT>(lParam)) {
        case WM_RBUTTONUP:
            showMenu();
            break;
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDBLCLK:
            if (handlers_.onDoubleClick)
                handlers_.onDoubleClick();
            break;
        case NIN_BALLOONUSERCLICK:
            if (handlers_.onBalloonClick)
                handlers_.onBalloonClick();
            break;
        default:
            break;
        }
        return 0;
    }
    if (message == kRunChoice) {
        const auto& handler = wParam == kShow ? handlers_.onShow : handlers_.onQuit;
        if (handler)
            handler();
        return 0;
    }
    if (message == taskbarCreated_ && taskbarCreated_ != 0) {
        // A restarted shell has forgotten the icon, and may draw at another scale.
        loadIcon(systemDpi());
        if (visible_) {
            NOTIFYICONDATAW d = data(NIF_MESSAGE | NIF_ICON | NIF_TIP);
            lastResult_ = Shell_NotifyIconW(NIM_ADD, &d);
        }
        return 0;
    }
    if (message == WM_DPICHANGED) {
        // The scale of the taskbar's monitor changed while the program ran.
        loadIcon(HIWORD(wParam));
        return 0;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

LRESULT CALLBACK Win32Tray::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (auto* self = reinterpret_cast<Win32Tray*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)))
        return self->handle(message, wParam, lParam);
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace tb
