// The player on this computer through MPRIS: the Spotify program (or any media player) owns
// org.mpris.MediaPlayer2.<player> on the session bus and announces each change of its
// Player interface with PropertiesChanged; the bus announces players coming and going with
// NameOwnerChanged. Nothing is polled.
//
// GDBus runs on a thread of its own with its own main context, so the follower works under any
// front end's loop (the scripted one has no GLib loop at all); each state found is handed to
// the user-interface thread.
//
// Any process on the bus may claim the name, or send signals that look like a player's: the
// changes are heard from the name's owner only (the bus filters the others out), reads never
// block the thread, and at most one read per player is on its way, so neither a player that
// never answers nor a flood of signals can make anything queue up.
#include "spotify/local_player/local_player_mpris_posix.h"

#include "common/ui_thread.h"
#include "common/utf.h"
#include "spotify/local_player/mpris_properties_posix.h"
#include "spotify/session_bus/glib_loop_posix.h"
#include "spotify/session_bus/session_bus_posix.h"

#include <gio/gio.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace tb {

namespace {

constexpr const char* mprisPrefix = "org.mpris.MediaPlayer2.";
constexpr const char* mprisNamespace = "org.mpris.MediaPlayer2";
constexpr const char* mprisPath = "/org/mpris/MediaPlayer2";
constexpr const char* playerInterface = "org.mpris.MediaPlayer2.Player";
constexpr const char* busName = "org.freedesktop.DBus";
constexpr const char* busPath = "/org/freedesktop/DBus";
constexpr const char* propertiesInterface = "org.freedesktop.DBus.Properties";
// The bus itself always answers; this only bounds a bus that is going away.
constexpr gint busCallTimeoutMs = 5000;
// After the bus has gone (the session bus restarted), it is looked for again at the same
// address: first after a second, then twice as long each time, up to half a minute.
constexpr guint firstReconnectMs = 1000;
constexpr guint lastReconnectMs = 30000;

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T> using ObjectHolder = std::unique_ptr<T, ObjectUnref>;

struct VariantUnref {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};
using VariantHolder = std::unique_ptr<GVariant, VariantUnref>;

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorHolder = std::unique_ptr<GError, ErrorFree>;

// Which bus names are followed: one MPRIS name, or all of them.
struct Wanted {
    bool any = false;
    std::string name; // the full bus name when not `any`

    static Wanted from(const std::u16string& player) {
        if (player == u"*")
            return {true, {}};
        return {false, mprisPrefix + toUtf8(player.empty() ? u"spotify" : player)};
    }
    bool valid() const { return any || g_dbus_is_name(name.c_str()); }
    bool matches(std::string_view candidate) const {
        if (!any)
            return candidate == name;
        return candidate.size() > std::string_view(mprisPrefix).size() &&
               candidate.starts_with(mprisPrefix);
    }
};

// The hand-over to the user-interface thread, shared with every task posted: a task that runs
// after stop() finds it no longer alive. The mutex is recursive so that a listener may call
// stop() itself; held while the listener runs, it makes a stop() from another thread wait
// for that call to end. Only the latest state waits for the user-interface thread: a state
// that comes while one waits replaces it, so a player's flood of changes queues nothing there.
struct Delivery {
    std::recursive_mutex mutex;
    bool alive = true;
    LocalPlayer::Listener listener;

    std::mutex latestMutex;
    std::optional<LocalPlayerState> latest; // waits for the task already posted
};

void deliver(UiThread& ui, const std::shared_ptr<Delivery>& delivery, LocalPlayerState state) {
    {
        std::lock_guard lock(delivery->latestMutex);
        const bool posted = delivery->latest.has_value();
        delivery->latest = std::move(state);
        if (posted)
            return;
    }
    ui.post([delivery] {
        std::lock_guard lock(delivery->mutex);
        std::optional<LocalPlayerState> state;
        {
            std::lock_guard latestLock(delivery->latestMutex);
            state.swap(delivery->latest);
        }
        if (!delivery->alive || !state)
            return;
        // A copy: a stop() from inside the listener clears the member while this one runs.
        const LocalPlayer::Listener listener = delivery->listener;
        if (listener)
            listener(*state);
    });
}

// Everything that talks to the bus. It lives on the bus thread only, from begin() to end().
class BusFollower {
public:
    using Publish = std::function<void(const LocalPlayerState&)>;

