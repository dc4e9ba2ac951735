// The player on this computer through MPRIS: the Spotify program (or any media player) owns
// org.mpris.MediaPlayer2.<player> on the session bus and announces each change of its
// Player interface with PropertiesChanged; the bus announces players coming and going with
// NameOwnerChanged. Nothing is polled.
//
// GDBus runs on a thread of its own with its own main context, so the follower works under any
// front end's loop (the scripted one has no GLib loop at all); each state found is handed to
// the user-interface thread.
#include "spotify/local_player.h"

#include "common/ui_thread.h"
#include "common/utf.h"
#include "spotify/mpris_properties_posix.h"
#include "spotify/session_bus_posix.h"

#include <gio/gio.h>

#include <algorithm>
#include <memory>
#include <mutex>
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
// A player that hangs holds up only this thread, and only this long per call.
constexpr gint callTimeoutMs = 5000;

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
// for that call to end.
struct Delivery {
    std::recursive_mutex mutex;
    bool alive = true;
    LocalPlayer::Listener listener;
};

void deliver(UiThread& ui, const std::shared_ptr<Delivery>& delivery, LocalPlayerState state) {
    ui.post([delivery, state = std::move(state)] {
        std::lock_guard lock(delivery->mutex);
        if (!delivery->alive)
            return;
        // A copy: a stop() from inside the listener clears the member while this one runs.
        const LocalPlayer::Listener listener = delivery->listener;
        if (listener)
            listener(state);
    });
}

// Everything that talks to the bus. It lives on the bus thread only, from begin() to end().
class BusFollower {
public:
    using Publish = std::function<void(const LocalPlayerState&)>;

    BusFollower(Wanted wanted, Publish publish, GCancellable* cancellable)
        : wanted_(std::move(wanted)), publish_(std::move(publish)), cancellable_(cancellable) {}

    // Connects, subscribes to the changes, reads the players there are and reports the state.
    // A bus that cannot be reached is reported as no player, once.
    void begin() {
        GError* raw = nullptr;
        std::unique_ptr<gchar, decltype(&g_free)> address(
            g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, cancellable_, &raw), g_free);
        if (address) {
            // A connection of our own: the process's shared one would end the program when the
            // bus goes away, and closing it here would pull it from under libsecret.
            connection_.reset(g_dbus_connection_new_for_address_sync(
                address.get(),
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, cancellable_, &raw));
        }
        ErrorHolder error(raw);
        if (!connection_) {
            report();
            return;
        }
        closedHandler_ = g_signal_connect(connection_.get(), "closed", G_CALLBACK(onClosed), this);
        subscribe(busName, busName, "NameOwnerChanged", busPath,
                  wanted_.any ? mprisNamespace : wanted_.name.c_str(),
                  wanted_.any ? G_DBUS_SIGNAL_FLAGS_MATCH_ARG0_NAMESPACE : G_DBUS_SIGNAL_FLAGS_NONE,
                  onNameOwnerChanged);
        subscribe(nullptr, propertiesInterface, "PropertiesChanged", mprisPath, playerInterface,
                  G_DBUS_SIGNAL_FLAGS_NONE, onPropertiesChanged);
        // Listed after subscribing, so a player that comes meanwhile is not missed; one that
        // is both listed and announced is read once more, which changes nothing.
        for (const std::string& name : namesOnTheBus())
            if (wanted_.matches(name))
                playerAppeared(name, ownerOf(name));
        report();
    }

    // Unsubscribes and closes the connection; runs the context until GDBus has let go of
    // every subscription, so none of its callbacks is left queued for this object.
    void end(GMainContext* context) {
        if (!connection_)
            return;
        g_signal_handler_disconnect(connection_.get(), closedHandler_);
        for (const guint id : subscriptions_)
            g_dbus_connection_signal_unsubscribe(connection_.get(), id);
        while (released_ < subscriptions_.size())
            g_main_context_iteration(context, TRUE);
        g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
        connection_.reset();
    }

