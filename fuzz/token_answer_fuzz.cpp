// The accounts service's token answer, any status and any body, as the code exchange and the
// refresh read it.
// Input: the answer header of fuzz_input.h; the body's first byte, when odd, picks the refresh.
#include "fuzz_input.h"

#include "shell/scripted/fake_http_client.h"
#include "spotify/sign_in/token_exchange.h"

#include <chrono>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tb;
    const auto in = fuzz::readHttpAnswerInput(data, size);
    if (in.rest.empty())
        return 0;
    const bool refresh = in.rest[0] & 1;
    FakeHttpClient http;
    http.answer(in.status, std::string(in.rest.substr(1)), in.contentType);
    AuthorizationSettings settings;
    settings.ClientID = u"client";
    settings.AccessTokenEndpoint = u"https://accounts.spotify.invalid/api/token";
    settings.RedirectionEndpoint = u"http://127.0.0.1:9090";
    OAuth2Authenticator auth;
    OAuth2Authenticator::Token before;
    before.accessToken = "old-access";
    before.refreshToken = "old-refresh";
    auth.setToken(before);
    const auto now = std::chrono::system_clock::time_point(std::chrono::hours(24 * 365 * 55));
    if (refresh) {
        const auto outcome = refreshAccessToken(http, settings, auth, now);
        // Only a refresh that worked changes the token, and then it has an access token.
        const auto after = auth.token();
        if (outcome == RefreshOutcome::Refreshed ? after.accessToken.empty()
                                                 : after.accessToken != before.accessToken ||
                                                       after.refreshToken != before.refreshToken)
            __builtin_trap();
    } else {
        try {
            exchangeAuthorizationCode(http, settings, u"code", auth, now);
        } catch (const std::exception&) {
        }
    }
    // The token goes out on the next Web API request as it was read.
    HttpRequest next;
    next.url = "https://api.spotify.invalid/v1/me";
    auth.authenticate(next);
    return 0;
}
