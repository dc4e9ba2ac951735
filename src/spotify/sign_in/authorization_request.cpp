/*
 * Turns one AuthorizationSettings into the successive messages of an authorization-code sign-in.
 * AuthorizationRequestURI gives the browser only the challenge derived from codeVerifier, and
 * tokenRequestBody later reveals the verifier itself, so the same settings must serve both steps.
 * readTokenAnswer then fills a token whose refreshToken can feed refreshRequestBody for the next
 * one. The functions keep no state between calls; everything passes through their arguments.
 */
#include "spotify/sign_in/authorization_request.h"

#include "common/ascii_case.h"
#include "common/utf.h"
#include "spotify/sign_in/crypto.h"
#include "spotify/web_api/json_reading.h"

namespace tb {

std::string percentEncode(std::u16string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (char16_t c : text) {
        const bool keep = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                          (c >= u'0' && c <= u'9') || c == u'-' || c == u'.' || c == u'_';
        if (keep) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        // A space (0x20) becomes "%20" and a colon (0x3A) "%3A"; a code below 0x10 still gets its
        // leading zero.
        out.push_back('%');
        if (c > 0xFF) {
            out.push_back(kHex[(c >> 12) & 0xF]);
            out.push_back(kHex[(c >> 8) & 0xF]);
        }
        out.push_back(kHex[(c >> 4) & 0xF]);
        out.push_back(kHex[c & 0xF]);
    }
    return out;
}

namespace {

// Packs three bytes into 24 bits and cuts them into four 6-bit indexes. A last group of one byte
// gives two characters and one of two bytes gives three, with no "=" added. So 32 bytes make ten
// full groups and a rest of two: 40 + 3 = 43 characters.
std::string base64Url(const unsigned char* data, std::size_t size) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    for (std::size_t i = 0; i < size; i += 3) {
        const std::uint32_t n = (data[i] << 16) | (i + 1 < size ? data[i + 1] << 8 : 0) |
                                (i + 2 < size ? data[i + 2] : 0);
        out.push_back(kAlphabet[(n >> 18) & 63]);
        out.push_back(kAlphabet[(n >> 12) & 63]);
        if (i + 1 < size)
            out.push_back(kAlphabet[(n >> 6) & 63]);
        if (i + 2 < size)
            out.push_back(kAlphabet[n & 63]);
    }
    return out;
}

// An empty out marks the first parameter, which gets no "&" before it. The name is written as it
// stands, so it must need no encoding.
void appendParam(std::string& out, std::string_view name, std::u16string_view value) {
    if (!out.empty())
        out.push_back('&');
    out.append(name).push_back('=');
    out += percentEncode(value);
}

bool isWholeNumber(std::u16string_view text) {
    if (text.empty())
        return false;
    for (char16_t c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

} // namespace

std::u16string randomUrlSafeText() {
    const std::string bytes = secureRandomBytes(32);
    return fromAscii(base64Url(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

// The hash covers the verifier's UTF-8 bytes. The server repeats it over the code_verifier it
// receives, so the verifier must arrive unchanged; the characters from randomUrlSafeText all pass
// through percentEncode as they are.
std::u16string pkceChallenge(std::u16string_view verifier) {
    const auto digest = sha256(toUtf8(verifier));
    return fromAscii(base64Url(digest.data(), digest.size()));
}

// The query brings its own "?", so AuthorizationEndpoint must come without one. Empty settings are
// left out entirely rather than sent as "name=".
std::u16string AuthorizationRequestURI(const AuthorizationSettings& s) {
    std::string query = "?response_type=code";
    auto add = [&](std::string_view name, const std::u16string& value) {
        if (!value.empty())
            query += "&" + std::string(name) + "=" + percentEncode(value);
    };
    add("client_id", s.ClientID);
    add("redirect_uri", s.RedirectionEndpoint);
    add("scope", s.Scope);
    add("state", s.state);
    if (!s.codeVerifier.empty()) {
        add("code_challenge", pkceChallenge(s.codeVerifier));
        add("code_challenge_method", u"S256");
    }
    return s.AuthorizationEndpoint + fromAscii(query);
}

std::string tokenRequestBody(const AuthorizationSettings& s, std::u16string_view authCode) {
    std::string body;
    appendParam(body, "code", authCode);
    appendParam(body, "client_id", s.ClientID);
    if (!s.ClientSecret.empty())
        appendParam(body, "client_secret", s.ClientSecret);
    // OAuth wants the same redirect_uri here as in the authorization request, so both read it from
    // RedirectionEndpoint.
    appendParam(body, "redirect_uri", s.RedirectionEndpoint);
    appendParam(body, "grant_type", u"authorization_code");
    if (!s.codeVerifier.empty())
        appendParam(body, "code_verifier", s.codeVerifier);
    return body;
}

std::string refreshRequestBody(const AuthorizationSettings& s, std::u16string_view refreshToken) {
    std::string body;
    appendParam(body, "grant_type", u"refresh_token");
    appendParam(body, "refresh_token", refreshToken);
    appendParam(body, "client_id", s.ClientID);
    if (!s.ClientSecret.empty())
        appendParam(body, "client_secret", s.ClientSecret);
    return body;
}

// Members missing from the answer keep their old value in the token. This matters after a refresh,
// where the server may send no new refresh_token and the old one stays in use. When the result is
// false the token is untouched.
bool readTokenAnswer(std::string_view body, OAuth2Authenticator::Token& token,
                     std::chrono::system_clock::time_point now) {
    JsonDocument doc(body);
    const JsonValue root = doc.root();
    if (!root.isObject())
        return false;
    if (auto v = root["access_token"]; !v.absent())
        token.accessToken = toUtf8(v.text());
    if (auto v = root["refresh_token"]; !v.absent())
        token.refreshToken = toUtf8(v.text());
    if (auto v = root["token_type"]; !v.absent()) {
        token.tokenType =
            asciiLowered(v.text()) == u"bearer" ? TokenType::ttBEARER : TokenType::ttNONE;
    }
    if (auto v = root["expires_in"]; !v.absent()) {
        const std::u16string text = v.text();
        // Cleared first, so an expires_in that can't be read doesn't leave the previous token's
        // expiry standing.
        token.accessTokenExpiry = {};
        // At most nine digits, so 999999999 at the highest: that fits even a 32-bit long, and
        // std::stol can't throw. "3600" gives now plus one hour; "-1" and "" fail the digit check.
        if (isWholeNumber(text) && text.size() < 10)
            token.accessTokenExpiry = now + std::chrono::seconds(std::stol(toUtf8(text)));
    }
    return true;
}

std::string tokenErrorCode(std::string_view body) {
    JsonDocument doc(body);
    const JsonValue root = doc.root();
    // Only a plain error member counts as a code; one that is an object gives an empty result,
    // like a body that is no object.
    if (!root.isObject() || root["error"].absent() || root["error"].isObject())
        return {};
    return toUtf8(root["error"].text());
}

std::u16string closingPage() {
    return u"<html><body><script language=javascript>window.close();</script>Authenticated!!!"
           u"</body></html>";
}

std::u16string confirmationPage(const std::u16string& authTitle, const std::u16string& authText) {
    return u"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
           u"\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">"
           u"<html xmlns=\"http://www.w3.org/1999/xhtml\">"
           u"<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />"
           u"<title>" +
           authTitle +
           u"</title><style type=\"text/css\">.msg {font-family: Tahoma, Geneva, sans-serif;}"
           u"</style></head><body bgcolor=\"#e3eefd\"><p class=\"msg\" align=\"center\">" +
           authText + u"</p></body></html>";
}

} // namespace tb