    BusFollower(Wanted wanted, Publish publish, GCancellable* cancellable, gint readTimeoutMs)
        : wanted_(std::move(wanted)), publish_(std::move(publish)), cancellable_(cancellable),
          readTimeoutMs_(readTimeoutMs) {}

    // Connects, subscribes to the changes, reads the players there are and reports the state
    // once they have answered. A bus that cannot be reached is reported as no player, once,
    // and looked for again.
    void begin() {
        GError* raw = nullptr;
        std::unique_ptr<gchar, decltype(&g_free)> address(
            g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, cancellable_, &raw), g_free);
        ErrorHolder error(raw);
        if (address)
            address_ = address.get();
        if (!connect()) {
            report();
            if (!address_.empty())
                reconnectLater(firstReconnectMs);
        }
    }

    // Unsubscribes and closes the connection; runs the context until GDBus has let go of
    // every subscription and every read has come back (they are cancelled by now), so none of
    // its callbacks is left queued for this object.
    void end(GMainContext* context) {
        if (reconnect_) {
            g_source_destroy(reconnect_);
            g_source_unref(reconnect_);
            reconnect_ = nullptr;
        }
        disconnect();
        while (released_ < subscribed_ || reading_ > 0)
            g_main_context_iteration(context, TRUE);
    }

private:
    enum class Heard {
        Unread, // its first read is on its way
        Known,  // it answered
        Silent, // it let a read time out: absent until it next changes
    };
    struct Player {
        std::string name;
        std::string owner; // the unique name, which PropertiesChanged comes from
        guint subscription = 0;
        LocalPlayerState state;
        Heard heard = Heard::Unread;
        bool reading = false;
        bool readAgain = false; // a change came while the read was on its way
    };
    // What a read in flight needs to find its player again, whatever happened meanwhile.
    struct Read {
        BusFollower* follower;
        std::uint64_t connection;
        std::string name;
        std::string owner;
    };

    bool connect() {
        if (address_.empty())
            return false;
        GError* raw = nullptr;
        // A connection of our own: the process's shared one would end the program when the
        // bus goes away, and closing it here would pull it from under libsecret.
        ObjectHolder<GDBusConnection> connection(g_dbus_connection_new_for_address_sync(
            address_.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, cancellable_, &raw));
        ErrorHolder error(raw);
        if (!connection)
            return false;
        connection_ = std::move(connection);
        ++connectionNumber_;
        closedHandler_ = g_signal_connect(connection_.get(), "closed", G_CALLBACK(onClosed), this);
        nameSubscription_ = subscribe(busName, busName, "NameOwnerChanged", busPath,
                                      wanted_.any ? mprisNamespace : wanted_.name.c_str(),
                                      wanted_.any ? G_DBUS_SIGNAL_FLAGS_MATCH_ARG0_NAMESPACE
                                                  : G_DBUS_SIGNAL_FLAGS_NONE,
                                      onNameOwnerChanged);
        // Listed after subscribing, so a player that comes meanwhile is not missed; one that
        // is both listed and announced is taken once.
        for (const std::string& name : namesOnTheBus())
            if (wanted_.matches(name))
                playerAppeared(name, ownerOf(name));
        report();
        return true;
    }

    void disconnect() {
        if (!connection_)
            return;
        g_signal_handler_disconnect(connection_.get(), closedHandler_);
        for (const Player& player : players_)
            g_dbus_connection_signal_unsubscribe(connection_.get(), player.subscription);
        players_.clear();
        g_dbus_connection_signal_unsubscribe(connection_.get(), nameSubscription_);
        g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
        connection_.reset();
    }

