// What the WinHTTP client does beyond the common behaviour: Windows's store decides the trust
// (the test CA is in the Wine prefix's Root store), and a CA file narrows it.
#include "spotify/http_client.h"
#include "support/substitute_server.h"

#include <gtest/gtest.h>

namespace tb {
namespace {

using namespace std::chrono_literals;
using test::SubstituteServer;

HttpRequest getFrom(const std::string& url) {
    HttpRequest request;
    request.url = url;
    request.headers = {{"Authorization", "Bearer t"}};
    request.connectTimeout = 10s;
    request.readTimeout = 10s;
    return request;
}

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
                makePlatformHttpClient({c.caFile})->send(getFrom(server.url("/v1/me")));
            EXPECT_EQ(c.refusal, "") << "answered " << response.status;
            EXPECT_EQ(response.status, 200);
        } catch (const TransportError& e) {
            EXPECT_NE(c.refusal, "") << e.what();
            EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
        }
    }
}

} // namespace
} // namespace tb
