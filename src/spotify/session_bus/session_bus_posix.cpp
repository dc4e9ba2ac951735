/*
 * Answers from the environment and the file system alone, without connecting to a bus.
 */
#include "spotify/session_bus/session_bus_posix.h"

#include <gio/gio.h>

#include <cstdlib>
#include <memory>
#include <string_view>

namespace tb {

bool sessionBusIsNamed() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // A set address decides by itself: with "autolaunch:" anywhere in it the answer is no, even if
    // the socket below exists.
    if (address && *address)
        return std::string_view(address).find("autolaunch:") == std::string_view::npos;
    std::unique_ptr<gchar, decltype(&g_free)> socket(
        g_build_filename(g_get_user_runtime_dir(), "bus", nullptr), g_free);
    return g_file_test(socket.get(), G_FILE_TEST_EXISTS);
}

} // namespace tb
