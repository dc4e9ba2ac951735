/*
 * Builds the program's HTTP client by handing the options to makePlatformHttpClient.
 */
#include "spotify/transport/http_client.h"

namespace tb {

std::unique_ptr<HttpClient> makeProgramHttpClient(const HttpClientOptions& options) {
    return makePlatformHttpClient(options);
}

} // namespace tb
