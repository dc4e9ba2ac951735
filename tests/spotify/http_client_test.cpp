// The platform's HTTPS client against the substitute services over TLS on loopback: what every
// platform's client does alike. Each platform's own file has what differs.
#include "spotify/transport/http_client.h"
#include "support/substitute_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <set>
#include <thread>

namespace tb {
namespace {

using namespace std::chrono_literals;
using test::Listener;
using test::SubstituteServer;
using Headers = std::vector<std::pair<std::string, std::string>>;

// GoogleTest builds a new fixture for each test, so scripts and recorded requests do not carry
// over. The server is declared before the client because the client's initializer needs its CA
// file.
struct HttpClientOverTls : ::testing::Test {
    SubstituteServer server;
    std::unique_ptr<HttpClient> client = makePlatformHttpClient({server.caFile()});

    // Ten seconds is far more than loopback needs, so where a test expects a time-out, it comes
    // from a shorter limit that the test sets itself.
    HttpRequest get(const std::string& pathAndQuery, Listener listener = Listener::Good) {
        HttpRequest request;
        request.url = server.url(pathAndQuery, listener);
        request.connectTimeout = 10s;
        request.readTimeout = 10s;
        return request;
    }
};

// The headers that the client itself adds are Host and, with a body, Content-Length.
Headers withoutTransportHeaders(const Headers& headers) {
    // The rest keeps its order and its repeats, so comparing the result with what was given also
    // checks the order of sending.
    Headers rest;
    for (const auto& header : headers) {
        if (header.first != "Host" && header.first != "Content-Length")
            rest.push_back(header);
    }
    return rest;
}

// The exchange is checked from both ends: first what the client returned, then what the server
// recorded.
TEST_F(HttpClientOverTls, SendsHeadersInOrderWithTheBodyAndReadsTheWholeAnswer) {
    // The length is given because the text starts with a null byte, where the constructor would
    // otherwise stop. Null, 0xff and a line end show that a body is neither cut nor translated.
    const std::string binary("\x00\x01\xff\r\nend", 8);
    server.script("/api/token", R"({"status": 201, "content_type": "application/x-test",
        "headers": [["X-Second", "2"], ["x-first", "one, two"], ["X-Second", "again"]],
        "body_b64": "AAH/DQplbmQ="})");
    HttpRequest request = get("/api/token?grant=a%20b&x=1");
    request.method = "POST";
    // The names are not in alphabetical order and one has no value, so a client that sorts its
    // headers or drops an empty one fails. libcurl, for one, takes a plain "X-Empty:" as an order
    // to leave the header out.
    request.headers = {{"X-Zeta", "last letter first"},
                       {"Authorization", "Bearer abc.DEF-123"},
                       {"Content-Type", "application/x-www-form-urlencoded"},
                       {"Accept", "application/json, text/plain; q=0.9, text/html;q=0.8,"},
                       {"X-Empty", ""}};
    request.body = "code=a%2Fb&grant_type=authorization_code";

    const HttpResponse response = client->send(request);

    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(response.body, binary);
    // Comparing the list keeps the order, the spelling and both X-Second entries under test.
    // Content-Length and Connection are not in the script: the server adds them.
    EXPECT_EQ(response.headers, (Headers{{"Content-Type", "application/x-test"},
                                         {"X-Second", "2"},
                                         {"x-first", "one, two"},
                                         {"X-Second", "again"},
                                         {"Content-Length", "8"},
                                         {"Connection", "close"}}));
    EXPECT_EQ(response.header("X-FIRST"), "one, two");
    // The lookup ignores case and gives the first of several equal names: "2" came before "again".
    EXPECT_EQ(response.header("x-second"), "2");
    EXPECT_EQ(response.header("X-Missing"), "");

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, "/api/token");
    // The query must arrive as it was written: "%20" neither decoded to a space nor encoded once
    // more to "%2520".
    EXPECT_EQ(seen[0].query, "grant=a%20b&x=1");
    EXPECT_EQ(seen[0].body, request.body);
    EXPECT_EQ(seen[0].header("Host"), "localhost:" + std::to_string(server.port(Listener::Good)));
    EXPECT_EQ(seen[0].header("Content-Length"), std::to_string(request.body.size()));
    EXPECT_EQ(withoutTransportHeaders(seen[0].headers), request.headers);
}

TEST_F(HttpClientOverTls, AGetSendsOnlyTheGivenHeaders) {
    HttpRequest request = get("/v1/me");
    request.headers = {{"Authorization", "Bearer t"}};
    EXPECT_EQ(client->send(request).status, 200);
    const auto seen = server.requests("/v1/me");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].body, "");
    // HTTP libraries like to add headers such as Accept or User-Agent unasked; comparing the whole
    // list catches them.
    EXPECT_EQ(withoutTransportHeaders(seen[0].headers), request.headers);
}

