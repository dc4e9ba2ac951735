// The Qt event loop as the user-interface thread: queued hand-overs and QTimer-based timers.
#pragma once

#include "common/ui_thread.h"
#include "shell/hand_over_gate.h"

#include <QObject>

#include <functional>

namespace tb {

class QtUiThread : public QObject, public UiThread {
public:
    QtUiThread();
    ~QtUiThread() override;

    void post(std::function<void()> task) override;
    bool invokeAndWait(std::function<void()> task) override;
    std::unique_ptr<Timer> createTimer(std::function<void()> onTick) override;

    // After the event loop has ended: hand-overs are refused and waiting workers let go, so
    // a request still in flight can never run its completion against a destroyed window.
    void shutdown();

private:
    void queue(std::function<void()> task);

    HandOverGate gate_;
};

} // namespace tb
