// The copy that runs holds a named mutex in the login's Local\ namespace and has a message-only
// window of its own class; a later start posts that window a request and ends. The request
// only shows the window, whoever posts it.
#include "shell/single_instance.h"

#include <windows.h>

#include <chrono>
#include <thread>

namespace tb {

namespace {

constexpr wchar_t kMutexName[] = L"Local\\Tunebeacon.SingleInstance";
constexpr wchar_t kWindowClass[] = L"Tunebeacon.SingleInstance";
constexpr UINT kShowRequest = WM_APP + 1;
// A later start waits this long for the copy that holds the mutex to make its window (it may
// be starting at this very moment).
constexpr auto kFindPatience = std::chrono::seconds(3);

class Win32SingleInstance final : public SingleInstance {
public:
    ~Win32SingleInstance() override {
        stopListening();
        if (mutex_)
            CloseHandle(mutex_);
    }

    bool claim() override {
        mutex_ = CreateMutexW(nullptr, FALSE, kMutexName);
        if (!mutex_)
            return true; // nothing to hold: this copy runs as it would without one
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return true;
        CloseHandle(mutex_);
        mutex_ = nullptr;
        askTheRunningCopy();
        return false;
    }

    void listen(UiThread&, std::function<void()> show) override {
        if (!mutex_ || window_)
            return;
        show_ = std::move(show);
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = windowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kWindowClass;
        RegisterClassW(&windowClass);
        window_ = CreateWindowExW(0, kWindowClass, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  windowClass.hInstance, nullptr);
        if (window_)
            SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }

    void stopListening() override {
        if (!window_)
            return;
        DestroyWindow(window_);
        window_ = nullptr;
        show_ = nullptr;
    }

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == kShowRequest) {
            auto* self =
                reinterpret_cast<Win32SingleInstance*>(GetWindowLongPtrW(window, GWLP_USERDATA));
            if (self && self->show_)
                self->show_();
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    static void askTheRunningCopy() {
        const auto deadline = std::chrono::steady_clock::now() + kFindPatience;
        for (;;) {
            if (HWND running = FindWindowExW(HWND_MESSAGE, nullptr, kWindowClass, nullptr)) {
                // The running copy may bring its window to the front.
                DWORD process = 0;
                GetWindowThreadProcessId(running, &process);
                AllowSetForegroundWindow(process);
                PostMessageW(running, kShowRequest, 0, 0);
                return;
            }
            if (std::chrono::steady_clock::now() > deadline)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    HANDLE mutex_ = nullptr;
    HWND window_ = nullptr;
    std::function<void()> show_;
};

} // namespace

std::unique_ptr<SingleInstance> makePlatformSingleInstance() {
    return std::make_unique<Win32SingleInstance>();
}

} // namespace tb
