#include "spotify/http_client.h"

#include <algorithm>
#include <cstdlib>

namespace tb {

namespace {

bool equalIgnoringAsciiCase(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        return lower(x) == lower(y);
    });
}

} // namespace

std::string HttpResponse::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (equalIgnoringAsciiCase(key, name))
            return value;
    }
    return {};
}

HttpClientOptions httpClientOptionsFromEnvironment() {
    HttpClientOptions options;
    if (const char* caFile = std::getenv("TUNEBEACON_CA_FILE"))
        options.caFile = caFile;
    return options;
}

} // namespace tb
