// OAuth2Authenticator1: the sign-in's settings and the access token it yields, and how the
// token goes onto Web API requests. The token is read by request threads while a later
// exchange may rewrite it, so every access goes through one lock.
#pragma once

#include "spotify/transport/http_client.h"

#include <chrono>
#include <mutex>
#include <string>

namespace tb {

enum class TokenType { ttNONE, ttBEARER };

class OAuth2Authenticator {
public:
    struct Token {
        std::string accessToken;
        std::string refreshToken;
        TokenType tokenType = TokenType::ttNONE;
        // Zero when the answer's lifetime was missing, negative or not a whole number.
        std::chrono::system_clock::time_point accessTokenExpiry{};
    };

    // Empties every text, expiry 0, token type none.
    void ResetToDefaults();

    Token token() const;
    void setToken(Token token);

    // Bearer header for ttBEARER; otherwise the query parameter "access_token", unencoded, after
    // "?" or "&".
    void authenticate(HttpRequest& request) const;

private:
    mutable std::mutex mutex_;
    Token token_;
};

} // namespace tb