private:
    struct Player {
        std::string name;
        std::string owner; // the unique name, which PropertiesChanged comes from
        LocalPlayerState state;
    };

    void subscribe(const char* sender, const char* interface, const char* member, const char* path,
                   const char* arg0, GDBusSignalFlags flags, GDBusSignalCallback callback) {
        subscriptions_.push_back(g_dbus_connection_signal_subscribe(
            connection_.get(), sender, interface, member, path, arg0, flags, callback, this,
            [](gpointer self) { ++static_cast<BusFollower*>(self)->released_; }));
    }

    VariantHolder call(const char* destination, const char* path, const char* interface,
                       const char* method, GVariant* parameters, const char* replyType) {
        GError* raw = nullptr;
        VariantHolder reply(g_dbus_connection_call_sync(
            connection_.get(), destination, path, interface, method, parameters,
            G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NO_AUTO_START, callTimeoutMs, cancellable_,
            &raw));
        ErrorHolder error(raw);
        return reply;
    }

    std::vector<std::string> namesOnTheBus() {
        std::vector<std::string> names;
        const VariantHolder reply = call(busName, busPath, busName, "ListNames", nullptr, "(as)");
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
        const VariantHolder reply = call(busName, busPath, busName, "GetNameOwner",
                                         g_variant_new("(s)", name.c_str()), "(s)");
        if (!reply)
            return {};
        const gchar* owner = nullptr;
        g_variant_get(reply.get(), "(&s)", &owner);
        return owner;
    }

    // What the player's Player interface holds now; a player that does not answer is there
    // all the same, with nothing known of what it plays.
    LocalPlayerState read(const std::string& owner) {
        LocalPlayerState state;
        state.present = true;
        const VariantHolder reply = call(owner.c_str(), mprisPath, propertiesInterface, "GetAll",
                                         g_variant_new("(s)", playerInterface), "(a{sv})");
        if (reply) {
            const VariantHolder properties(g_variant_get_child_value(reply.get(), 0));
            applyMprisPlayerProperties(properties.get(), state);
        }
        return state;
    }

    void playerAppeared(const std::string& name, const std::string& owner) {
        if (owner.empty())
            return;
        auto found = std::find_if(players_.begin(), players_.end(),
                                  [&](const Player& p) { return p.name == name; });
        if (found != players_.end() && found->owner == owner)
            return;
        LocalPlayerState state = read(owner);
        // The sync call above did not run this context, so the list is as it was.
        if (found == players_.end())
            players_.push_back({name, owner, std::move(state)});
        else
            *found = {name, owner, std::move(state)};
    }

    void playerVanished(const std::string& name) {
        std::erase_if(players_, [&](const Player& p) { return p.name == name; });
    }

    // The player shown: the first that plays, else the first there is.
    void report() {
        LocalPlayerState state;
        const auto playing = std::find_if(players_.begin(), players_.end(),
                                          [](const Player& p) { return p.state.playing; });
        if (playing != players_.end())
            state = playing->state;
        else if (!players_.empty())
            state = players_.front().state;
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
        // A player that only names what changed is read again.
        const bool readAgain = g_variant_n_children(invalidated.get()) > 0;
        for (Player& player : follower.players_) {
            if (player.owner != sender)
                continue;
            if (readAgain)
                player.state = follower.read(player.owner);
            else
                applyMprisPlayerProperties(changed.get(), player.state);
        }
        follower.report();
    }

    // The bus went away (the session is ending): no player can be heard of any more.
    static void onClosed(GDBusConnection*, gboolean, GError*, gpointer self) {
        auto& follower = *static_cast<BusFollower*>(self);
        follower.players_.clear();
        follower.report();
    }

    Wanted wanted_;
    Publish publish_;
    GCancellable* cancellable_;
    ObjectHolder<GDBusConnection> connection_;
    gulong closedHandler_ = 0;
    std::vector<guint> subscriptions_;
    std::size_t released_ = 0;
    std::vector<Player> players_; // in the order found
    bool reported_ = false;
    LocalPlayerState last_;
};

class MprisLocalPlayer final : public LocalPlayer {
public:
    MprisLocalPlayer(UiThread& ui, const std::u16string& player)
        : ui_(ui), wanted_(Wanted::from(player)) {}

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
                BusFollower follower(wanted_, publish, cancellable_);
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
            // A source rather than g_main_loop_quit(): the loop may not be running yet, and
            // a quit before it runs would be lost.
            GSource* quit = g_idle_source_new();
            g_source_set_callback(
                quit,
                [](gpointer loop) {
                    g_main_loop_quit(static_cast<GMainLoop*>(loop));
                    return G_SOURCE_REMOVE;
                },
                loop_, nullptr);
            g_source_attach(quit, context_);
            g_source_unref(quit);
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
    std::shared_ptr<Delivery> delivery_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GCancellable* cancellable_ = nullptr;
    std::thread thread_;
};

} // namespace

std::unique_ptr<LocalPlayer> makePlatformLocalPlayer(UiThread& ui, const std::u16string& player) {
    return std::make_unique<MprisLocalPlayer>(ui, player);
}

} // namespace tb
