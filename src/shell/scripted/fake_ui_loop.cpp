/*
 * Runs handed-over tasks and timer ticks on the thread that pumps the loop. Hand-overs go through
 * the gate, which appends them to tasks_ by way of queue(); runPending(), runUntil() and advance()
 * take them off in order. The mutex guards tasks_ but not timers_, so timers must be made,
 * destroyed and advanced on one thread.
 */
#include "shell/scripted/fake_ui_loop.h"

#include "shell/platform_timer.h"

#include <algorithm>
#include <memory>

namespace tb {

// The fake clock's timer: due at a time of the clock while it runs.
class FakeUiLoop::FakeTimer : public PlatformTimer {
public:
    // The loop keeps a bare pointer until the destructor removes it, so the loop must outlive its
    // timers.
    FakeTimer(FakeUiLoop& loop, std::function<void()> onTick)
        : loop_(loop), onTick_(std::move(onTick)) {
        loop_.timers_.push_back(this);
    }
    ~FakeTimer() override {
        auto& t = loop_.timers_;
        t.erase(std::remove(t.begin(), t.end(), this), t.end());
    }

    std::uint64_t due() const { return due_; }
    void fire() {
        // Counted from the last due time and set before the callback, which may re-arm the timer.
        // Armed at 0 with interval 100, advance(250) fires at 100 and 200 and leaves 300 due.
        due_ += interval();
        onTick_();
    }

private:
    void arm(std::uint32_t ms) override { due_ = loop_.now_ + ms; }
    void disarm() override {}

    FakeUiLoop& loop_;
    std::function<void()> onTick_;
    std::uint64_t due_ = 0;
};

FakeUiLoop::FakeUiLoop() = default;

FakeUiLoop::~FakeUiLoop() {
    shutdown();
}

void FakeUiLoop::queue(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    arrived_.notify_all();
}

void FakeUiLoop::post(std::function<void()> task) {
    gate_.post(std::move(task), [this](std::function<void()> t) { queue(std::move(t)); });
}

bool FakeUiLoop::invokeAndWait(std::function<void()> task) {
    return gate_.invokeAndWait(std::move(task),
                               [this](std::function<void()> t) { queue(std::move(t)); });
}

std::unique_ptr<Timer> FakeUiLoop::createTimer(std::function<void()> onTick) {
    return std::make_unique<FakeTimer>(*this, std::move(onTick));
}

std::function<void()> FakeUiLoop::takeTask() {
    std::lock_guard lock(mutex_);
    if (tasks_.empty())
        return {};
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    return task;
}

std::size_t FakeUiLoop::runPending() {
    std::size_t count = 0;
    while (auto task = takeTask()) {
        task();
        arrived_.notify_all();
        ++count;
    }
    return count;
}

bool FakeUiLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        runPending();
        if (done())
            return true;
        std::unique_lock lock(mutex_);
        // False means the limit passed with nothing queued. The lock is let go first because
        // takeTask() locks the same mutex.
        if (!arrived_.wait_until(lock, deadline, [&] { return !tasks_.empty(); })) {
            lock.unlock();
            runPending();
            return done();
        }
    }
}

void FakeUiLoop::advance(std::uint32_t ms) {
    const std::uint64_t target = now_ + ms;
    runPending();
    for (;;) {
        // Searched afresh after each tick, since callbacks and tasks may add, drop or re-arm
        // timers. On equal due times the one created first wins.
        FakeTimer* next = nullptr;
        for (auto* t : timers_)
            if (t->ticking() && t->due() <= target && (!next || t->due() < next->due()))
                next = t;
        if (!next)
            break;
        // The clock stands at the due time during the callback, so a timer armed there counts from
        // it.
        now_ = next->due();
        next->fire();
        runPending();
    }
    now_ = target;
}

void FakeUiLoop::shutdown() {
    gate_.shutdown();
    {
        std::lock_guard lock(mutex_);
        tasks_.clear();
    }
    arrived_.notify_all();
}

} // namespace tb
