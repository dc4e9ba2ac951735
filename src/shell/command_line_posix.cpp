/*
 * Builds the Linux part of the --help text as one UTF-8 string. Most of it is fixed wording; the
 * settings, client and autostart paths and the language folder are worked out at the time of the
 * call, so the user reads the places that apply to this login and this copy of the program.
 */
#include "shell/command_line.h"

#include "common/utf.h"
#include "localization/file_paths.h"
#include "settings/registry_posix.h"
#include "spotify/sign_in/client_registration.h"

#include <unistd.h>

namespace tb {

std::string platformHelpText() {
    // Taken from the environment of this very run, so a changed XDG_CONFIG_HOME or HOME shows in
    // the paths printed below.
    const FileStorePaths paths = fileStorePathsFromEnvironment();
    // The folder the window reads, beside the program's real file (a launcher may be a link).
    std::string languages = "lang/ beside the program: ";
    char exe[4096];
    // readlink writes no terminating zero and returns the length, so the view is built from exe
    // and n. A result of -1 or 0 keeps the general wording set above.
    if (const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1); n > 0)
        languages = toUtf8(languageFolder(fromUtf8(std::string_view(exe, n))));
    // Adjacent literals join into one before the first +, which works only because a string
    // object, not another literal, stands on its other side.
    return "Environment:\n"
           "  TUNEBEACON_CLIENT_ID         the Client ID of your Spotify app\n"
           "  TUNEBEACON_CLIENT_SECRET     its client secret (optional)\n"
           "  TUNEBEACON_REDIRECT_PORT     the sign-in listener's port instead of 9090\n"
           "  TUNEBEACON_API_URL           replaces https://api.spotify.com\n"
           "  TUNEBEACON_ACCOUNTS_URL      replaces https://accounts.spotify.com\n"
           "  TUNEBEACON_CA_FILE           trust only the CA certificates of this PEM file\n"
           "  TUNEBEACON_MESSENGER_RECORD  a file that stands in for a messenger window\n"
           "  TUNEBEACON_WEB_TRACE=1       the embedded browser reports on standard error\n"
           "  XDG_CONFIG_HOME, HOME        where the settings live ($HOME/.config when unset)\n"
           "  BROWSER                      the browser for the sign-in page (else xdg-open)\n"
           "  DBUS_SESSION_BUS_ADDRESS     the bus of the keyring that keeps the sign-in\n"
           "  DBUS_SYSTEM_BUS_ADDRESS      the bus that says when the computer wakes from sleep\n"
           "  XDG_RUNTIME_DIR              where the running copy can be found (one per login)\n"
           "  TUNEBEACON_SECRET_STORE=none keep the sign-in nowhere (sign in at every start)\n"
           "  DISPLAY, WAYLAND_DISPLAY     with neither set, the program runs without a window\n"
           "  QT_QPA_PLATFORM              the Qt platform; \"offscreen\" runs without a window\n"
           "\n"
           "Files:\n"
           "  " +
           paths.settingsFile + "\n  " + clientRegistrationPath() + "\n  " + paths.autostartFile +
           " (the \"Run when Windows start\" check box)\n"
           "  " +
           languages + "*.ini: the interface languages\n";
}

} // namespace tb
