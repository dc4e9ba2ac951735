// The Secret Service (GNOME Keyring, KWallet, KeePassXC) through libsecret: one item per
// Client ID in the default collection, found by a schema of the program's own.
#include "spotify/session_bus/session_bus_posix.h"
#include "spotify/sign_in/secret_store.h"

#include <libsecret/secret.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace tb {

namespace {

constexpr const char* itemLabel = "Tunebeacon Spotify sign-in";
constexpr const char* clientIdAttribute = "client_id";

const SecretSchema* signInSchema() {
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "org.tunebeacon.SpotifySignIn";
        // The schema's name is stored with the item and matched on lookup, so another
        // program's item with a "client_id" attribute is never taken for ours.
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {clientIdAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorHolder = std::unique_ptr<GError, ErrorFree>;

struct ValueUnref {
    // Secret values live in libsecret's locked memory, which is wiped as it is freed.
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using ValueHolder = std::unique_ptr<SecretValue, ValueUnref>;

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

// libsecret keeps one connection to the bus and one proxy of the service for the whole
// process, and its calls are not all safe to run side by side on them.
std::mutex& storeMutex() {
    static std::mutex mutex;
    return mutex;
}

[[noreturn]] void unavailable(std::string_view what, const GError* error) {
    std::string message = "the Secret Service " + std::string(what);
    if (error && error->message)
        message += ": " + std::string(error->message);
    throw SecretStoreUnavailable(message);
}

// Connects the process's session bus before libsecret does, so that a bus that cannot be
// reached says so plainly, and keeps that connection for the rest of the run with its
// exit-on-close turned off: GDBus's shared connection, which libsecret then uses too, would
// otherwise end the program with SIGTERM when the bus goes away. Called under the mutex.
void reachSessionBus() {
    static GDBusConnection* held = nullptr;
    if (held && !g_dbus_connection_is_closed(held))
        return;
    if (held) {
        g_object_unref(held);
        held = nullptr;
    }
    if (!sessionBusIsNamed())
        throw SecretStoreUnavailable(
            "the Secret Service cannot be reached: there is no D-Bus session bus "
            "(DBUS_SESSION_BUS_ADDRESS is not set and the runtime folder has no bus)");
    GError* raw = nullptr;
    std::unique_ptr<GDBusConnection, ObjectUnref> bus(
        g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    ErrorHolder error(raw);
    if (!bus)
        unavailable("cannot be reached: no connection to the D-Bus session bus", error.get());
    g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
    if (g_dbus_connection_is_closed(bus.get()))
        throw SecretStoreUnavailable(
            "the Secret Service cannot be reached: the D-Bus session bus has gone away");
    held = bus.release();
}

class SecretServiceStore : public SecretStore {
public:
    std::optional<std::string> loadRefreshToken(const std::string& clientId) override {
        std::lock_guard lock(storeMutex());
        reachSessionBus();
        GError* raw = nullptr;
        ValueHolder value(secret_password_lookup_binary_sync(
            signInSchema(), nullptr, &raw, clientIdAttribute, clientId.c_str(), nullptr));
        ErrorHolder error(raw);
        if (error)
            unavailable("did not give the stored sign-in", error.get());
        if (!value)
            return std::nullopt;
        gsize length = 0;
        const gchar* bytes = secret_value_get(value.get(), &length);
        return std::string(bytes, length);
    }

    void saveRefreshToken(const std::string& clientId, const std::string& token) override {
        std::lock_guard lock(storeMutex());
        reachSessionBus();
        ValueHolder value(
            secret_value_new(token.data(), static_cast<gssize>(token.size()), "text/plain"));
        GError* raw = nullptr;
        const gboolean stored = secret_password_store_binary_sync(
            signInSchema(), SECRET_COLLECTION_DEFAULT, itemLabel, value.get(), nullptr, &raw,
            clientIdAttribute, clientId.c_str(), nullptr);
        ErrorHolder error(raw);
        if (!stored)
            unavailable(error ? "did not store the sign-in"
                              : "did not store the sign-in (the keyring stayed locked)",
                        error.get());
    }

    void eraseRefreshToken(const std::string& clientId) override {
        std::lock_guard lock(storeMutex());
        reachSessionBus();
        GError* raw = nullptr;
        // False without an error: there was nothing to remove.
        secret_password_clear_sync(signInSchema(), nullptr, &raw, clientIdAttribute,
                                   clientId.c_str(), nullptr);
        ErrorHolder error(raw);
        if (error)
            unavailable("did not remove the stored sign-in", error.get());
    }
};

} // namespace

std::unique_ptr<SecretStore> makePlatformSecretStore() {
    return std::make_unique<SecretServiceStore>();
}

} // namespace tb
