/*
 * Trades an authorization code or a refresh token for an access token with one blocking POST, and
 * hands the result to the authenticator. Both paths build the request and read the answer through
 * the same helpers, and call setToken only once a complete answer has been parsed, so a failure
 * leaves the earlier token in place. They report trouble differently: the code exchange throws
 * when the service cannot be reached or fails, while the refresh returns an outcome.
 */
#include "spotify/sign_in/token_exchange.h"

#include "common/app_error.h"
#include "common/utf.h"

namespace tb {

namespace {

HttpRequest tokenRequest(const AuthorizationSettings& settings, std::string body) {
    HttpRequest request;
    request.method = "POST";
    request.url = toUtf8(settings.AccessTokenEndpoint);
    request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    request.headers.emplace_back("Accept", "application/json");
    request.body = std::move(body);
    request.connectTimeout = settings.timeouts.connect;
    request.readTimeout = settings.timeouts.read;
    request.totalTimeout = settings.timeouts.total;
    request.maxBodyBytes = kServiceBodyLimit;
    request.answerOverLimit = true; // read as a body that is not JSON
    return request;
}

// A body over the limit reads as one that is not JSON, whichever client brought it.
std::string_view readableBody(const HttpResponse& answer) {
    if (answer.bodyOverLimit || answer.body.size() > kServiceBodyLimit)
        return {};
    // The view points into `answer`, so the response must outlive it.
    return answer.body;
}

} // namespace

bool exchangeAuthorizationCode(HttpClient& http, const AuthorizationSettings& settings,
                               const std::u16string& authCode, OAuth2Authenticator& auth,
                               std::chrono::system_clock::time_point now) {
    if (authCode.empty())
        throw AppError(
            u"An authorization code is needed before it can be changed into an access token.");
    HttpResponse answer;
    try {
        answer = http.send(tokenRequest(settings, tokenRequestBody(settings, authCode)));
    } catch (const TransportError& e) {
        throw AppError(u"REST request failed: " + fromUtf8(e.what()));
    }
    if (answer.status >= 500)
        throw AppError(u"The token endpoint answered with status " +
                       fromAscii(std::to_string(answer.status)));
    if (answer.status >= 400)
        return false;
    // A new sign-in: nothing of an earlier session's token carries over.
    OAuth2Authenticator::Token token;
    // A status below 400 is not enough: a body that cannot be read as a token, or names no access
    // token, counts as refused too.
    if (!readTokenAnswer(readableBody(answer), token, now) || token.accessToken.empty())
        return false;
    auth.setToken(token);
    return true;
}

RefreshOutcome refreshAccessToken(HttpClient& http, const AuthorizationSettings& settings,
                                  OAuth2Authenticator& auth,
                                  std::chrono::system_clock::time_point now) {
    // A copy, which serves both as the source of the refresh token and as the base of the new
    // token below.
    const auto before = auth.token();
    if (before.refreshToken.empty())
        return RefreshOutcome::Refused;
    HttpResponse answer;
    try {
        answer = http.send(
            tokenRequest(settings, refreshRequestBody(settings, fromUtf8(before.refreshToken))));
    } catch (const TransportError&) {
        return RefreshOutcome::Unavailable;
    }
    if (answer.status >= 500)
        return RefreshOutcome::Unavailable;
    // Refused needs the invalid_grant code or a status of 400 or 401. Others, such as 429 without
    // that code, stay Unavailable, so a passing limit does not end the session.
    if (answer.status != 200)
        return tokenErrorCode(readableBody(answer)) == "invalid_grant" || answer.status == 400 ||
                       answer.status == 401
                   ? RefreshOutcome::Refused
                   : RefreshOutcome::Unavailable;
    auto token = before;
    // Cleared so that an answer without an access token is noticed, instead of the old one passing
    // for new.
    token.accessToken.clear();
    if (!readTokenAnswer(readableBody(answer), token, now) || token.accessToken.empty())
        return RefreshOutcome::Unavailable;
    auth.setToken(token);
    return RefreshOutcome::Refreshed;
}

} // namespace tb
