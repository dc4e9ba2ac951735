/*
 * Routes closes through the form's decision, or holds them until the window is shown.
 */
#include "shell/close_requests.h"

#include "shell/frm_main.h"

namespace tb {

bool CloseRequests::request() {
    if (ending_)
        return true;
    if (!form_ || !form_->FormCloseQuery())
        return false;
    endLoop();
    return true;
}

void CloseRequests::endLoop() {
    // Set before the call, so a request arriving while the loop ends passes without asking the
    // form.
    ending_ = true;
    actions_.endLoop();
}

void CloseRequests::post() {
    if (!shown_) {
        heldClose_ = true;
        return;
    }
    actions_.queueClose();
}

void CloseRequests::windowShown() {
    if (shown_)
        return;
    shown_ = true;
    if (heldClose_) {
        heldClose_ = false;
        actions_.queueClose();
    }
}

} // namespace tb
