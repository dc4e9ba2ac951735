/*
 * Gathers the client identifier and secret, from the environment first and then from a settings
 * file, and chooses the redirect port. An identifier in the environment ends the search, so the
 * file is not opened at all. A secret found in the file is handed out only after the file's
 * permissions pass a check.
 */
#include "spotify/client_registration.h"

#include "common/config_folder.h"
#include "common/trim.h"
#include "common/utf.h"

#include <cstdlib>
#include <fstream>

namespace tb {

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

} // namespace

std::string clientRegistrationPath() {
    return programConfigFile("client.ini");
}

int redirectPort() {
    const std::string port = env("TUNEBEACON_REDIRECT_PORT");
    char* end = nullptr;
    const long value = std::strtol(port.c_str(), &end, 10);
    // The whole text must be a number from 1 to 65535: "8080" is taken, while "8080x", "0" and
    // "70000" fall back to 9090.
    if (!port.empty() && end && *end == '\0' && value > 0 && value < 65536)
        return static_cast<int>(value);
    return 9090;
}

ClientRegistration loadClientRegistration() {
    ClientRegistration r;
    r.clientId = fromUtf8(trimBlanksAndLineEnds(env("TUNEBEACON_CLIENT_ID")));
    r.clientSecret = fromUtf8(trimBlanksAndLineEnds(env("TUNEBEACON_CLIENT_SECRET")));
    if (!r.clientId.empty())
        return r;

    const std::string path = clientRegistrationPath();
    std::ifstream in(path);
    std::string line, secret;
    while (in && std::getline(in, line)) {
        // Splits at the first equals sign, so a value may contain more of them. For a repeated
        // key, the first non-empty value counts.
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string_view text = line;
        const std::string_view key = trimBlanksAndLineEnds(text.substr(0, eq));
        const std::string value(trimBlanksAndLineEnds(text.substr(eq + 1)));
        if (key == "client_id" && r.clientId.empty())
            r.clientId = fromUtf8(value);
        else if (key == "client_secret" && secret.empty())
            secret = value;
    }
    if (secret.empty())
        return r;
    // On refusal the identifier read from the file is still returned, together with the problem
    // text.
    if (!onlyOwnerCanRead(path)) {
        r.problem = fromUtf8("The client secret in " + path +
                             " can be read by other users, so it was not used. Make the file "
                             "private, for example with: chmod 600 " +
                             path);
        return r;
    }
    r.clientSecret = fromUtf8(secret);
    return r;
}

} // namespace tb
