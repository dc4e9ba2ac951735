// The HTTPS module's entry point: the libcurl client, made inside the module.
#include "spotify/transport/https_module.h"

#include <type_traits>

extern "C" __attribute__((visibility("default"))) tb::HttpClient*
tunebeacon_make_https_client(const tb::HttpClientOptions& options) {
    return tb::makePlatformHttpClient(options).release();
}

static_assert(std::is_same_v<decltype(tunebeacon_make_https_client), tb::MakeHttpsClient>);
