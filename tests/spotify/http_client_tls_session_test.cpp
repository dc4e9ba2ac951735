// The libcurl client's TLS sessions and protocol as the server side of each handshake sees
// them: every request of one client resumes the session of its host and port, from any thread,
// and offers it to no other; a session offered never lets a refused certificate through; and
// every request, of the Web API, the accounts service and the picture host, goes out as HTTP/1.1.
#include "common/utf.h"
#include "spotify/sign_in/token_exchange.h"
#include "spotify/transport/http_client.h"
#include "spotify/web_api/picture_client.h"
#include "spotify/web_api/rest_client.h"
#include "support/http_requests.h"
#include "support/substitute_server.h"
#include "support/tls_test_server.h"

#include <gtest/gtest.h>

#include <thread>

namespace tb {
namespace {

using namespace std::chrono_literals;
using test::getFrom;
using test::ServerCertificate;
using test::TlsConnection;
using test::TlsTestServer;

int statusOf(HttpClient& client, const std::string& url) {
    return client.send(getFrom(url)).status;
}

void expectResumed(const TlsConnection& connection) {
    EXPECT_TRUE(connection.offeredSession);
    EXPECT_TRUE(connection.resumed);
}

void expectFullHandshake(const TlsConnection& connection) {
    EXPECT_FALSE(connection.offeredSession);
    EXPECT_FALSE(connection.resumed);
}

TEST(CurlTlsSession, IsResumedByEveryRequestToItsHostAndPortAndOfferedToNoOther) {
    TlsTestServer server;
    TlsTestServer other;
    const auto client = makePlatformHttpClient({server.caFile()});

    EXPECT_EQ(statusOf(*client, server.url("localhost")), 200);
    EXPECT_EQ(statusOf(*client, server.url("localhost")), 200);
    EXPECT_EQ(statusOf(*client, server.url("127.0.0.1")), 200);
    EXPECT_EQ(statusOf(*client, other.url("localhost")), 200);

    // While a request to the other server holds the handle that made every request so far, a
    // request on another thread runs in a new handle: only a cache shared by the handles
    // gives it the session of its host.
    other.holdAnswers();
    int heldStatus = 0;
    std::thread held([&] { heldStatus = statusOf(*client, other.url("localhost")); });
    other.waitForHeldRequest();
    int status = 0;
    std::thread([&] { status = statusOf(*client, server.url("localhost")); }).join();
    other.releaseAnswers();
    held.join();
    EXPECT_EQ(status, 200);
    EXPECT_EQ(heldStatus, 200);

    const auto seen = server.connections(4);
    {
        SCOPED_TRACE("the first request to localhost");
        expectFullHandshake(seen[0]);
        EXPECT_EQ(seen[0].serverName, "localhost");
    }
    {
        SCOPED_TRACE("the second request to localhost");
        expectResumed(seen[1]);
    }
    {
        SCOPED_TRACE("the same server by its address");
        expectFullHandshake(seen[2]);
    }
    {
        SCOPED_TRACE("a request on another thread, in another handle");
        expectResumed(seen[3]);
    }
    const auto seenByOther = other.connections(2);
    {
        SCOPED_TRACE("localhost on another port");
        expectFullHandshake(seenByOther[0]);
    }
    SCOPED_TRACE("localhost on another port again");
    expectResumed(seenByOther[1]);
}

TEST(CurlTlsSession, AnOfferedSessionLetsNoRefusedCertificateThrough) {
    const struct {
        const char* name;
        ServerCertificate certificate;
    } cases[] = {
        {"untrusted", ServerCertificate::Untrusted},
        {"wrong host", ServerCertificate::WrongHost},
        {"expired", ServerCertificate::Expired},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TlsTestServer server;
        const auto client = makePlatformHttpClient({server.caFile()});
        EXPECT_EQ(statusOf(*client, server.url("localhost")), 200);

        // New ticket keys as well: the server cannot resume and shows its new certificate.
        server.serveWith(c.certificate);
        EXPECT_THROW(statusOf(*client, server.url("localhost")), TransportError);
        server.serveWith(ServerCertificate::Good);
        EXPECT_EQ(statusOf(*client, server.url("localhost")), 200);

        const TlsConnection refused = server.connections(2)[1];
        EXPECT_TRUE(refused.offeredSession);
        EXPECT_FALSE(refused.resumed);
        // The name is checked once the handshake is done: the request never goes out.
        EXPECT_EQ(refused.requestLine, "");
    }
}

TEST(CurlTlsSession, EveryRequestGoesOutAsHttp11) {
    TlsTestServer server; // offers h2 before http/1.1
    const std::shared_ptr<HttpClient> client = makePlatformHttpClient({server.caFile()});

    auto auth = std::make_shared<OAuth2Authenticator>();
    OAuth2Authenticator::Token token;
    token.accessToken = "access";
    token.refreshToken = "refresh";
    token.tokenType = TokenType::ttBEARER;
    auth->setToken(token);
    RestClient webApi(client, auth, server.url("localhost", ""));
    EXPECT_EQ(webApi.execute("v1/me").StatusCode(), 200);

    AuthorizationSettings accounts;
    accounts.ClientID = u"client";
    accounts.AccessTokenEndpoint = fromUtf8(server.url("localhost", "/api/token"));
    // The fixed answer is no token: what matters is the request that went out.
    refreshAccessToken(*client, accounts, *auth, std::chrono::system_clock::now());

    const PictureClient pictures(client);
    EXPECT_EQ(pictures.get(fromUtf8(server.url("localhost", "/picture.jpg"))), "ok");
    // The picture's request renews its handle, so that no cookie passes on.
    EXPECT_EQ(webApi.execute("v1/me").StatusCode(), 200);

    const auto seen = server.connections(4);
    const char* const lines[] = {"GET /v1/me HTTP/1.1", "POST /api/token HTTP/1.1",
                                 "GET /picture.jpg HTTP/1.1", "GET /v1/me HTTP/1.1"};
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_EQ(seen[i].requestLine, lines[i]);
        EXPECT_TRUE(seen[i].alpnOffered.empty() ||
                    seen[i].alpnOffered == std::vector<std::string>{"http/1.1"})
            << testing::PrintToString(seen[i].alpnOffered);
        if (i > 0)
            expectResumed(seen[i]);
    }
}

// The substitute services log the same for the requests of every test.
TEST(CurlTlsSession, TheSubstituteServicesLogResumptionAndProtocol) {
    test::SubstituteServer server;
    const auto client = makePlatformHttpClient({server.caFile()});
    EXPECT_EQ(statusOf(*client, server.url("/v1/me")), 401);
    EXPECT_EQ(statusOf(*client, server.url("/v1/me")), 401);

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[0].tlsResumed);
    EXPECT_TRUE(seen[1].tlsResumed);
    for (const auto& request : seen) {
        EXPECT_EQ(request.alpn, "http/1.1");
        EXPECT_EQ(request.httpVersion, "HTTP/1.1");
    }
}

} // namespace
} // namespace tb
