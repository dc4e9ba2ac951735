/*
 * Keeps one token behind one mutex: it is replaced whole, handed out as a copy and read under the
 * lock while a request gets its credential, so no request mixes an old token with a new one.
 */
#include "spotify/web_api/oauth2_authenticator.h"

namespace tb {

void OAuth2Authenticator::ResetToDefaults() {
    std::lock_guard lock(mutex_);
    token_ = Token{};
}

OAuth2Authenticator::Token OAuth2Authenticator::token() const {
    std::lock_guard lock(mutex_);
    return token_;
}

void OAuth2Authenticator::setToken(Token token) {
    std::lock_guard lock(mutex_);
    token_ = std::move(token);
}

void OAuth2Authenticator::authenticate(HttpRequest& request) const {
    std::lock_guard lock(mutex_);
    if (token_.tokenType == TokenType::ttBEARER) {
        request.headers.emplace_back("Authorization", "Bearer " + token_.accessToken);
        return;
    }
    // A URL that already holds ?a=1 gains &access_token=..., one without a query gains
    // ?access_token=...
    request.url += request.url.find('?') == std::string::npos ? '?' : '&';
    request.url += "access_token=" + token_.accessToken;
}

} // namespace tb
