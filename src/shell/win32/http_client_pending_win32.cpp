// Stand-in for the Windows HTTPS client until the WinHTTP one is built in: every request
// fails as a transport failure would, which the program shows as nothing having changed.
#include "spotify/http_client.h"

namespace tb {

namespace {
class PendingHttpClient : public HttpClient {
public:
    HttpResponse send(const HttpRequest&) override {
        throw TransportError("no HTTPS client in this build");
    }
};
} // namespace

std::unique_ptr<HttpClient> makePlatformHttpClient(const HttpClientOptions&) {
    return std::make_unique<PendingHttpClient>();
}

} // namespace tb
