#include "spotify/client_registration.h"

#include "shell/utf.h"

#include <cstdlib>
#include <fstream>

namespace tb {

namespace {
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}
std::string trim(std::string s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    const auto e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}
} // namespace

// %APPDATA% is private to the user on Windows, so the file needs no further check there.
std::string clientRegistrationPath() { return env("APPDATA") + "\\Tunebeacon\\client.ini"; }

int redirectPort() {
    const long value = std::strtol(env("TUNEBEACON_REDIRECT_PORT").c_str(), nullptr, 10);
    return value > 0 && value < 65536 ? static_cast<int>(value) : 9090;
}

ClientRegistration loadClientRegistration() {
    ClientRegistration r;
    r.clientId = fromUtf8(trim(env("TUNEBEACON_CLIENT_ID")));
    r.clientSecret = fromUtf8(trim(env("TUNEBEACON_CLIENT_SECRET")));
    if (!r.clientId.empty())
        return r;
    std::ifstream in(clientRegistrationPath());
    std::string line;
    while (in && std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
        if (key == "client_id" && r.clientId.empty())
            r.clientId = fromUtf8(value);
        else if (key == "client_secret" && r.clientSecret.empty())
            r.clientSecret = fromUtf8(value);
    }
    return r;
}

} // namespace tb