// An error status is not an exception: send returns it with its headers and body, which a caller
// may need, such as the Retry-After of a 429. A body that is not valid JSON is no concern of the
// client either.
TEST_F(HttpClientOverTls, StatusesOfEveryKindAreAnswersForTheCallerToJudge) {
    struct Case {
        const char* answer;
        int status;
        const char* body;
        std::pair<const char*, const char*> header;
    };
    const Case cases[] = {
        {R"({"status": 204})", 204, "", {"Content-Length", ""}},
        {R"({"status": 401, "json": {"error": {"status": 401}}})",
         401,
         R"({"error": {"status": 401}})",
         {"Content-Type", "application/json; charset=utf-8"}},
        {R"({"status": 429, "headers": {"Retry-After": "7"}, "body": "slow down"})",
         429,
         "slow down",
         {"Retry-After", "7"}},
        {R"({"status": 503, "body": "<html>down</html>", "content_type": "text/html"})",
         503,
         "<html>down</html>",
         {"Content-Type", "text/html"}},
        {R"({"status": 200, "body": "not { json"})",
         200,
         "not { json",
         {"Content-Type", "text/plain; charset=utf-8"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        server.script("/v1/me/player/currently-playing", c.answer);
        const HttpResponse response = client->send(get("/v1/me/player/currently-playing"));
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.body, c.body);
        EXPECT_EQ(response.header(c.header.first), c.header.second);
    }
}

TEST_F(HttpClientOverTls, RedirectsAreFollowedOnlyWhenAsked) {
    HttpRequest request = get("/pictures/redirect.jpg");
    request.followRedirects = false;
    const HttpResponse stay = client->send(request);
    EXPECT_EQ(stay.status, 302);
    // The target is relative, so following it below also needs the client to resolve it against
    // the request's URL.
    EXPECT_EQ(stay.header("Location"), "/pictures/sample.jpg");
    // The server's record proves that the target was left alone, which the 302 by itself would
    // not.
    EXPECT_EQ(server.requests("/pictures/sample.jpg").size(), 0u);

    request.followRedirects = true;
    const HttpResponse follow = client->send(request);
    EXPECT_EQ(follow.status, 200);
    EXPECT_EQ(follow.header("Content-Type"), "image/jpeg");
    EXPECT_EQ(follow.header("Location"), "") << "headers are those of the final answer";
    // Has to stop the test here: with a body shorter than two bytes, size() - 2 below would wrap
    // round to a huge position and substr would throw.
    ASSERT_GE(follow.body.size(), 4u);
    // A JPEG begins with FF D8 and ends with FF D9, so checking both ends shows that the picture
    // came whole.
    EXPECT_EQ(follow.body.substr(0, 2), "\xff\xd8");
    EXPECT_EQ(follow.body.substr(follow.body.size() - 2), "\xff\xd9");
    EXPECT_EQ(server.requests("/pictures/sample.jpg").size(), 1u);
}

TEST_F(HttpClientOverTls, RedirectsNeverLeaveHttpsForPlainHttp) {
    server.script("/v1/me", R"({"status": 302, "headers": {"Location": ")" +
                                server.plainUrl("/requests") + R"("}})");
    HttpRequest request = get("/v1/me");
    // With following switched off the 302 would simply be returned, so the exception can be put
    // down to the step from https to http.
    request.followRedirects = true;
    EXPECT_THROW(client->send(request), TransportError);
}

// Over its limit a body either fails the request or, when the caller asks, is dropped from an
// answer that keeps its status; an endless one ends there too.
TEST_F(HttpClientOverTls, BodiesOverTheLimitStopThere) {
    for (const char* script :
         {R"({"status": 200, "body": "0123456789"})", R"({"status": 200, "action": "endless"})"}) {
        server.script("/v1/me", script);
        HttpRequest request = get("/v1/me");
        // One less than the ten bytes of the first body, so it is over by the smallest amount
        // possible. The endless body ends only if the client itself stops reading.
        request.maxBodyBytes = 9;
        EXPECT_THROW(client->send(request), TransportError) << script;
        // The same request goes out again with only this flag changed: the status now arrives,
        // bodyOverLimit is set, and nothing of the part already read is handed on.
        request.answerOverLimit = true;
        const HttpResponse answer = client->send(request);
        EXPECT_EQ(answer.status, 200) << script;
        EXPECT_TRUE(answer.bodyOverLimit) << script;
        EXPECT_EQ(answer.body, "") << script;
    }
}

