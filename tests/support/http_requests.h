// The GET requests the HTTP client tests send to the substitute services and the test TLS
// server, with time-outs that a loaded machine still meets.
#pragma once

#include "spotify/transport/http_client.h"

#include <chrono>
#include <string>

namespace tb::test {

inline HttpRequest getFrom(const std::string& url) {
    HttpRequest request;
    request.url = url;
    request.connectTimeout = std::chrono::seconds(10);
    request.readTimeout = std::chrono::seconds(10);
    return request;
}

// The Web API's resources want a token; any one does for the substitute services.
inline HttpRequest getWithTokenFrom(const std::string& url) {
    HttpRequest request = getFrom(url);
    request.headers = {{"Authorization", "Bearer t"}};
    return request;
}

} // namespace tb::test
