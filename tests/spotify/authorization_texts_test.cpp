/*
 * Checks the texts of an OAuth sign-in against exact strings: the authorization URI, the token
 * request's body, the answer pages and the token placed on API requests. The URI and body tests
 * start from configured() and change their own copy, while the token tests parse JSON answers or
 * set a Token directly. Order and encoding are part of what is compared, so a reordered parameter
 * fails here.
 */
#include "spotify/sign_in/authorization_request.h"

#include <gtest/gtest.h>

namespace tb {
namespace {

// Leaves state and codeVerifier unset, so a URI built from it ends at the scope; tests that need
// them set them afterwards.
AuthorizationSettings configured() {
    AuthorizationSettings s;
    s.ClientID = u"0123456789abcdef0123456789abcdef";
    s.ClientSecret = u"fedcba9876543210fedcba9876543210";
    s.AuthorizationEndpoint = u"https://accounts.spotify.com/authorize";
    s.AccessTokenEndpoint = u"https://accounts.spotify.com/api/token";
    s.RedirectionEndpoint = u"http://127.0.0.1:9090";
    s.Scope = kScope;
    return s;
}

TEST(PercentEncoding, KeepsOnlyLettersDigitsAndThreeMarks) {
    EXPECT_EQ(percentEncode(u"aZ09-._"), "aZ09-._");
    EXPECT_EQ(percentEncode(u"a b:/~*+\n"), "a%20b%3A%2F%7E%2A%2B%0A");
    // Beyond ASCII the hex is the UTF-16 unit's own value, not its UTF-8 bytes: U+00E9 gives %E9
    // rather than %C3%A9, and U+2603 gives four digits after one percent sign.
    EXPECT_EQ(percentEncode(u"\u00e9\u2603"), "%E9%2603");
}

TEST(AuthorizationUri, HasTheFourParametersInOrderThenStateAndChallenge) {
    auto s = configured();
    EXPECT_EQ(AuthorizationRequestURI(s),
              u"https://accounts.spotify.com/authorize?response_type=code"
              u"&client_id=0123456789abcdef0123456789abcdef"
              u"&redirect_uri=http%3A%2F%2F127.0.0.1%3A9090"
              u"&scope=user-read-currently-playing%20user-read-playback-state%20user-read-private");
    // The verifier and the challenge expected below are the known example pair for PKCE's S256
    // method: the challenge is the verifier's SHA-256 hash in unpadded base64url.
    s.state = u"st-1";
    s.codeVerifier = u"dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
    const std::u16string uri = AuthorizationRequestURI(s);
    EXPECT_EQ(uri.substr(uri.find(u"&state=")),
              u"&state=st-1&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"
              u"&code_challenge_method=S256");
    // An empty ClientID drops the whole parameter instead of leaving a name without a value.
    s.ClientID.clear();
    EXPECT_EQ(AuthorizationRequestURI(s).find(u"client_id"), std::u16string::npos);
}

TEST(AuthorizationUri, StateAndVerifierAreFreshAndUrlSafe) {
    const auto a = randomUrlSafeText(), b = randomUrlSafeText();
    EXPECT_NE(a, b);
    // 43 characters is the shortest code verifier PKCE allows, and what 32 bytes take in unpadded
    // base64url: 256 bits at 6 bits a character, rounded up.
    EXPECT_EQ(a.size(), 43u);
    for (char16_t c : a)
        EXPECT_TRUE((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                    (c >= u'0' && c <= u'9') || c == u'-' || c == u'_');
}

TEST(TokenRequest, BodyPairsComeInOrderAndEncoded) {
    auto s = configured();
    EXPECT_EQ(tokenRequestBody(s, u"AQ+code/x"),
              "code=AQ%2Bcode%2Fx&client_id=0123456789abcdef0123456789abcdef"
              "&client_secret=fedcba9876543210fedcba9876543210"
              "&redirect_uri=http%3A%2F%2F127.0.0.1%3A9090&grant_type=authorization_code");
    // Without a secret its pair disappears from the body, and the verifier follows grant_type at
    // the end.
    s.ClientSecret.clear();
    s.codeVerifier = u"verifier";
    EXPECT_EQ(tokenRequestBody(s, u"c"),
              "code=c&client_id=0123456789abcdef0123456789abcdef"
              "&redirect_uri=http%3A%2F%2F127.0.0.1%3A9090&grant_type=authorization_code"
              "&code_verifier=verifier");
}

TEST(TokenAnswer, EachPresentMemberChangesItsPart) {
    // A fixed time makes the expiry exact. It lies well after the epoch, so an expires_in of "0",
    // which must give now itself, can be told from an expiry left at 0.
    const auto now = std::chrono::system_clock::time_point(std::chrono::hours(1000));
    struct Case {
        const char* body;
        TokenType type;
        std::chrono::seconds expiresAfter; // -1: expiry 0
    } cases[] = {
        {R"({"access_token":"A","token_type":"Bearer","expires_in":3600})", TokenType::ttBEARER,
         std::chrono::seconds(3600)},
        {R"({"access_token":"A","token_type":"bEaReR","expires_in":"0"})", TokenType::ttBEARER,
         std::chrono::seconds(0)},
        {R"({"access_token":"A","token_type":"mac","expires_in":-5})", TokenType::ttNONE,
         std::chrono::seconds(-1)},
        {R"({"access_token":"A","expires_in":1.5})", TokenType::ttNONE, std::chrono::seconds(-1)},
    };
    for (const auto& c : cases) {
        // A fresh token for each row lets an untouched expiry show as 0: that is the result for -5
        // and for 1.5, while a whole number written as a string is accepted. The token type is
        // matched without regard to case.
        OAuth2Authenticator::Token t;
        ASSERT_TRUE(readTokenAnswer(c.body, t, now)) << c.body;
        EXPECT_EQ(t.accessToken, "A");
        EXPECT_EQ(t.tokenType, c.type) << c.body;
        if (c.expiresAfter.count() < 0)
            EXPECT_EQ(t.accessTokenExpiry.time_since_epoch().count(), 0) << c.body;
        else
            EXPECT_EQ(t.accessTokenExpiry, now + c.expiresAfter) << c.body;
    }
    OAuth2Authenticator::Token kept;
    kept.accessToken = "old";
    kept.refreshToken = "R";
    kept.tokenType = TokenType::ttBEARER;
    // A true result means the body could be read, not that a token was granted: this error answer
    // returns true and leaves the old token as it was. The HTML body below returns false.
    ASSERT_TRUE(readTokenAnswer(R"({"error":"invalid_grant"})", kept, now));
    EXPECT_EQ(kept.accessToken, "old");
    EXPECT_EQ(kept.refreshToken, "R");
    EXPECT_EQ(kept.tokenType, TokenType::ttBEARER);
    EXPECT_FALSE(readTokenAnswer("<html>", kept, now));
    EXPECT_EQ(tokenErrorCode(R"({"error":"invalid_grant","error_description":"x"})"),
              "invalid_grant");
}

TEST(AnswerPages, AreByteExact) {
    EXPECT_EQ(closingPage(), u"<html><body><script language=javascript>window.close();</script>"
                             u"Authenticated!!!</body></html>");
    EXPECT_EQ(
        confirmationPage(u"Authenticated", u"Authenticated with <b>success</b>!"),
        u"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
        u"\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">"
        u"<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><meta http-equiv=\"Content-Type\""
        u" content=\"text/html; charset=utf-8\" /><title>Authenticated</title>"
        u"<style type=\"text/css\">.msg {font-family: Tahoma, Geneva, sans-serif;}</style>"
        u"</head><body bgcolor=\"#e3eefd\"><p class=\"msg\" align=\"center\">"
        u"Authenticated with <b>success</b>!</p></body></html>");
}

TEST(TokenOnRequests, BearerHeaderOrUnencodedQueryParameter) {
    OAuth2Authenticator auth;
    HttpRequest r;
    r.url = "https://api/v1/me";
    auth.authenticate(r);
    // A default Token is not of the bearer type, so the query parameter is used, even with an
    // empty value.
    EXPECT_EQ(r.url, "https://api/v1/me?access_token=");
    OAuth2Authenticator::Token t;
    t.accessToken = "a+b/c";
    auth.setToken(t);
    HttpRequest q;
    q.url = "https://api/v1/me?x=1";
    auth.authenticate(q);
    // The URL already has a query, so the parameter is joined with an ampersand instead of a
    // question mark.
    EXPECT_EQ(q.url, "https://api/v1/me?x=1&access_token=a+b/c");
    t.tokenType = TokenType::ttBEARER;
    auth.setToken(t);
    HttpRequest b;
    b.url = "https://api/v1/me";
    auth.authenticate(b);
    EXPECT_EQ(b.url, "https://api/v1/me");
    ASSERT_EQ(b.headers.size(), 1u);
    EXPECT_EQ(b.headers[0], (std::pair<std::string, std::string>("Authorization", "Bearer a+b/c")));
}

} // namespace
} // namespace tb