    void reconnectLater(guint delayMs) {
        reconnectDelayMs_ = delayMs;
        reconnect_ = g_timeout_source_new(delayMs);
        g_source_set_callback(reconnect_, onReconnect, this, nullptr);
        g_source_attach(reconnect_, g_main_context_get_thread_default());
    }

    static gboolean onReconnect(gpointer self) {
        auto& follower = *static_cast<BusFollower*>(self);
        g_source_unref(follower.reconnect_);
        follower.reconnect_ = nullptr;
        if (!follower.connect())
            follower.reconnectLater(std::min(follower.reconnectDelayMs_ * 2, lastReconnectMs));
        return G_SOURCE_REMOVE;
    }

    guint subscribe(const char* sender, const char* interface, const char* member, const char* path,
                    const char* arg0, GDBusSignalFlags flags, GDBusSignalCallback callback) {
        ++subscribed_;
        return g_dbus_connection_signal_subscribe(
            connection_.get(), sender, interface, member, path, arg0, flags, callback, this,
            [](gpointer self) { ++static_cast<BusFollower*>(self)->released_; });
    }

    VariantHolder callBus(const char* method, GVariant* parameters, const char* replyType) {
        GError* raw = nullptr;
        VariantHolder reply(g_dbus_connection_call_sync(
            connection_.get(), busName, busPath, busName, method, parameters,
            G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NO_AUTO_START, busCallTimeoutMs,
            cancellable_, &raw));
        ErrorHolder error(raw);
        return reply;
    }

    std::vector<std::string> namesOnTheBus() {
        std::vector<std::string> names;
        const VariantHolder reply = callBus("ListNames", nullptr, "(as)");
        if (!reply)
            return names;
        const VariantHolder list(g_variant_get_child_value(reply.get(), 0));
        const gsize count = g_variant_n_children(list.get());
        for (gsize i = 0; i < count; ++i) {
            const VariantHolder item(g_variant_get_child_value(list.get(), i));
            names.emplace_back(g_variant_get_string(item.get(), nullptr));
        }
        // The bus lists names in no particular order; "the first" player has to mean the
        // same one every time.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string ownerOf(const std::string& name) {
        const VariantHolder reply =
            callBus("GetNameOwner", g_variant_new("(s)", name.c_str()), "(s)");
        if (!reply)
            return {};
        const gchar* owner = nullptr;
        g_variant_get(reply.get(), "(&s)", &owner);
        return owner;
    }

    Player* find(const std::string& name, const std::string& owner) {
        const auto found = std::find_if(players_.begin(), players_.end(), [&](const Player& p) {
            return p.name == name && p.owner == owner;
        });
        return found == players_.end() ? nullptr : &*found;
    }

    // Reads what the player's Player interface holds now, unless a read is on its way: then
    // the change is read once that one is back.
    void read(Player& player) {
        if (player.reading) {
            player.readAgain = true;
            return;
        }
        player.reading = true;
        player.readAgain = false;
        ++reading_;
        g_dbus_connection_call(connection_.get(), player.owner.c_str(), mprisPath,
                               propertiesInterface, "GetAll", g_variant_new("(s)", playerInterface),
                               G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                               readTimeoutMs_, cancellable_, onRead,
                               new Read{this, connectionNumber_, player.name, player.owner});
    }

