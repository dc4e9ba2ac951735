/*
 * Runs a watch on its own thread and posts its changed states to the user-interface thread,
 * through a Delivery that queued tasks keep alive past stop().
 */
#include "spotify/local_player/follower_thread_win32.h"

#include "common/ui_thread.h"

namespace tb {

void StateReporter::operator()(LocalPlayerState state) {
    // The first state goes out even when it equals the default-constructed last_.
    if (reported_ && state == last_)
        return;
    reported_ = true;
    last_ = state;
    ui_->post([delivery = delivery_, state = std::move(state)] {
        if (delivery->alive)
            delivery->listener(state);
    });
}

void FollowerThread::start(LocalPlayer::Listener changed,
                           std::function<void(StateReporter)> watch) {
    if (thread_.joinable())
        return;
    delivery_ = std::make_shared<StateReporter::Delivery>();
    delivery_->listener = std::move(changed);
    thread_ = std::thread(
        [watch = std::move(watch), report = StateReporter(ui_, delivery_)] { watch(report); });
}

void FollowerThread::stop(const std::function<void()>& wake) {
    if (!thread_.joinable())
        return;
    // Tasks still queued find this false when they run and skip the listener.
    delivery_->alive = false;
    wake();
    thread_.join();
    delivery_.reset();
}

} // namespace tb
