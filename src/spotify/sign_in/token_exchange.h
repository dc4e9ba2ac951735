// The token endpoint: a code for a token (ChangeAuthCodeToAccesToken), and a refresh.
#pragma once

#include "spotify/sign_in/authorization_request.h"
#include "spotify/transport/http_client.h"
#include "spotify/web_api/oauth2_authenticator.h"

namespace tb {

// One POST, blocking. Throws AppError: for an empty code before anything is sent; "REST
// request failed: %s" below HTTP; for a status of 500 or more. Returns false when the
// accounts service refused the code (a status from 400 to 499, or an answer without an
// access token): the authenticator keeps the token it had. Otherwise the answer's token
// replaces it whole, and the caller's code is spent.
bool exchangeAuthorizationCode(HttpClient& http, const AuthorizationSettings& settings,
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
