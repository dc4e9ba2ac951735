#include "shell/win32/win32_front_end.h"

#include "common/utf.h"
#include "settings/registry.h"
#include "shell/frm_main.h"
#include "shell/win32/win32_main_window.h"
#include "shell/win32/win32_text.h"
#include "spotify/configuration.h"
#include "spotify/http_client.h"
#include "spotify/redirect_listener.h"

#include <commctrl.h>
#include <objbase.h>

#include <cstdio>

namespace tb {

Win32FrontEnd::Win32FrontEnd(bool echoDebugLines)
    : echoDebugLines_(echoDebugLines), broadcaster_(makePlatformBroadcaster()) {
    platform_.app = this;
    platform_.window = this;
    platform_.ui = &ui_;
    platform_.dialogs = &dialogs_;
    platform_.broadcaster = broadcaster_.get();
    platform_.makeRegistry = makePlatformRegistry;
    platform_.http = makePlatformHttpClient(httpClientOptionsFromEnvironment());
    platform_.spotify =
        std::make_shared<const SpotifyConfiguration>(spotifyConfigurationFromEnvironment());
    // Said once here; the debug log has it too, and in debug mode that goes to standard error.
    if (!platform_.spotify->caFileProblem.empty() && !echoDebugLines_) {
        const std::string text = "tunebeacon: " + toUtf8(platform_.spotify->caFileProblem) + "\n";
        std::fputs(text.c_str(), stderr);
    }
    jpeg_ = makePlatformJpegDecoder();
    platform_.jpeg = jpeg_.get();
    urlOpener_ = makePlatformUrlOpener();
    platform_.urlOpener = urlOpener_.get();
    // No browser engine can be embedded here: the sign-in page opens in the system browser
    // and the Authenticate page says so.
    platform_.embeddedBrowser = nullptr;
    platform_.makeRedirectListener = makePlatformRedirectListener;
    platform_.tray = &tray_;
    platform_.privateProfile = privateProfile_.get();
    platform_.directorySearch = directorySearch_.get();
}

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
    form_ = &form;
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    window_ = std::make_unique<Win32MainWindow>(form, dpi > 0 ? dpi : 96);
    window_->onCloseRequest = [this] { return closeRequested(); };
    dialogs_.setOwner(window_->hwnd());
    if (echoDebugLines_) {
        window_->onDebugLine = [](const std::u16string& line) {
            const std::string text = toUtf8(line) + "\n";
            std::fwrite(text.data(), 1, text.size(), stderr);
            std::fflush(stderr);
        };
    }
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
    quitting_ = true;
    PostQuitMessage(0);
}

bool Win32FrontEnd::closeRequested() {
    if (quitting_)
        return true;
    if (!form_ || !form_->FormCloseQuery())
        return false;
    terminate();
    return true;
}

void Win32FrontEnd::show() {
    HWND w = window_->hwnd();
    ShowWindow(w, IsIconic(w) ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow(w);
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
    started_ = true;
    if (closePostedEarly_)
        postClose();
}

void Win32FrontEnd::postClose() {
    // A close posted during start-up (a box of the creation sequence runs a message loop)
    // is handled once the window has been shown.
    if (!started_) {
        closePostedEarly_ = true;
        return;
    }
    PostMessageW(window_->hwnd(), WM_CLOSE, 0, 0);
}

} // namespace tb
