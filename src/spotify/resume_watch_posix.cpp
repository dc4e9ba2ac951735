// logind announces sleep and wake on the system bus: PrepareForSleep(true) before, (false)
// after. The signal is watched on a thread of its own with its own GLib context, so neither
// the toolkit's loop nor a missing system bus holds up the window.
#include "common/ui_thread.h"
#include "spotify/resume_watch.h"
#include "spotify/session_bus/glib_loop_posix.h"

#include <gio/gio.h>

#include <cstdlib>
#include <memory>
#include <thread>

namespace tb {

namespace {

bool systemBusIsThere() {
    const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (address && *address)
        return true;
    return g_file_test("/run/dbus/system_bus_socket", G_FILE_TEST_EXISTS) ||
           g_file_test("/var/run/dbus/system_bus_socket", G_FILE_TEST_EXISTS);
}

// What a signal reaches on the user-interface thread; the watch's end cuts it off there.
struct Delivery {
    bool alive = true;
    std::function<void()> resumed;
};

class LogindResumeWatch : public ResumeWatch {
public:
    LogindResumeWatch(UiThread& ui, std::function<void()> resumed)
        : ui_(ui), delivery_(std::make_shared<Delivery>()) {
        delivery_->resumed = std::move(resumed);
        if (!systemBusIsThere())
            return;
        context_ = g_main_context_new();
        loop_ = g_main_loop_new(context_, FALSE);
        thread_ = std::thread([this] { run(); });
    }

    ~LogindResumeWatch() override {
        // Both run on the user-interface thread, so a hand-over already queued finds it dead.
        delivery_->alive = false;
        if (!thread_.joinable())
            return;
        quitMainLoopSoon(loop_, context_);
        thread_.join();
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }

    LogindResumeWatch(const LogindResumeWatch&) = delete;
    LogindResumeWatch& operator=(const LogindResumeWatch&) = delete;

private:
    void run() {
        g_main_context_push_thread_default(context_);
        GError* error = nullptr;
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
        GDBusConnection* connection = nullptr;
        if (address) {
            // A connection of our own, closed at the end, never the process's shared one.
            connection = g_dbus_connection_new_for_address_sync(
                address,
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, &error);
            g_free(address);
        }
        if (error)
            g_error_free(error);
        if (connection) {
            // The watch outlives this thread, so the signal's data needs no release.
            const guint id = g_dbus_connection_signal_subscribe(
                connection, "org.freedesktop.login1", "org.freedesktop.login1.Manager",
                "PrepareForSleep", "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                onSignal, this, nullptr);
            g_main_loop_run(loop_);
            g_dbus_connection_signal_unsubscribe(connection, id);
            // Whatever GDBus still queued for this context runs now, while the watch lives.
            while (g_main_context_iteration(context_, FALSE)) {
            }
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
        g_main_context_pop_thread_default(context_);
    }

    static void onSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                         GVariant* parameters, gpointer self) {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)")))
            return;
        gboolean goingToSleep = TRUE;
        g_variant_get(parameters, "(b)", &goingToSleep);
        if (goingToSleep)
            return;
        auto* watch = static_cast<LogindResumeWatch*>(self);
        watch->ui_.post([delivery = watch->delivery_] {
            if (delivery->alive && delivery->resumed)
                delivery->resumed();
        });
    }

    UiThread& ui_;
    std::shared_ptr<Delivery> delivery_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::thread thread_;
};

} // namespace

std::unique_ptr<ResumeWatch> makePlatformResumeWatch(UiThread& ui, std::function<void()> resumed) {
    return std::make_unique<LogindResumeWatch>(ui, std::move(resumed));
}

} // namespace tb
