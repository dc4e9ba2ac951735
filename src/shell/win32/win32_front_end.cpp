#include "shell/win32/win32_front_end.h"

#include "shell/frm_main.h"
#include "shell/win32/win32_main_window.h"
#include "shell/win32/win32_text.h"

#include <commctrl.h>
#include <objbase.h>

namespace tb {

Win32FrontEnd::Win32FrontEnd(bool echoDebugLines)
    : closing_({.queueClose = [this] { PostMessageW(window_->hwnd(), WM_CLOSE, 0, 0); },
                .endLoop = [] { PostQuitMessage(0); }}),
      // No browser engine can be embedded here: the sign-in page opens in the system browser
      // and the Authenticate page says so.
      platform_(system_.platform({.app = this,
                                  .window = this,
                                  .ui = &ui_,
                                  .dialogs = &dialogs_,
                                  .tray = &tray_,
                                  .embeddedBrowser = nullptr,
                                  .echoDebugLines = echoDebugLines})) {}

Win32FrontEnd::~Win32FrontEnd() {
    ui_.shutdown();
    window_.reset();
    if (comInitialized_)
        CoUninitialize();
}

void Win32FrontEnd::initialize() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_TAB_CLASSES};
    InitCommonControlsEx(&controls);
    // The pictures are decoded with WIC and the browser is opened through the shell; both
    // want COM on this thread.
    comInitialized_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
}

bool Win32FrontEnd::trySetStyle(const std::u16string& name) {
    // "Luna" is the system's own visual style, which the themed common controls of the
    // manifest draw; where the system runs without a theme, its classic look stands in.
    return name == u"Luna";
}

void Win32FrontEnd::setTitle(const std::u16string& title) {
    title_ = title;
    dialogs_.setApplicationTitle(title);
}

void Win32FrontEnd::attach(TfrmMain& form) {
    closing_.setForm(&form);
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    window_ = std::make_unique<Win32MainWindow>(form, dpi > 0 ? dpi : 96);
    window_->onCloseRequest = [this] { return closing_.request(); };
    dialogs_.setOwner(window_->hwnd());
}

int Win32FrontEnd::run() {
    showAtStart();
    MSG msg{};
    int code = 0;
    for (;;) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            code = static_cast<int>(msg.wParam);
            break;
        }
        if (got == -1)
            break;
        if (window_ && window_->preTranslate(msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // Workers still waiting to hand over a completion are let go before the window goes.
    ui_.shutdown();
    dialogs_.setOwner(nullptr);
    window_.reset();
    return code;
}

std::u16string Win32FrontEnd::exeName() const {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n < path.size())
            return fromWide(path.data(), n);
        path.resize(path.size() * 2);
    }
}

void Win32FrontEnd::terminate() {
    closing_.endLoop();
}

void Win32FrontEnd::show() {
    HWND w = window_->hwnd();
    ShowWindow(w, IsIconic(w) ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow(w);
    closing_.windowShown();
}

void Win32FrontEnd::hide() {
    ShowWindow(window_->hwnd(), SW_HIDE);
}

bool Win32FrontEnd::visible() const {
    return window_ && IsWindowVisible(window_->hwnd());
}

void Win32FrontEnd::close() {
    SendMessageW(window_->hwnd(), WM_CLOSE, 0, 0);
}

void Win32FrontEnd::showAtStart() {
    HWND w = window_->hwnd();
    ShowWindow(w, SW_SHOW);
    UpdateWindow(w);
    SetForegroundWindow(w);
    window_->restoreFocus();
    closing_.windowShown();
}

void Win32FrontEnd::postClose() {
    // A box of the creation sequence runs a message loop, which would otherwise handle a
    // close posted during start-up before the window was ever shown.
    closing_.post();
}

} // namespace tb
