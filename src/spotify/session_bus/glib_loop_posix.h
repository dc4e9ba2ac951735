// The GLib main loops that the bus users (the player's follower, the wake-up watch) run on
// threads of their own.
#pragma once

#include <glib.h>

namespace tb {

// Ends `loop`, which runs (or is about to run) on `context` on another thread. A source rather
// than g_main_loop_quit(): the loop may not be running yet, and a quit before it runs would be
// lost.
void quitMainLoopSoon(GMainLoop* loop, GMainContext* context);

} // namespace tb
