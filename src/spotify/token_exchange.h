// The token endpoint: a code for a token (ChangeAuthCodeToAccesToken), and a refresh.
#pragma once

#include "spotify/authorization_request.h"
#include "spotify/http_client.h"
#include "spotify/oauth2_authenticator.h"

namespace tb {

// One POST, blocking. Throws AppError: for an empty code before anything is sent; "REST
// request failed: %s" below HTTP; for a status of 500 or more. A status from 400 to 499 is
// no error and its answer's members apply like any other's. AccessToken is set when the
// answer carries one, and the caller's code is spent then.
void exchangeAuthorizationCode(HttpClient& http, const AuthorizationSettings& settings,
                               const std::u16string& authCode, OAuth2Authenticator& auth,
                               std::chrono::system_clock::time_point now);

enum class RefreshOutcome {
    Refreshed,
    Refused,    // the accounts service will not refresh this token again (invalid_grant)
    Unavailable // no answer, or a server error: a later attempt may work
};

// Keeps the refresh token when the answer brings no new one.
RefreshOutcome refreshAccessToken(HttpClient& http, const AuthorizationSettings& settings,
                                  OAuth2Authenticator& auth,
                                  std::chrono::system_clock::time_point now);

} // namespace tb
