/*
 * Builds the Windows part of the --help text: fixed wording around the one value looked up at run
 * time, the path of the client file.
 */
#include "shell/command_line.h"

#include "spotify/sign_in/client_registration.h"

namespace tb {

// Defines the same function as the POSIX source, so a build links just one of the two.
std::string platformHelpText() {
    // Backslashes are doubled for the compiler; the user sees single ones, as in lang\*.ini.
    return "Environment:\n"
           "  TUNEBEACON_CLIENT_ID         the Client ID of your Spotify app\n"
           "  TUNEBEACON_CLIENT_SECRET     its client secret (optional)\n"
           "  TUNEBEACON_REDIRECT_PORT     the sign-in listener's port instead of 9090\n"
           "  TUNEBEACON_API_URL           replaces https://api.spotify.com\n"
           "  TUNEBEACON_ACCOUNTS_URL      replaces https://accounts.spotify.com\n"
           "  TUNEBEACON_CA_FILE           trust only the CA certificates of this PEM file\n"
           "  TUNEBEACON_SECRET_STORE=none keep the sign-in out of the Credential Manager\n"
           "  APPDATA                      the folder of client.ini\n"
           "\n"
           "Settings: the registry key HKEY_CURRENT_USER\\Software\\Tunebeacon\n"
           "Files:\n"
           "  " +
           clientRegistrationPath() +
           "\n"
           "  lang\\*.ini beside the program: the interface languages\n";
}

} // namespace tb
