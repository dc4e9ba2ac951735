/*
 * Hands work to the thread that owns the QtUiThread object. Both kinds of hand-over pass through
 * the gate, which is given queue() as its way to deliver, and queue() turns the task into an event
 * of the Qt loop; timers bypass the gate and tick straight from a QTimer.
 */
#include "shell/qt/qt_ui_thread.h"

#include "shell/platform_timer.h"

#include <QMetaObject>
#include <QTimer>
#include <algorithm>

namespace tb {

namespace {

class QtTimer : public PlatformTimer {
public:
    // A coarse timer may be off by about 5% of its interval: a 1000 ms tick can come some 50 ms
    // early or late.
    explicit QtTimer(std::function<void()> onTick) {
        timer_.setTimerType(Qt::CoarseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [cb = std::move(onTick)] { cb(); });
    }

private:
    void arm(std::uint32_t ms) override {
        // QTimer takes an int; longer intervals than it holds are clamped.
        timer_.start(static_cast<int>(std::min<std::uint32_t>(ms, 0x7FFFFFFF)));
    }
    void disarm() override { timer_.stop(); }

    QTimer timer_;
};

} // namespace

QtUiThread::QtUiThread() = default;

QtUiThread::~QtUiThread() {
    shutdown();
}

// The queued connection defers the task to the event loop even when the caller is already on this
// object's thread.
void QtUiThread::queue(std::function<void()> task) {
    QMetaObject::invokeMethod(
        this, [t = std::move(task)] { t(); }, Qt::QueuedConnection);
}

void QtUiThread::post(std::function<void()> task) {
    gate_.post(std::move(task), [this](std::function<void()> t) { queue(std::move(t)); });
}

bool QtUiThread::invokeAndWait(std::function<void()> task) {
    return gate_.invokeAndWait(std::move(task),
                               [this](std::function<void()> t) { queue(std::move(t)); });
}

std::unique_ptr<Timer> QtUiThread::createTimer(std::function<void()> onTick) {
    return std::make_unique<QtTimer>(std::move(onTick));
}

void QtUiThread::shutdown() {
    gate_.shutdown();
}

} // namespace tb
