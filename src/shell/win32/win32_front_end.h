// The Windows program's application object: plain Win32 controls for the window, message
// boxes for the dialogs, Shell_NotifyIconW for the tray, the message loop as the
// user-interface thread.
#pragma once

#include "shell/close_requests.h"
#include "shell/platform_services.h"
#include "shell/program_entry.h"
#include "shell/win32/win32_dialogs.h"
#include "shell/win32/win32_tray.h"
#include "shell/win32/win32_ui_thread.h"
#include "shell/window_host.h"

#include <functional>
#include <memory>

namespace tb {

class Win32MainWindow;

class Win32FrontEnd : public FrontEnd, public Application, public WindowHost {
public:
    explicit Win32FrontEnd(bool echoDebugLines);
    ~Win32FrontEnd() override;

    void initialize() override;
    bool trySetStyle(const std::u16string& name) override;
    void setTitle(const std::u16string& title) override;
    const Platform& platform() override { return platform_; }
    void attach(TfrmMain& form) override;
    int run() override;

    std::u16string title() const override { return title_; }
    std::u16string exeName() const override;
    void terminate() override;

    void show() override;
    void hide() override;
    bool visible() const override;
    void close() override;
    void postClose() override;

    // For tests that drive the program from inside: stand-ins for seams (before the window
    // is made), the window once attached, and the tray.
    void adjustPlatform(const std::function<void(Platform&)>& change) {
        change(platform_);
        platform_ = completePlatform(std::move(platform_));
    }
    Win32MainWindow* window() const { return window_.get(); }
    Win32Tray& tray() { return tray_; }

private:
    void showAtStart();

    bool comInitialized_ = false;
    Win32UiThread ui_;
    Win32Dialogs dialogs_;
    Win32Tray tray_;
    SystemServices system_;
    std::unique_ptr<Win32MainWindow> window_;
    CloseRequests closing_;
    Platform platform_;
    std::u16string title_;
};

} // namespace tb
