// What the WinHTTP client does beyond the common behaviour: Windows's store decides the trust
// (the test CA is in the Wine prefix's Root store), and a CA file narrows it.
#include "spotify/transport/http_client.h"
#include "support/http_requests.h"
#include "support/substitute_server.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace tb {
namespace {

using namespace std::chrono_literals;
using test::getWithTokenFrom;
using test::SubstituteServer;

TEST(WinHttpClient, TheStoreDecidesAndACaFileNarrowsIt) {
    SubstituteServer server;
    const std::string certs = server.caFile().substr(0, server.caFile().rfind('/'));
    const struct {
        const char* name;
        std::string caFile;
        std::string refusal; // empty when the request is answered
    } cases[] = {
        {"the system's store", "", ""},
        {"the test CA's file", server.caFile(), ""},
        {"another CA file", certs + "/other_ca.pem", "not signed by a CA of"},
        {"missing CA file", certs + "/no-such-file.pem", "No CA certificate could be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const HttpResponse response =
                makePlatformHttpClient({c.caFile})->send(getWithTokenFrom(server.url("/v1/me")));
            EXPECT_EQ(c.refusal, "") << "answered " << response.status;
            EXPECT_EQ(response.status, 200);
        } catch (const TransportError& e) {
            EXPECT_NE(c.refusal, "") << e.what();
            EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
        }
    }
}

// Whether a later connection resumes the TLS session is Schannel's affair: Windows keeps a
// session cache of its own, while Wine's Schannel resumes none (and its WinHTTP offers no ALPN).
// So the test records what happened to the second request and asserts only the protocol.
TEST(WinHttpClient, EveryRequestGoesOutAsHttp11) {
    SubstituteServer server;
    const auto client = makePlatformHttpClient({});
    HttpRequest token = getWithTokenFrom(server.url("/api/token"));
    token.method = "POST";
    token.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    token.body = "grant_type=refresh_token&refresh_token=r";
    EXPECT_EQ(client->send(getWithTokenFrom(server.url("/v1/me"))).status, 200);
    EXPECT_EQ(client->send(getWithTokenFrom(server.url("/v1/me"))).status, 200);
    client->send(token);

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& request : seen) {
        SCOPED_TRACE(request.method + " " + request.path);
        EXPECT_EQ(request.httpVersion, "HTTP/1.1");
    }
    ::testing::Test::RecordProperty("second_request_resumed", seen[1].tlsResumed ? 1 : 0);
    std::printf("second request resumed its TLS session: %s\n", seen[1].tlsResumed ? "yes" : "no");
}

} // namespace
} // namespace tb
