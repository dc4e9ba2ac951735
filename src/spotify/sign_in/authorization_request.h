// The texts of the sign-in: the authorization URI, the token request's body, the answer
// pages, and the reading of the token answer.
#pragma once

#include "spotify/web_api/oauth2_authenticator.h"

#include <chrono>
#include <string>
#include <string_view>

namespace tb {

// Letters, digits, "-", "." and "_" stay; every other character becomes "%" and its
// character code in uppercase hexadecimal, two digits at least.
std::string percentEncode(std::u16string_view text);

struct AuthorizationSettings {
    std::u16string ClientID;
    std::u16string ClientSecret;
    std::u16string AuthorizationEndpoint;
    std::u16string AccessTokenEndpoint;
    std::u16string RedirectionEndpoint;
    std::u16string Scope;
    // Sent with the authorization request and checked on the redirect, so that only the
    // browser this program sent to sign in can hand it a code.
    std::u16string state;
    // PKCE: the verifier stays here; its S256 challenge goes out with the request.
    std::u16string codeVerifier;
    RequestTimeouts timeouts;
};

inline constexpr char16_t kScope[] =
    u"user-read-currently-playing user-read-playback-state user-read-private";

// A fresh random state and PKCE verifier, 43 characters each from the unreserved set.
std::u16string randomUrlSafeText();
// BASE64URL(SHA-256(verifier)), without padding.
std::u16string pkceChallenge(std::u16string_view verifier);

std::u16string AuthorizationRequestURI(const AuthorizationSettings& s);

// code, client_id, client_secret (only when one is configured), redirect_uri, grant_type,
// code_verifier (only when one is set).
std::string tokenRequestBody(const AuthorizationSettings& s, std::u16string_view authCode);
std::string refreshRequestBody(const AuthorizationSettings& s, std::u16string_view refreshToken);

// Applies the four members of a token answer to the token, each only when present.
// Returns false when the body is not a JSON object.
bool readTokenAnswer(std::string_view body, OAuth2Authenticator::Token& token,
                     std::chrono::system_clock::time_point now);

// The "error" member of an error answer, e.g. "invalid_grant"; empty when none.
std::string tokenErrorCode(std::string_view body);

std::u16string closingPage();
std::u16string confirmationPage(const std::u16string& authTitle, const std::u16string& authText);

} // namespace tb