TEST_F(HttpClientOverTls, TheTotalTimeOutEndsAnAnswerThatTricklesIn) {
    server.script("/v1/me", R"({"status": 200, "action": "endless", "trickle_ms": 50,
                                "chunk_bytes": 1})");
    HttpRequest request = get("/v1/me");
    // A byte every 50 ms never leaves a silence near the 10 s read time-out, so it is this limit
    // that ends the answer, after about ten bytes.
    request.totalTimeout = 500ms;
    EXPECT_THROW(client->send(request), TransportError);
}

TEST_F(HttpClientOverTls, EveryRequestHasAConnectionOfItsOwn) {
    // The server offers to keep the connection open, so a client that pools connections would take
    // it up and send the next request from the same port.
    server.script("/v1/me", R"({"status": 200, "body": "kept open", "keep_alive": true})");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(client->send(get("/v1/me")).body, "kept open");
    // A set drops repeats: if two of the three requests shared a connection, it would hold two
    // ports, not three.
    std::set<int> ports;
    for (const auto& seen : server.requests("/v1/me"))
        ports.insert(seen.peerPort);
    EXPECT_EQ(ports.size(), 3u);
}

TEST_F(HttpClientOverTls, CookiesLiveWithinOneRequestThatAllowsThem) {
    // Path=/ makes the cookie valid for /landing too; without it the redirect target would have to
    // lie under the cookie's default path.
    server.script("/login", R"({"status": 302, "headers": [["Set-Cookie", "session=s1; Path=/"],
        ["Location", "/landing"]]})");
    server.script("/landing", R"({"status": 200, "body": "welcome"})");
    HttpRequest request = get("/login");
    request.followRedirects = true;

    request.cookies = true;
    EXPECT_EQ(client->send(request).body, "welcome");
    request.cookies = false;
    EXPECT_EQ(client->send(request).body, "welcome");
    // Starts at /landing with cookies allowed but none set on the way: a jar kept by the client
    // would send the s1 of the first request here.
    HttpRequest later = get("/landing");
    later.cookies = true;
    EXPECT_EQ(client->send(later).body, "welcome");

    // One landing for each send, in the order of the sends: the first two through the redirect,
    // the third directly.
    const auto landings = server.requests("/landing");
    ASSERT_EQ(landings.size(), 3u);
    EXPECT_EQ(landings[0].header("Cookie"), "session=s1");
    EXPECT_EQ(landings[1].header("Cookie"), "") << "cookies off";
    EXPECT_EQ(landings[2].header("Cookie"), "") << "no jar outlives its request";
}

