#include "shell/qt/qt_ui_thread.h"

#include "shell/platform_timer.h"

#include <QMetaObject>
#include <QTimer>
#include <algorithm>

namespace tb {

namespace {

class QtTimer : public PlatformTimer {
public:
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
