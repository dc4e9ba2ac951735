// What the libcurl client does beyond the common behaviour: every name of the certificate,
// and the CA file as the only trust.
#include "common/utf.h"
#include "spotify/transport/http_client.h"
#include "support/http_requests.h"
#include "support/sanitizer_build.h"
#include "support/substitute_server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

namespace tb {
namespace {

using namespace std::chrono_literals;
using test::getWithTokenFrom;
using test::Listener;
using test::SubstituteServer;

// Sends the request with the address space limited to 256 MiB more than is in use: 0 when that
// ends in a TransportError, 1 when it does not fail at all.
int sendWithLittleMemory(HttpClient& client, const HttpRequest& request) {
    // The first number in statm is the size of the whole address space in pages, the same quantity
    // that RLIMIT_AS limits.
    std::ifstream in("/proc/self/statm");
    long pages = 0;
    in >> pages;
    rlimit limit{};
    // With 50000 pages of 4096 bytes in use, the limit is 204800000 + 268435456 = 473235456 bytes,
    // so an endless body must reach it.
    limit.rlim_cur = static_cast<rlim_t>(pages * sysconf(_SC_PAGESIZE) + (256L << 20));
    limit.rlim_max = RLIM_INFINITY;
    setrlimit(RLIMIT_AS, &limit);
    // Other exceptions are let through on purpose of the check: a std::bad_alloc that came out of
    // send would keep the caller from exiting with 0, and the test would fail.
    try {
        client.send(request);
    } catch (const TransportError&) {
        return 0;
    }
    return 1;
}

// Memory runs out while an endless body is kept: libcurl's write callback is C's, so the
// std::bad_alloc must end the request there as a TransportError, not unwind through libcurl.
TEST(CurlClient, RunningOutOfMemoryForTheBodyIsATransportError) {
    if (test::kSanitizedBuild)
        GTEST_SKIP() << "a sanitizer reserves its shadow memory within the same limit";
    SubstituteServer server;
    server.script("/v1/me", R"({"status": 200, "action": "endless"})");
    auto client = makePlatformHttpClient({server.caFile()});
    const HttpRequest request = getWithTokenFrom(server.url("/v1/me"));
    // The death test runs this in a child process, so the lowered limit never touches the tests
    // that follow. _Exit ends the child at once, without exit handlers that might need memory.
    EXPECT_EXIT(std::_Exit(sendWithLittleMemory(*client, request)), ::testing::ExitedWithCode(0),
                "");
}

TEST(CurlClient, EveryNameOfTheCertificateVerifies) {
    SubstituteServer server;
    auto client = makePlatformHttpClient({server.caFile()});
    const int port = server.port(Listener::Good);
    // The host in the URL is the name that the certificate is checked against, so the same
    // listener is reached by a DNS name, an IPv4 and an IPv6 address. The brackets keep the colons
    // of the IPv6 address apart from the one before the port.
    for (const std::string host : {"localhost", "127.0.0.1", "[::1]"}) {
        SCOPED_TRACE(host);
        EXPECT_EQ(
            client
                ->send(getWithTokenFrom("https://" + host + ":" + std::to_string(port) + "/v1/me"))
                .status,
            200);
    }
}

TEST(CurlClient, ARefusedCertificateNamesItsFault) {
    SubstituteServer server;
    auto client = makePlatformHttpClient({server.caFile()});
    // The common tests ask for no more than the word "certificate" here; libcurl's message must
    // also let a reader tell a wrong name from an expiry.
    const struct {
        Listener listener;
        const char* fault;
    } cases[] = {{Listener::WrongHost, "name"}, {Listener::Expired, "expired"}};
    for (const auto& c : cases) {
        try {
            client->send(getWithTokenFrom(server.url("/v1/me", c.listener)));
            // The checks sit in the handler, so without this line a client that accepted the
            // certificate would pass unnoticed.
            ADD_FAILURE() << "answered";
        } catch (const TransportError& e) {
            EXPECT_NE(std::string(e.what()).find(c.fault), std::string::npos) << e.what();
        }
    }
}

TEST(CurlClient, TheCaFileIsTheOnlyTrust) {
    SubstituteServer server;
    // Cuts off the file name, so "/x/certs/ca.pem" would give "/x/certs", the folder that also has
    // the other CA.
    const std::string certs = server.caFile().substr(0, server.caFile().rfind('/'));
    const struct {
        const char* name;
        std::string caFile;
        std::string expectInWhat;
    } cases[] = {
        {"the system's store", "", "certificate"},
        {"another CA file", certs + "/other_ca.pem", "certificate"},
        {"missing CA file", certs + "/no-such-file.pem", ""},
    };
    // Each row has to fail although the server is the good one: its own CA file is what makes it
    // trusted, and a file that is missing must not make the client fall back to some other trust.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            makePlatformHttpClient({c.caFile})->send(getWithTokenFrom(server.url("/v1/me")));
            ADD_FAILURE() << "answered";
        } catch (const TransportError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expectInWhat), std::string::npos) << e.what();
        }
    }
}

TEST(HttpClientOptions, TheCaFileComesFromTheEnvironment) {
    ::setenv("TUNEBEACON_CA_FILE", "/tmp/test-ca.pem", 1);
    // The environment belongs to the whole process, so the variable is unset again below; left in
    // place it would reach later tests. The second call also shows that the variable is read anew
    // each time.
    EXPECT_EQ(httpClientOptionsFromEnvironment().caFile, "/tmp/test-ca.pem");
    ::unsetenv("TUNEBEACON_CA_FILE");
    EXPECT_EQ(httpClientOptionsFromEnvironment().caFile, "");
}

TEST(HttpClientOptions, ACaFileThatCannotBeReadIsNamedWithItsCause) {
    SubstituteServer server;
    const std::string certs = server.caFile().substr(0, server.caFile().rfind('/'));
    // The texts are compared whole, so path, cause and consequence must all be right. A folder has
    // a row of its own because opening one for reading can succeed on POSIX, and only the read
    // then fails.
    const struct {
        std::string caFile;
        std::u16string problem;
    } cases[] = {
        {"", u""},
        {server.caFile(), u""},
        {certs + "/no-such-file.pem",
         u"TUNEBEACON_CA_FILE names \"" + fromUtf8(certs) +
             u"/no-such-file.pem\", which cannot be read (No such file or directory), so every "
             u"HTTPS request will fail"},
        {certs, u"TUNEBEACON_CA_FILE names \"" + fromUtf8(certs) +
                    u"\", which cannot be read (it is a folder), so every HTTPS request will fail"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(caFileProblem({c.caFile}), c.problem) << c.caFile;
}

} // namespace
} // namespace tb
