/*
 * Holds the current token under one mutex and stamps it onto outgoing requests, so a token
 * replaced on one thread is seen whole by a request prepared on another.
 */
#include "spotify/oauth2_authenticator.h"

namespace tb {

void OAuth2Authenticator::ResetToDefaults() {
    std::lock_guard lock(mutex_);
    token_ = Token{};
    accessTokenParamName_ = "access_token";
}

OAuth2Authenticator::Token OAuth2Authenticator::token() const {
    std::lock_guard lock(mutex_);
    return token_;
}

void OAuth2Authenticator::setToken(Token token) {
    std::lock_guard lock(mutex_);
    token_ = std::move(token);
}

void OAuth2Authenticator::setAccessTokenParamName(std::string name) {
    std::lock_guard lock(mutex_);
    accessTokenParamName_ = std::move(name);
}

void OAuth2Authenticator::authenticate(HttpRequest& request) const {
    std::lock_guard lock(mutex_);
    if (token_.tokenType == TokenType::ttBEARER) {
        request.headers.emplace_back("Authorization", "Bearer " + token_.accessToken);
        return;
    }
    // Either branch yields a temporary string, the member's value being copied; binding it to a
    // const reference keeps it alive until the function ends.
    const std::string& name =
        accessTokenParamName_.empty() ? std::string("access_token") : accessTokenParamName_;
    request.url += request.url.find('?') == std::string::npos ? '?' : '&';
    request.url += name + "=" + token_.accessToken;
}

} // namespace tb
