// The window's close requests, handled the same on every front end. Each request runs the
// close decision; a close the program posts while it starts (a start to the tray) waits
// until the window has been shown, and then runs like any other.
#pragma once

#include <functional>

namespace tb {

class TfrmMain;

class CloseRequests {
public:
    // What the front end does natively for it.
    struct Actions {
        // Queues a close to the event loop, which comes back to request() when it runs.
        std::function<void()> queueClose;
        // Ends the event loop.
        std::function<void()> endLoop;
    };

    explicit CloseRequests(Actions actions) : actions_(std::move(actions)) {}

    // The window whose close decision runs; null once it is gone.
    void setForm(TfrmMain* form) { form_ = form; }

    // A close request from the user, the program or the session: true when the window may
    // close, which ends the event loop. Once the loop is ending every close is let through.
    bool request();
    // Ends the event loop; the window closes with it without being asked.
    void endLoop();
    // Queues a close request. One posted before the window was first shown waits for that;
    // several such collapse into one.
    void post();
    // The window is on the screen: the first time, a close that waited goes to the loop.
    void windowShown();

private:
    Actions actions_;
    TfrmMain* form_ = nullptr;
    bool ending_ = false;
    bool shown_ = false;
    bool heldClose_ = false;
};

} // namespace tb