    static void onRead(GObject* connection, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<Read> read(static_cast<Read*>(data));
        BusFollower& follower = *read->follower;
        --follower.reading_;
        GError* raw = nullptr;
        const VariantHolder reply(
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, &raw));
        const ErrorHolder error(raw);
        if (read->connection != follower.connectionNumber_ || !follower.connection_ ||
            (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)))
            return;
        Player* player = follower.find(read->name, read->owner);
        if (!player)
            return; // it went meanwhile
        player->reading = false;
        if (reply) {
            player->state = {};
            player->state.present = true;
            const VariantHolder properties(g_variant_get_child_value(reply.get(), 0));
            applyMprisPlayerProperties(properties.get(), player->state);
            player->heard = Heard::Known;
        } else if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
            player->state = {};
            player->heard = Heard::Silent;
        } else {
            // It answered, with an error: it is there, with nothing known of what it plays.
            player->state = {};
            player->state.present = true;
            player->heard = Heard::Known;
        }
        if (player->readAgain)
            follower.read(*player);
        follower.report();
    }

    void playerAppeared(const std::string& name, const std::string& owner) {
        if (owner.empty())
            return;
        auto found = std::find_if(players_.begin(), players_.end(),
                                  [&](const Player& p) { return p.name == name; });
        if (found != players_.end() && found->owner == owner)
            return;
        if (found == players_.end())
            found = players_.insert(players_.end(), Player{});
        else
            g_dbus_connection_signal_unsubscribe(connection_.get(), found->subscription);
        *found = Player{};
        found->name = name;
        found->owner = owner;
        // The owner's unique name as sender: the bus passes on no one else's signals.
        found->subscription =
            subscribe(owner.c_str(), propertiesInterface, "PropertiesChanged", mprisPath,
                      playerInterface, G_DBUS_SIGNAL_FLAGS_NONE, onPropertiesChanged);
        read(*found);
    }

    void playerVanished(const std::string& name) {
        std::erase_if(players_, [&](const Player& p) {
            if (p.name != name)
                return false;
            g_dbus_connection_signal_unsubscribe(connection_.get(), p.subscription);
            return true;
        });
    }

    // The player shown: the first that plays, else the first there is; a player is counted
    // once it has answered. The first report waits until each player found at the start has
    // answered or let its read time out.
    void report() {
        if (!reported_ && std::any_of(players_.begin(), players_.end(),
                                      [](const Player& p) { return p.heard == Heard::Unread; }))
            return;
        LocalPlayerState state;
        const Player* shown = nullptr;
        for (const Player& p : players_) {
            if (p.heard != Heard::Known)
                continue;
            if (p.state.playing) {
                shown = &p;
                break;
            }
            if (!shown)
                shown = &p;
        }
        if (shown)
            state = shown->state;
        if (reported_ && state == last_)
            return;
        reported_ = true;
        last_ = state;
        publish_(state);
    }

    static void onNameOwnerChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar*, GVariant* parameters, gpointer self) {
        auto& follower = *static_cast<BusFollower*>(self);
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sss)")))
            return;
        const gchar* name = nullptr;
        const gchar* oldOwner = nullptr;
        const gchar* newOwner = nullptr;
        g_variant_get(parameters, "(&s&s&s)", &name, &oldOwner, &newOwner);
        if (!follower.wanted_.matches(name))
            return;
        if (*newOwner)
            follower.playerAppeared(name, newOwner);
        else
            follower.playerVanished(name);
        follower.report();
    }

    static void onPropertiesChanged(GDBusConnection*, const gchar* sender, const gchar*,
                                    const gchar*, const gchar*, GVariant* parameters,
                                    gpointer self) {
        auto& follower = *static_cast<BusFollower*>(self);
        if (!sender || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)")))
            return;
        const VariantHolder changed(g_variant_get_child_value(parameters, 1));
        const VariantHolder invalidated(g_variant_get_child_value(parameters, 2));
        // A player that only names what changed is read again; so is one whose state is not
        // known, since a change says only part of it.
        const bool named = g_variant_n_children(invalidated.get()) > 0;
        for (Player& player : follower.players_) {
            if (player.owner != sender)
                continue;
            if (named || player.heard != Heard::Known)
                follower.read(player);
            else
                applyMprisPlayerProperties(changed.get(), player.state);
        }
        follower.report();
    }

    // The bus went away (the session is ending, or its bus restarts): no player can be heard
    // of any more, until a bus is there again at the same address.
    static void onClosed(GDBusConnection*, gboolean, GError*, gpointer self) {
        auto& follower = *static_cast<BusFollower*>(self);
        follower.disconnect();
        follower.report();
        follower.reconnectLater(firstReconnectMs);
    }

    Wanted wanted_;
    Publish publish_;
    GCancellable* cancellable_;
    const gint readTimeoutMs_;
    std::string address_;
    ObjectHolder<GDBusConnection> connection_;
    std::uint64_t connectionNumber_ = 0; // counts the connections made, to tell reads apart
    gulong closedHandler_ = 0;
    guint nameSubscription_ = 0;
    std::size_t subscribed_ = 0;
    std::size_t released_ = 0;
    std::size_t reading_ = 0; // reads on their way
    GSource* reconnect_ = nullptr;
    guint reconnectDelayMs_ = firstReconnectMs;
    std::vector<Player> players_; // in the order found
    bool reported_ = false;
    LocalPlayerState last_;
};

