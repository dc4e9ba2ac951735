/*
 * Scans an answer's headers in order and fills client options from the process environment.
 */
#include "spotify/http_client.h"

#include "common/ascii_case.h"

#include <algorithm>
#include <cstdlib>

namespace tb {

std::string HttpResponse::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringAsciiCase(key, name))
            return value;
    }
    return {};
}

HttpClientOptions httpClientOptionsFromEnvironment() {
    HttpClientOptions options;
    // A variable set to nothing leaves caFile empty, just as an unset one does.
    if (const char* caFile = std::getenv("TUNEBEACON_CA_FILE"))
        options.caFile = caFile;
    return options;
}

} // namespace tb
