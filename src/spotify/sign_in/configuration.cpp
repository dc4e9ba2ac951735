/*
 * Builds the configuration from the defaults, the environment and the stored registration. Trouble
 * with the registration or the CA file travels along as text beside the values.
 */
#include "spotify/sign_in/configuration.h"

#include "spotify/sign_in/client_registration.h"

#include <cstdlib>

namespace tb {

namespace {
// An unset or empty variable leaves the default in place. Trailing slashes are dropped, so
// "host//" becomes "host".
void override(std::string& value, const char* variable) {
    const char* set = std::getenv(variable);
    if (!set || !*set)
        return;
    value = set;
    while (!value.empty() && value.back() == '/')
        value.pop_back();
}
} // namespace

SpotifyConfiguration spotifyConfigurationFromEnvironment() {
    SpotifyConfiguration c;
    override(c.webApiBase, "TUNEBEACON_API_URL");
    override(c.accountsBase, "TUNEBEACON_ACCOUNTS_URL");
    const ClientRegistration registration = loadClientRegistration();
    c.clientId = registration.clientId;
    c.clientSecret = registration.clientSecret;
    c.registrationProblem = registration.problem;
    c.redirectPort = redirectPort();
    c.caFileProblem = caFileProblem(httpClientOptionsFromEnvironment());
    return c;
}

} // namespace tb
