// hostile_mpris_player [--name NAME] [--bystander] [--size BYTES] [--every MS]: a player of
// our own that
// means harm, for the tests of the follower of the player on this computer. It owns
// org.mpris.MediaPlayer2.NAME ("spotify" unless told; with --bystander it owns nothing), answers
// no call at all (a GetAll waits for its whole timeout), and sends PropertiesChanged of the
// Player interface as fast as the bus takes them (or one every MS milliseconds): each with a title
// of BYTES (100,000 unless told) in its Metadata and an invalidated list, so a follower that reads
// again on each one would wait on every signal. It prints "ready" once it owns the name (at once as
// a bystander) and floods until its standard input ends.
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Hostile {
    GDBusConnection* connection = nullptr;
    GMainLoop* loop = nullptr;
    GVariant* signal = nullptr; // the parameters of every PropertiesChanged, a reference of ours
    bool flooding = false;
    guint everyMs = 0; // 0: as fast as the bus takes them
};

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// Every call to us is dropped unanswered: the caller waits until its own timeout.
GDBusMessage* dropCalls(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
    if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
        g_object_unref(message);
        return nullptr;
    }
    return message;
}

gboolean flood(gpointer data) {
    auto& h = *static_cast<Hostile*>(data);
    g_dbus_connection_emit_signal(h.connection, nullptr, "/org/mpris/MediaPlayer2",
                                  "org.freedesktop.DBus.Properties", "PropertiesChanged", h.signal,
                                  nullptr);
    // Written out before the next, so the flood goes at the pace the bus takes it.
    g_dbus_connection_flush_sync(h.connection, nullptr, nullptr);
    return G_SOURCE_CONTINUE;
}

void startFlood(Hostile& h) {
    if (h.flooding)
        return;
    h.flooding = true;
    if (h.everyMs)
        g_timeout_add(h.everyMs, flood, &h);
    else
        g_idle_add(flood, &h);
    say("ready");
}

void onNameAcquired(GDBusConnection*, const gchar*, gpointer data) {
    startFlood(*static_cast<Hostile*>(data));
}

gboolean onInput(GIOChannel* channel, GIOCondition, gpointer data) {
    auto& h = *static_cast<Hostile*>(data);
    gchar* raw = nullptr;
    const GIOStatus read = g_io_channel_read_line(channel, &raw, nullptr, nullptr, nullptr);
    g_free(raw);
    if (read == G_IO_STATUS_AGAIN || read == G_IO_STATUS_NORMAL)
        return G_SOURCE_CONTINUE;
    g_main_loop_quit(h.loop);
    return G_SOURCE_REMOVE;
}

GVariant* floodSignal(std::size_t size) {
    const std::string title(size, 'x');
    GVariantBuilder metadata;
    g_variant_builder_init(&metadata, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&metadata, "{sv}", "xesam:title", g_variant_new_string(title.c_str()));
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&changed, "{sv}", "Metadata", g_variant_builder_end(&metadata));
    g_variant_builder_add(&changed, "{sv}", "PlaybackStatus", g_variant_new_string("Playing"));
    const gchar* invalidated[] = {"Metadata", nullptr};
    return g_variant_ref_sink(g_variant_new("(sa{sv}@as)", "org.mpris.MediaPlayer2.Player",
                                            &changed, g_variant_new_strv(invalidated, -1)));
}

} // namespace

int main(int argc, char** argv) {
    Hostile h;
    std::string player = "spotify";
    bool bystander = false;
    std::size_t size = 100000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--name") == 0 && i + 1 < argc)
            player = argv[++i];
        else if (std::strcmp(argv[i], "--bystander") == 0)
            bystander = true;
        else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc)
            size = std::strtoul(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--every") == 0 && i + 1 < argc)
            h.everyMs = static_cast<guint>(std::strtoul(argv[++i], nullptr, 10));
        else {
            std::fprintf(stderr, "usage: hostile_mpris_player [--name NAME] [--bystander] [--size "
                                 "N] [--every MS]\n");
            return 2;
        }
    }
    GError* error = nullptr;
    h.connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!h.connection) {
        std::fprintf(stderr, "hostile_mpris_player: no session bus: %s\n", error->message);
        return 1;
    }
    g_dbus_connection_set_exit_on_close(h.connection, TRUE);
    g_dbus_connection_add_filter(h.connection, dropCalls, nullptr, nullptr);
    h.signal = floodSignal(size);
    h.loop = g_main_loop_new(nullptr, FALSE);
    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), onInput, &h);
    const std::string busName = "org.mpris.MediaPlayer2." + player;
    guint owner = 0;
    if (bystander)
        startFlood(h);
    else
        owner =
            g_bus_own_name_on_connection(h.connection, busName.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                         onNameAcquired, nullptr, &h, nullptr);
    g_main_loop_run(h.loop);

    if (owner)
        g_bus_unown_name(owner);
    g_io_channel_unref(input);
    g_main_loop_unref(h.loop);
    g_variant_unref(h.signal);
    g_object_unref(h.connection);
    return 0;
}
