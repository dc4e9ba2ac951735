// The pace of the poll and what the program tells of its work: the next request is due when
// the answers say something may have changed, and the tray's tooltip and the Authenticate
// page say which source the line follows.
#include "common/local_time.h"
#include "common/utf.h"
#include "messenger/broadcaster.h"
#include "shell/frm_main.h"
#include "shell/window_host.h"

namespace tb {

namespace {
// While the poll waits long because nobody sees the line, this often the program looks for
// someone who would (a messenger window, the window shown); it asks nothing of the network.
constexpr std::uint32_t kSightCheck = 2000;

// The clock time of `at` on this computer, as hours and minutes.
std::u16string clockTime(std::chrono::system_clock::time_point at) {
    return localTimeText(at, "%H:%M");
}
} // namespace

void TfrmMain::SchedulePoll(PaceDecision decision, bool logged) {
    if (logged)
        DebugLine(u"Next poll in " + fromAscii(std::to_string(decision.wait.count())) + u" ms: " +
                  std::u16string(paceReasonText(decision.reason)));
    // Polling is off (stopped by hand, a session that ended) or an interval of 0 stops it.
    if (!updateTimer_->enabled() || pace_.shortest().count() == 0)
        return;
    WatchForSight(decision.reason == PaceReason::NobodySees);
    // A new count from now, also when the wait is the same as before.
    updateTimer_->setEnabled(false);
    updateTimer_->setInterval(static_cast<std::uint32_t>(decision.wait.count()));
    updateTimer_->setEnabled(true);
}

void TfrmMain::PollNow() {
    if (!updateTimer_->enabled() || NowPlayingPending || pace_.shortest().count() == 0)
        return;
    // Whatever asks (a player here that flaps, the window shown, a setting stored, a wake from
    // sleep, the end of a hold-back), two requests never start closer together than the
    // shortest wait; what asks meanwhile is asked once, when it is over. The timer's own ticks
    // come no sooner than that after an answer anyway.
    if (requestGate_ && requestGate_->enabled()) {
        pollAfterGate_ = true;
        return;
    }
    UpdateTimerTimer();
}

void TfrmMain::RestartPace() {
    pace_.restart();
    if (!updateTimer_->enabled() || pace_.shortest().count() == 0)
        return;
    WatchForSight(false);
    if (updateTimer_->interval() > pace_.shortest().count())
        SchedulePoll({pace_.shortest(), PaceReason::Change}, false);
}

bool TfrmMain::NobodySees() const {
    return !platform_.window->visible() && !platform_.broadcaster->anyReceiver() &&
           !NowPlayingFileWritten();
}

void TfrmMain::WatchForSight(bool on) {
    if (!on) {
        if (sightWatch_)
            sightWatch_->setEnabled(false);
        return;
    }
    if (!sightWatch_) {
        sightWatch_ = platform_.ui->createTimer([this] {
            if (!updateTimer_->enabled()) {
                sightWatch_->setEnabled(false); // polling stopped meanwhile
                return;
            }
            if (!platform_.window->visible() && !platform_.broadcaster->anyReceiver())
                return;
            // Someone would see the line now: what it says should be true.
            sightWatch_->setEnabled(false);
            RestartPace();
            PollNow();
        });
        sightWatch_->setInterval(kSightCheck);
    }
    sightWatch_->setEnabled(true);
}

void TfrmMain::WindowShown() {
    RestartPace();
    PollNow();
}

void TfrmMain::SleepEnded() {
    DebugLine(u"Woke from sleep");
    RestartLocalPlayer();
    RestartPace();
    PollNow();
}

void TfrmMain::ShowActivity() {
    const SignInTexts& t = signInTexts_;
    std::u16string doing;
    std::u16string line;
    if (sources_.localShown() && sources_.localState().titleOnly) {
        doing = t.TrayWindowTitle;
        line = t.LineFromWindowTitle;
    } else if (sources_.localShown()) {
        doing = t.TrayThisComputer;
        line = t.LineFromThisComputer;
    } else if (sources_.webApiShown()) {
        doing = signedInName_.empty() ? t.TrayWebApiUnnamed : fillIn(t.TrayWebApi, {signedInName_});
        line = t.LineFromWebApi;
    } else {
        line = t.LineFromNothing;
        // Following both, a sign-in not made yet is no news: this computer's player serves.
        const bool signedOut =
            sources_.source() == PlaySource::WebApi
                ? session_ != Session::SignedIn && session_ != Session::Resuming
                : !localOnly() && (session_ == Session::SignedOut || session_ == Session::Ended);
        doing = signedOut ? t.TraySignedOut : t.TrayNothing;
        if (authStatus_ == AuthStatus::Refused && refusal_ && session_ == Session::Ended)
            doing = refusal_->cause == Refusal::Cause::OwnerWithoutPremium ? t.TrayRefusedPremium
                    : refusal_->cause == Refusal::Cause::UserNotRegistered
                        ? t.TrayRefusedNotRegistered
                        : fillIn(t.TrayRefusedOther, {refusal_->message});
    }
    if (quotaUntil_ && pollHoldBack_ && pollHoldBack_->enabled()) {
        doing = fillIn(t.TrayQuota, {clockTime(*quotaUntil_)});
        line = fillIn(t.LineQuota, {clockTime(*quotaUntil_)});
    }
    ShowToolTip(doing);
    model_.setCaption("lblLineSource", line);
    ShowProfileHeading();
    // The sign-in's end comes near while polling goes on: the page says so from then on.
    if (!signInEndSaid_ && SignInEndDue())
        ShowSignInPanel();
}

} // namespace tb
