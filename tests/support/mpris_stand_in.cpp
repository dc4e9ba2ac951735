// mpris_stand_in [--name NAME]: a media player of our own on the session bus, for the tests of
// the follower and for trying the program without the Spotify program. It owns
// org.mpris.MediaPlayer2.NAME ("spotify" unless told), serves the Player interface's
// PlaybackStatus and Metadata at /org/mpris/MediaPlayer2 and announces each change with
// PropertiesChanged, as players do. Commands, one a line on standard input:
//
//   track TITLE<TAB>ALBUM<TAB>ART_URL[<TAB>ARTIST]...   new metadata (fields may be empty)
//   metadata TEXT          the Metadata as GVariant text of type a{sv}, for odd values
//   play | pause | stop    the PlaybackStatus: Playing, Paused, Stopped
//   vanish | return        gives up the bus name | takes it again
//
// It prints "ready" each time it owns the name, "done" when any other command has taken
// effect, "error: ..." for one it does not understand, and ends at the end of its input.
#include <gio/gio.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* objectPath = "/org/mpris/MediaPlayer2";
constexpr const char* playerInterface = "org.mpris.MediaPlayer2.Player";
constexpr const char* introspection = R"(<node>
  <interface name="org.mpris.MediaPlayer2.Player">
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Metadata" type="a{sv}" access="read"/>
  </interface>
</node>)";

struct StandIn {
    GDBusConnection* connection = nullptr;
    GMainLoop* loop = nullptr;
    std::string busName;
    guint ownerId = 0;
    std::string status = "Stopped";
    GVariant* metadata = nullptr; // a reference of ours
    int tracks = 0;
};

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

void storeMetadata(StandIn& s, GVariant* metadata) {
    if (s.metadata)
        g_variant_unref(s.metadata);
    s.metadata = g_variant_take_ref(metadata);
}

void announce(StandIn& s, const char* property, GVariant* value) {
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&changed, "{sv}", property, value);
    g_dbus_connection_emit_signal(
        s.connection, nullptr, objectPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
        g_variant_new("(sa{sv}@as)", playerInterface, &changed, g_variant_new_strv(nullptr, 0)),
        nullptr);
    g_dbus_connection_flush_sync(s.connection, nullptr, nullptr);
}