class MprisLocalPlayer final : public LocalPlayer {
public:
    MprisLocalPlayer(UiThread& ui, const std::u16string& player,
                     std::chrono::milliseconds readTimeout)
        : ui_(ui), wanted_(Wanted::from(player)),
          readTimeoutMs_(static_cast<gint>(readTimeout.count())) {}

    ~MprisLocalPlayer() override { stop(); }

    void start(Listener changed) override {
        if (delivery_)
            return;
        delivery_ = std::make_shared<Delivery>();
        delivery_->listener = std::move(changed);
        if (!wanted_.valid() || !sessionBusIsNamed()) {
            deliver(ui_, delivery_, LocalPlayerState{});
            return;
        }
        context_ = g_main_context_new();
        loop_ = g_main_loop_new(context_, FALSE);
        cancellable_ = g_cancellable_new();
        thread_ = std::thread([this, publish = publisher()] {
            g_main_context_push_thread_default(context_);
            {
                BusFollower follower(wanted_, publish, cancellable_, readTimeoutMs_);
                follower.begin();
                g_main_loop_run(loop_);
                follower.end(context_);
            }
            g_main_context_pop_thread_default(context_);
        });
    }

    void stop() override {
        if (!delivery_)
            return;
        {
            std::lock_guard lock(delivery_->mutex);
            delivery_->alive = false;
            delivery_->listener = nullptr;
        }
        if (thread_.joinable()) {
            g_cancellable_cancel(cancellable_);
            quitMainLoopSoon(loop_, context_);
            thread_.join();
            g_object_unref(cancellable_);
            g_main_loop_unref(loop_);
            g_main_context_unref(context_);
            cancellable_ = nullptr;
            loop_ = nullptr;
            context_ = nullptr;
        }
        delivery_.reset();
    }

    std::u16string description() const override {
        return wanted_.any ? u"MPRIS, any player" : u"MPRIS " + fromUtf8(wanted_.name);
    }

private:
    BusFollower::Publish publisher() {
        return [&ui = ui_, delivery = delivery_](const LocalPlayerState& state) {
            deliver(ui, delivery, state);
        };
    }

    UiThread& ui_;
    const Wanted wanted_;
    const gint readTimeoutMs_;
    std::shared_ptr<Delivery> delivery_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GCancellable* cancellable_ = nullptr;
    std::thread thread_;
};

} // namespace

std::unique_ptr<LocalPlayer> makeMprisLocalPlayer(UiThread& ui, const std::u16string& player,
                                                  std::chrono::milliseconds readTimeout) {
    return std::make_unique<MprisLocalPlayer>(ui, player, readTimeout);
}

std::unique_ptr<LocalPlayer> makePlatformLocalPlayer(UiThread& ui, const std::u16string& player) {
    return makeMprisLocalPlayer(ui, player, mprisReadTimeout);
}

} // namespace tb
