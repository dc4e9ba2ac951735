// An HttpClient whose answers a test scripts; it keeps every request it was given.
#pragma once

#include "spotify/transport/http_client.h"

#include <functional>
#include <mutex>
#include <vector>

namespace tb {

// One mutex guards the handler and the request list, so workers can send while the test's thread
// changes the script or reads what was sent.
class FakeHttpClient : public HttpClient {
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    // The request is recorded before the handler is checked, so one that ends in TransportError is
    // kept too. The handler is copied and runs outside the lock: it may itself call answer() or
    // requests() without deadlock.
    HttpResponse send(const HttpRequest& request) override {
        Handler handler;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
            handler = handler_;
        }
        if (!handler)
            throw TransportError("no route to host");
        return handler(request);
    }

    void answer(Handler handler) {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
    }
    // Every request is answered with this status, body and content type.
    void answer(int status, std::string body,
                std::string contentType = "application/json; charset=utf-8") {
        // The lambda holds copies of the arguments, which outlive this call.
        answer([=](const HttpRequest&) {
            HttpResponse r;
            r.status = status;
            r.body = body;
            r.headers.emplace_back("Content-Type", contentType);
            return r;
        });
    }
    // A copy, unaffected by later requests.
    std::vector<HttpRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    void forgetRequests() {
        std::lock_guard lock(mutex_);
        requests_.clear();
    }

private:
    mutable std::mutex mutex_;
    Handler handler_;
    std::vector<HttpRequest> requests_;
};

} // namespace tb