std::vector<std::string> splitTabs(const std::string& text) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = text.find('\t', start);
        fields.push_back(text.substr(start, tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

GVariant* trackMetadata(StandIn& s, const std::vector<std::string>& fields) {
    GVariantBuilder artists;
    g_variant_builder_init(&artists, G_VARIANT_TYPE_STRING_ARRAY);
    for (std::size_t i = 3; i < fields.size(); ++i)
        g_variant_builder_add(&artists, "s", fields[i].c_str());
    const std::string trackId = "/org/tunebeacon/standin/track" + std::to_string(++s.tracks);
    GVariantBuilder metadata;
    g_variant_builder_init(&metadata, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&metadata, "{sv}", "mpris:trackid",
                          g_variant_new_object_path(trackId.c_str()));
    g_variant_builder_add(&metadata, "{sv}", "xesam:title",
                          g_variant_new_string(fields[0].c_str()));
    g_variant_builder_add(&metadata, "{sv}", "xesam:album",
                          g_variant_new_string(fields.size() > 1 ? fields[1].c_str() : ""));
    g_variant_builder_add(&metadata, "{sv}", "mpris:artUrl",
                          g_variant_new_string(fields.size() > 2 ? fields[2].c_str() : ""));
    g_variant_builder_add(&metadata, "{sv}", "xesam:artist", g_variant_builder_end(&artists));
    return g_variant_builder_end(&metadata);
}

void onNameAcquired(GDBusConnection*, const gchar*, gpointer) {
    say("ready");
}

void onNameLost(GDBusConnection*, const gchar* name, gpointer) {
    std::printf("error: lost %s\n", name);
    std::fflush(stdout);
}

void ownName(StandIn& s) {
    s.ownerId =
        g_bus_own_name_on_connection(s.connection, s.busName.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                     onNameAcquired, onNameLost, nullptr, nullptr);
}

void setStatus(StandIn& s, const char* status) {
    s.status = status;
    announce(s, "PlaybackStatus", g_variant_new_string(status));
}

// Runs one command; false when the line is no command.
bool command(StandIn& s, const std::string& line) {
    const std::size_t space = line.find(' ');
    const std::string verb = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    if (verb == "track") {
        storeMetadata(s, trackMetadata(s, splitTabs(rest)));
        announce(s, "Metadata", s.metadata);
    } else if (verb == "metadata") {
        GVariant* parsed =
            g_variant_parse(G_VARIANT_TYPE_VARDICT, rest.c_str(), nullptr, nullptr, nullptr);
        if (!parsed)
            return false;
        storeMetadata(s, parsed);
        announce(s, "Metadata", s.metadata);
    } else if (verb == "play") {
        setStatus(s, "Playing");
    } else if (verb == "pause") {
        setStatus(s, "Paused");
    } else if (verb == "stop") {
        setStatus(s, "Stopped");
    } else if (verb == "vanish" && s.ownerId) {
        // Releases the name at once, with a call that returns when the bus has done it.
        g_bus_unown_name(s.ownerId);
        s.ownerId = 0;
    } else if (verb == "return" && !s.ownerId) {
        ownName(s); // says "ready" when the name is ours again
        return true;
    } else {
        return false;
    }
    say("done");
    return true;
}

gboolean onInput(GIOChannel* channel, GIOCondition, gpointer data) {
    auto& s = *static_cast<StandIn*>(data);
    gchar* raw = nullptr;
    gsize terminator = 0;
    const GIOStatus read = g_io_channel_read_line(channel, &raw, nullptr, &terminator, nullptr);
    if (read == G_IO_STATUS_AGAIN)
        return G_SOURCE_CONTINUE;
    if (read != G_IO_STATUS_NORMAL) {
        g_main_loop_quit(s.loop);
        return G_SOURCE_REMOVE;
    }
    std::string line(raw, terminator);
    g_free(raw);
    if (!line.empty() && !command(s, line)) {
        std::printf("error: %s\n", line.c_str());
        std::fflush(stdout);
    }
    return G_SOURCE_CONTINUE;
}

GVariant* getProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* property, GError** error, gpointer data) {
    auto& s = *static_cast<StandIn*>(data);
    if (std::strcmp(property, "PlaybackStatus") == 0)
        return g_variant_new_string(s.status.c_str());
    if (std::strcmp(property, "Metadata") == 0)
        return g_variant_ref(s.metadata);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    StandIn s;
    std::string player = "spotify";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--name") == 0 && i + 1 < argc)
            player = argv[++i];
        else {
            std::fprintf(stderr, "usage: mpris_stand_in [--name NAME]\n");
            return 2;
        }
    }
    s.busName = "org.mpris.MediaPlayer2." + player;
    storeMetadata(s, g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0));

    GError* error = nullptr;
    s.connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!s.connection) {
        std::fprintf(stderr, "mpris_stand_in: no session bus: %s\n", error->message);
        return 1;
    }
    g_dbus_connection_set_exit_on_close(s.connection, FALSE);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
    static const GDBusInterfaceVTable vtable = {nullptr, getProperty, nullptr, {}};
    g_dbus_connection_register_object(s.connection, objectPath, node->interfaces[0], &vtable, &s,
                                      nullptr, nullptr);
    s.loop = g_main_loop_new(nullptr, FALSE);
    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), onInput, &s);
    ownName(s);
    g_main_loop_run(s.loop);

    if (s.ownerId)
        g_bus_unown_name(s.ownerId);
    g_io_channel_unref(input);
    g_main_loop_unref(s.loop);
    g_dbus_node_info_unref(node);
    g_variant_unref(s.metadata);
    g_object_unref(s.connection);
    return 0;
}
