#include "shell/qt/qt_ui_thread.h"

#include <QMetaObject>
#include <QTimer>
#include <algorithm>

namespace tb {

namespace {

// TTimer semantics on QTimer: an enabled timer with interval 0 stays enabled but never ticks.
class QtTimer : public Timer {
public:
    explicit QtTimer(std::function<void()> onTick) {
        timer_.setTimerType(Qt::CoarseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [cb = std::move(onTick)] { cb(); });
    }
    void setInterval(std::uint32_t ms) override {
        if (ms == interval_)
            return;
        interval_ = ms;
        apply();
    }
    std::uint32_t interval() const override { return interval_; }
    void setEnabled(bool enabled) override {
        if (enabled == enabled_)
            return;
        enabled_ = enabled;
        apply();
    }
    bool enabled() const override { return enabled_; }

private:
    void apply() {
        if (enabled_ && interval_ > 0) {
            // QTimer takes an int; longer intervals than it holds are clamped.
            timer_.start(static_cast<int>(std::min<std::uint32_t>(interval_, 0x7FFFFFFF)));
        } else {
            timer_.stop();
        }
    }

    QTimer timer_;
    std::uint32_t interval_ = 1000;
    bool enabled_ = false;
};

} // namespace

QtUiThread::QtUiThread() = default;

QtUiThread::~QtUiThread() {
    shutdown();
}

void QtUiThread::post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    if (shutDown_)
        return;
    QMetaObject::invokeMethod(
        this, [t = std::move(task)] { t(); }, Qt::QueuedConnection);
}

bool QtUiThread::invokeAndWait(std::function<void()> task) {
    auto done = std::make_shared<bool>(false);
    {
        std::lock_guard lock(mutex_);
        if (shutDown_)
            return false;
        QMetaObject::invokeMethod(
            this,
            [this, done, t = std::move(task)] {
                t();
                std::lock_guard inner(mutex_);
                *done = true;
                handedOver_.notify_all();
            },
            Qt::QueuedConnection);
    }
    std::unique_lock lock(mutex_);
    handedOver_.wait(lock, [&] { return *done || shutDown_; });
    return *done;
}

std::unique_ptr<Timer> QtUiThread::createTimer(std::function<void()> onTick) {
    return std::make_unique<QtTimer>(std::move(onTick));
}

void QtUiThread::shutdown() {
    std::lock_guard lock(mutex_);
    shutDown_ = true;
    handedOver_.notify_all();
}

} // namespace tb
