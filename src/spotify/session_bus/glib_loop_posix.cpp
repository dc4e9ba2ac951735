/*
 * Queues the quit as an idle source, so it runs inside the loop's own iteration.
 */
#include "spotify/session_bus/glib_loop_posix.h"

namespace tb {

void quitMainLoopSoon(GMainLoop* loop, GMainContext* context) {
    GSource* quit = g_idle_source_new();
    g_source_set_callback(
        quit,
        [](gpointer running) {
            g_main_loop_quit(static_cast<GMainLoop*>(running));
            return G_SOURCE_REMOVE;
        },
        loop, nullptr);
    g_source_attach(quit, context);
    // The context holds its own reference to the attached source until it is removed.
    g_source_unref(quit);
}

} // namespace tb
