// The control protocol of the substitute services: scripts, the request record and the ready
// line. How the server is started and reached is in the platform files.
#include "support/substitute_server.h"
#include "support/substitute_server_common.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <stdexcept>

namespace tb::test {

namespace {

// The position of a key is its index into ports_: takeReadyLine stores the port found under entry
// i at ports_[i], and port() reads it back through the numeric value of a Listener. The order here
// therefore has to follow the Listener values, and the loop bound in takeReadyLine has to match
// the length.
constexpr const char* listenerKeys[] = {"https", "wrong_host", "expired", "untrusted", "stall"};

// For values the tests cannot do without: a missing or non-integer member throws through fail.
// HasMember needs an object, which takeReadyLine checks first.
int memberInt(const rapidjson::Value& object, const char* name) {
    if (!object.HasMember(name) || !object[name].IsInt())
        fail(std::string("ready line lacks ") + name);
    return object[name].GetInt();
}

// Unlike memberInt, a missing or non-string member gives an empty string. Passing the length keeps
// text with a NUL inside whole.
std::string memberString(const rapidjson::Value& object, const char* name) {
    if (!object.HasMember(name) || !object[name].IsString())
        return {};
    return {object[name].GetString(), object[name].GetStringLength()};
}

// Gathers six bits a character and emits a byte once eight are waiting. For "SGk=", S (18) and G
// (6) make 1158 with 12 bits; shifted right by 4 that is 72, "H". Then k (36) makes 10 bits, and
// the shift by 2, masked, gives 105, "i". The last two bits are dropped.
std::string base64Decode(std::string_view text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    };
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        const int v = value(c);
        // Padding and any other character outside the alphabet is skipped, not reported.
        if (v < 0)
            continue;
        // Bits already emitted are never cleared; they move up and the 0xFF mask below cuts them
        // off.
        bits = (bits << 6) | static_cast<unsigned>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

// The result includes the surrounding quotes, so it can be put straight into a JSON text.
std::string jsonString(std::string_view text) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
    return buffer.GetString();
}

std::string percentEscaped(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // Unsigned, because a negative char would index outside hex below.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            // A slash is escaped too: "/v1/me" becomes "%2Fv1%2Fme".
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
    }
    return out;
}

} // namespace

void fail(const std::string& what) {
    throw std::runtime_error("substitute server: " + what);
}

// Names match whatever their ASCII case, and the first match wins. An absent header and one with
// an empty value both give an empty string.
std::string RecordedRequest::header(std::string_view name) const {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    for (const auto& [key, value] : headers) {
        if (std::equal(key.begin(), key.end(), name.begin(), name.end(),
                       [&](char a, char b) { return lower(a) == lower(b); }))
            return value;
    }
    return {};
}

void SubstituteServer::takeReadyLine(const std::string& line) {
    rapidjson::Document ready;
    ready.Parse(line.c_str(), line.size());
    if (ready.HasParseError() || !ready.IsObject())
        fail("unreadable ready line: " + line);
    for (int i = 0; i < 5; ++i)
        ports_[i] = memberInt(ready, listenerKeys[i]);
    controlPort_ = memberInt(ready, "control");
    caFile_ = memberString(ready, "ca_file");
    logFile_ = memberString(ready, "log");
}

std::string SubstituteServer::url(std::string_view pathAndQuery, Listener listener) const {
    return "https://localhost:" + std::to_string(port(listener)) + std::string(pathAndQuery);
}

// Plain HTTP on the control port, not on one of the listeners in ports_.
std::string SubstituteServer::plainUrl(std::string_view pathAndQuery) const {
    return "http://127.0.0.1:" + std::to_string(controlPort_) + std::string(pathAndQuery);
}

int SubstituteServer::port(Listener listener) const {
    return ports_[static_cast<int>(listener)];
}

// The parse only checks the text and tells an array from an object; the text itself is sent on
// unchanged. For "/v1/me" and {"status":204} the body is
// {"path":"/v1/me","answer":{"status":204}}; an array goes under "answers".
void SubstituteServer::script(std::string_view path, std::string_view answersJson) {
    rapidjson::Document answers;
    answers.Parse(answersJson.data(), answersJson.size());
    if (answers.HasParseError() || !(answers.IsObject() || answers.IsArray()))
        fail("script for " + std::string(path) + " is not a JSON object or array");
    const std::string key = answers.IsArray() ? "\"answers\":" : "\"answer\":";
    control("POST", "/script",
            "{\"path\":" + jsonString(path) + "," + key + std::string(answersJson) + "}");
}

void SubstituteServer::reset() {
    control("POST", "/reset", "");
}

void SubstituteServer::expireTokens() {
    control("POST", "/expire_tokens", "");
}

// An empty path asks for the whole record.
std::vector<RecordedRequest> SubstituteServer::requests(std::string_view path) const {
    std::string target = "/requests";
    if (!path.empty())
        target += "?path=" + percentEscaped(path);
    const std::string text = control("GET", target, "");
    rapidjson::Document list;
    list.Parse(text.c_str(), text.size());
    if (list.HasParseError() || !list.IsArray())
        fail("unreadable request record");
    std::vector<RecordedRequest> result;
    for (const auto& entry : list.GetArray()) {
        RecordedRequest r;
        r.listener = memberString(entry, "listener");
        r.method = memberString(entry, "method");
        r.path = memberString(entry, "path");
        r.query = memberString(entry, "query");
        r.body = base64Decode(memberString(entry, "body_b64"));
        // 0 stands for a status that is absent or no integer, as it does for peerPort.
        r.status =
            entry.HasMember("status") && entry["status"].IsInt() ? entry["status"].GetInt() : 0;
        r.peerPort = entry.HasMember("peer_port") && entry["peer_port"].IsInt()
                         ? entry["peer_port"].GetInt()
                         : 0;
        r.tlsResumed = entry.HasMember("tls_resumed") && entry["tls_resumed"].IsBool() &&
                       entry["tls_resumed"].GetBool();
        r.alpn = memberString(entry, "alpn");
        r.httpVersion = memberString(entry, "http_version");
        if (entry.HasMember("headers") && entry["headers"].IsArray()) {
            for (const auto& pair : entry["headers"].GetArray()) {
                // A malformed pair is skipped; the rest keep their order and repeats, which
                // header() relies on to return the first.
                if (pair.IsArray() && pair.Size() == 2 && pair[0].IsString() && pair[1].IsString())
                    r.headers.emplace_back(pair[0].GetString(), pair[1].GetString());
            }
        }
        result.push_back(std::move(r));
    }
    return result;
}

} // namespace tb::test
