/*
 * Brings work from other threads to the thread that owns a message-only window: a task goes into a
 * locked queue, a posted message wakes the window, and its procedure takes one task out and runs
 * it. Timers share that window, and their WM_TIMER messages are matched by id to timer objects in
 * a map. Those objects must be destroyed before the Win32UiThread, since their destructors use its
 * window and map.
 */
#include "shell/win32/win32_ui_thread.h"

#include "shell/platform_timer.h"

namespace tb {

namespace {

constexpr UINT kRunQueued = WM_APP + 1;
constexpr wchar_t kWindowClass[] = L"TunebeaconUiThread";

} // namespace

// Setting a SetTimer timer again starts its count again.
class Win32UiThread::Win32Timer : public PlatformTimer {
public:
    Win32Timer(Win32UiThread& owner, UINT_PTR id, std::function<void()> onTick)
        : owner_(owner), id_(id), onTick_(std::move(onTick)) {
        owner_.timers_[id_] = this;
    }
    // KillTimer does not remove a WM_TIMER that is already posted. With the id gone from the map,
    // windowProc drops such a late message instead of calling a destroyed timer.
    ~Win32Timer() override {
        KillTimer(owner_.hwnd_, id_);
        owner_.timers_.erase(id_);
    }
    void tick() { onTick_(); }

private:
    // Longer intervals than the system's maximum are clamped by SetTimer itself.
    void arm(std::uint32_t ms) override { SetTimer(owner_.hwnd_, id_, ms, nullptr); }
    void disarm() override { KillTimer(owner_.hwnd_, id_); }

    Win32UiThread& owner_;
    UINT_PTR id_;
    std::function<void()> onTick_;
};

Win32UiThread::Win32UiThread() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.lpszClassName = kWindowClass;
    RegisterClassExW(&wc); // fails harmlessly when a second instance registers it again
    hwnd_ = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance,
                            nullptr);
    // Messages sent during creation arrive before this pointer is set, so windowProc leaves them
    // to DefWindowProcW.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

Win32UiThread::~Win32UiThread() {
    shutdown();
    if (hwnd_) {
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
}

void Win32UiThread::queue(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
    // One message per task: a task that opens a modal box runs the tasks after it, in order,
    // from the box's own message loop.
    PostMessageW(hwnd_, kRunQueued, 0, 0);
}

void Win32UiThread::post(std::function<void()> task) {
    gate_.post(std::move(task), [this](std::function<void()> t) { queue(std::move(t)); });
}

bool Win32UiThread::invokeAndWait(std::function<void()> task) {
    return gate_.invokeAndWait(std::move(task),
                               [this](std::function<void()> t) { queue(std::move(t)); });
}

std::unique_ptr<Timer> Win32UiThread::createTimer(std::function<void()> onTick) {
    // Ids count up from 1 and are not handed out again, so a late message for an old timer cannot
    // tick a newer one.
    return std::make_unique<Win32Timer>(*this, nextTimerId_++, std::move(onTick));
}

void Win32UiThread::shutdown() {
    gate_.shutdown();
    std::lock_guard lock(mutex_);
    queue_.clear();
}

void Win32UiThread::runQueued() {
    std::function<void()> task;
    {
        std::lock_guard lock(mutex_);
        // Messages can outlast their tasks, because shutdown() empties the queue but not the
        // thread's message queue.
        if (queue_.empty())
            return;
        task = std::move(queue_.front());
        queue_.pop_front();
    }
    // Runs with the mutex released: the task may call queue() itself or open a modal loop that
    // re-enters runQueued(), and std::mutex is not recursive.
    task();
}

LRESULT CALLBACK Win32UiThread::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<Win32UiThread*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && message == kRunQueued) {
        self->runQueued();
        return 0;
    }
    if (self && message == WM_TIMER) {
        auto it = self->timers_.find(wParam);
        if (it != self->timers_.end())
            it->second->tick();
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace tb