TEST_F(HttpClientOverTls, FailuresBelowHttpAreTransportErrorsThatKeepTheQueryToThemselves) {
    struct Case {
        const char* name;
        const char* script;       // for /secret, or nullptr
        std::string base;         // scheme, host and port
        std::string expectInWhat; // part of the message that names the cause; may be empty
        HttpRequest tweak;        // time-outs and limits; its url is ignored
    };
    // A total or maxBody of 0 sets no limit: in "pause inside the body" five bytes arrive under a
    // maxBody of 0, and it is the silence after them that ends the request.
    auto limits = [](std::chrono::milliseconds connect, std::chrono::milliseconds read,
                     std::chrono::milliseconds total = 0ms, std::size_t maxBody = 0) {
        HttpRequest r;
        r.connectTimeout = connect;
        r.readTimeout = read;
        r.totalTimeout = total;
        r.maxBodyBytes = maxBody;
        return r;
    };
    auto at = [&](Listener listener) { return server.url("", listener); };
    // Nothing listens on this port, so the connection fails before TLS begins.
    const std::string nobody =
        "https://localhost:" + std::to_string(SubstituteServer::unusedPort());
    // Each time-out row shortens a single limit to 300 ms and leaves the others long or off, so it
    // is clear which one fired. "pause inside the body" is silent for 5000 ms after five bytes,
    // which the read time-out ends. "over the total limit" sends ten bytes 100 ms apart: no gap
    // comes near 10 s, but the whole takes about a second.
    const Case cases[] = {
        {"refused", nullptr, nobody, "", limits(10s, 10s)},
        {"untrusted CA", nullptr, at(Listener::Untrusted), "certificate", limits(10s, 10s)},
        // Each platform names the certificate; how closely it names the fault is its own.
        {"wrong host name", nullptr, at(Listener::WrongHost), "certificate", limits(10s, 10s)},
        {"expired", nullptr, at(Listener::Expired), "certificate", limits(10s, 10s)},
        {"no TLS handshake", nullptr, at(Listener::Stall), "", limits(300ms, 10s)},
        {"no answer", R"({"action": "hang"})", at(Listener::Good), "No answer data",
         limits(10s, 300ms)},
        {"slow head", R"({"delay_ms": 5000, "body": "late"})", at(Listener::Good), "No answer data",
         limits(10s, 300ms)},
        {"pause inside the body", R"({"body": "0123456789", "trickle_ms": 5000, "chunk_bytes": 5})",
         at(Listener::Good), "No answer data", limits(10s, 300ms)},
        {"over the total limit", R"({"body": "0123456789", "trickle_ms": 100, "chunk_bytes": 1})",
         at(Listener::Good), "", limits(10s, 10s, 300ms)},
        {"closed without answer", R"({"action": "drop"})", at(Listener::Good), "",
         limits(10s, 10s)},
        {"closed inside the body", R"({"action": "drop_mid_body", "body": "0123456789"})",
         at(Listener::Good), "", limits(10s, 10s)},
        {"body over the limit", R"({"body": "0123456789a"})", at(Listener::Good), "longer than 10",
         limits(10s, 10s, 0ms, 10)},
        {"endless body", R"({"action": "endless"})", at(Listener::Good), "longer than 100000",
         limits(10s, 10s, 0ms, 100000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A row without a script fails while connecting or in the TLS handshake, before /secret is
        // asked for, so an empty list will do.
        server.script("/secret", c.script ? c.script : "[]");
        HttpRequest request = c.tweak;
        // Set after the copy above, which brings the tweak's own url along. Every row carries the
        // same marker in its query, so one check below serves for all causes.
        request.url = c.base + "/secret?access_token=QUERYSECRET&x=1";
        try {
            const HttpResponse response = client->send(request);
            ADD_FAILURE() << "answered " << response.status;
        } catch (const TransportError& e) {
            const std::string what = e.what();
            EXPECT_FALSE(what.empty());
            // Error texts tend to quote the URL they failed on, and a query can hold a token, so
            // the marker must be missing whatever went wrong.
            EXPECT_EQ(what.find("QUERYSECRET"), std::string::npos) << what;
            // Searching for an empty text finds it at position 0, so a row that names no cause
            // accepts any wording.
            EXPECT_NE(what.find(c.expectInWhat), std::string::npos) << what;
        }
    }
}

TEST_F(HttpClientOverTls, TheReadTimeOutIsAboutSilenceNotTheWholeAnswer) {
    server.script("/v1/me", R"({"body": "012345", "trickle_ms": 100, "chunk_bytes": 1})");
    HttpRequest request = get("/v1/me");
    // Six bytes 100 ms apart take about 500 ms or more, longer than this limit, while each gap is
    // well inside it. A client that measured the read time-out from the start of the answer would
    // throw here.
    request.readTimeout = 400ms;
    const HttpResponse response = client->send(request);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "012345");
}

TEST_F(HttpClientOverTls, AnswersWithinTheLimitsArrive) {
    server.script("/pictures/exact.jpg", R"({"picture": "jpeg"})");
    HttpRequest request = get("/pictures/exact.jpg");
    // The limit is inclusive: a body of exactly 295 bytes passes, while one byte too many fails in
    // BodiesOverTheLimitStopThere.
    request.maxBodyBytes = 295; // the sample's size exactly
    request.totalTimeout = 10s;
    EXPECT_EQ(client->send(request).body.size(), 295u);
}

TEST_F(HttpClientOverTls, SeveralThreadsSendAtOnce) {
    constexpr int threads = 6;
    constexpr int each = 4;
    std::atomic<int> ok{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // All threads share the fixture's one client, which is the point of the test. The number t
        // is captured by value because the loop changes it while earlier threads are already
        // running.
        workers.emplace_back([&, t] {
            for (int i = 0; i < each; ++i) {
                HttpRequest request = get("/v1/me");
                // Gives each request a name of its own, from "0.0" to "5.3", by which the server's
                // record can tell them apart.
                request.headers = {{"Authorization", "Bearer t"},
                                   {"X-Call", std::to_string(t) + "." + std::to_string(i)}};
                // An exception that leaves a thread's function ends the whole process. Caught
                // here, a failed send is merely not counted, and ok stays below 24.
                try {
                    const HttpResponse response = client->send(request);
                    if (response.status == 200 &&
                        response.body.find("Substitute User") != std::string::npos)
                        ++ok;
                } catch (const TransportError&) {
                }
            }
        });
    }
    // Both the counter and the server's record are read after this, when no request is under way
    // any more.
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(ok.load(), threads * each);
    // 24 good answers do not rule out that threads mixed up their requests: if one header went out
    // twice in place of another, the set would hold fewer than 24 names.
    std::set<std::string> calls;
    for (const auto& seen : server.requests("/v1/me"))
        calls.insert(seen.header("X-Call"));
    EXPECT_EQ(calls.size(), static_cast<std::size_t>(threads * each));
}

} // namespace
} // namespace tb
