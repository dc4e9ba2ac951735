/*
 * Merges two followers into one listener. Each state from either is stored, then choose() picks
 * between the stored ones and passes the pick on only when it differs from the last one reported.
 * Stored states outlive stop(); the next start() clears them.
 */
#include "spotify/local_player/session_or_title_player_win32.h"

#include <optional>
#include <utility>

namespace tb {
namespace {

class SessionOrTitlePlayer : public LocalPlayer {
public:
    SessionOrTitlePlayer(std::unique_ptr<LocalPlayer> session, std::unique_ptr<LocalPlayer> title)
        : session_(std::move(session)), title_(std::move(title)) {}
    ~SessionOrTitlePlayer() override { stop(); }

    // Both inner followers hand their states over on the user-interface thread, so the choice
    // needs no lock.
    void start(Listener changed) override {
        if (listener_)
            return;
        listener_ = std::move(changed);
        sessionState_.reset();
        titleState_.reset();
        // Otherwise a restart would swallow a first state equal to the last one reported before
        // it.
        reported_.reset();
        session_->start([this](const LocalPlayerState& state) {
            sessionState_ = state;
            choose();
        });
        title_->start([this](const LocalPlayerState& state) {
            titleState_ = state;
            choose();
        });
    }

    void stop() override {
        // Both stop before the listener is cleared, since choose() calls it without checking that
        // it is set.
        session_->stop();
        title_->stop();
        listener_ = nullptr;
    }

    std::u16string description() const override {
        return session_->description() + u", else " + title_->description();
    }

private:
    void choose() {
        const bool sessionHasPlayer = sessionState_ && sessionState_->present;
        // Past this check titleState_ holds a value whenever the session has no player, so the
        // choice below can dereference it.
        if (!sessionHasPlayer && (!sessionState_ || !titleState_))
            return;
        // Copies: the listener may stop this follower, or start it again, which drops both.
        const LocalPlayerState chosen = sessionHasPlayer ? *sessionState_ : *titleState_;
        // An empty reported_ equals no state, so the first choice gets through.
        if (reported_ == chosen)
            return;
        // Set before the call: set afterwards, it would undo the reset made by a listener that
        // restarts this follower.
        reported_ = chosen;
        const Listener listener = listener_;
        listener(chosen);
    }

    std::unique_ptr<LocalPlayer> session_;
    std::unique_ptr<LocalPlayer> title_;
    Listener listener_;
    std::optional<LocalPlayerState> sessionState_;
    std::optional<LocalPlayerState> titleState_;
    std::optional<LocalPlayerState> reported_;
};

} // namespace

std::unique_ptr<LocalPlayer> makeSessionOrTitlePlayer(std::unique_ptr<LocalPlayer> session,
                                                      std::unique_ptr<LocalPlayer> title) {
    return std::make_unique<SessionOrTitlePlayer>(std::move(session), std::move(title));
}

} // namespace tb
