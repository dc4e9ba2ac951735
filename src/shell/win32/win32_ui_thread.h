// The Win32 message loop as the user-interface thread: hand-overs posted to a message-only
// window of the thread, timers as SetTimer timers of that window.
#pragma once

#include "common/ui_thread.h"
#include "shell/hand_over_gate.h"

#include <windows.h>

#include <deque>
#include <map>
#include <mutex>

namespace tb {

class Win32UiThread : public UiThread {
public:
    // Made on the thread that runs the message loop.
    Win32UiThread();
    ~Win32UiThread() override;
    Win32UiThread(const Win32UiThread&) = delete;
    Win32UiThread& operator=(const Win32UiThread&) = delete;

    void post(std::function<void()> task) override;
    bool invokeAndWait(std::function<void()> task) override;
    std::unique_ptr<Timer> createTimer(std::function<void()> onTick) override;

    // After the message loop has ended: hand-overs are refused and waiting workers let go,
    // so a request still in flight never runs its completion against a destroyed window.
    void shutdown();

private:
    class Win32Timer;
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void queue(std::function<void()> task);
    void runQueued();

    HWND hwnd_ = nullptr;
    HandOverGate gate_;
    std::mutex mutex_; // guards queue_
    std::deque<std::function<void()>> queue_;
    // Timers by their id; touched on the user-interface thread only.
    std::map<UINT_PTR, Win32Timer*> timers_;
    UINT_PTR nextTimerId_ = 1;
};

} // namespace tb
