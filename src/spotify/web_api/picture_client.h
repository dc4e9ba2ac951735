// IdHTTP1: fetches the profile picture, on the user-interface thread, and the covers for
// streaming software, each on a worker of its own. It has a firm limit on time and size: a
// slow or endless host cannot freeze the window for long, nor hold a worker.
#pragma once

#include "spotify/transport/http_client.h"

#include <chrono>
#include <memory>
#include <string>

namespace tb {

class PictureClient {
public:
    static constexpr std::chrono::milliseconds kTimeLimit{5000};
    static constexpr std::size_t kSizeLimit = 4 * 1024 * 1024;

    explicit PictureClient(std::shared_ptr<HttpClient> http) : http_(std::move(http)) {}

    // The body of a GET over HTTPS that answered below 300; redirects are not followed. Throws
    // TransportError (also for an address that is not https), or std::runtime_error for a
    // status of 300 or above.
    std::string get(const std::u16string& url) const;

    // The request as it goes out.
    static HttpRequest prepare(const std::u16string& url);

private:
    std::shared_ptr<HttpClient> http_;
};

} // namespace tb
