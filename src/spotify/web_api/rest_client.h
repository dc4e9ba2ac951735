// RESTClient1 and its request/response records: GET requests against the Web API, each on a
// worker thread of its own, with the completion handed to the user-interface thread.
#pragma once

#include "common/detached_thread.h"
#include "spotify/transport/http_client.h"
#include "spotify/web_api/json_reading.h"
#include "spotify/web_api/oauth2_authenticator.h"

#include <functional>
#include <memory>
#include <string>

namespace tb {

class UiThread;

// respNowPlaying, respProfile. Each run of its request replaces it whole.
class RestResponse {
public:
    RestResponse() = default;
    RestResponse(int status, std::u16string content, std::string retryAfter = {});

    int StatusCode() const { return status_; }
    // The answer's Retry-After header as it came; empty when it had none.
    const std::string& RetryAfter() const { return retryAfter_; }
    // The content parsed as JSON on first use; absent when empty or not JSON.
    JsonValue JSONValue() const;

private:
    int status_ = 0;
    std::u16string content_;
    std::string retryAfter_;
    mutable std::shared_ptr<JsonDocument> json_;
};

// A failed request: a transport failure or an answer with status 500 or above.
class RestRequestFailed : public std::runtime_error {
public:
    explicit RestRequestFailed(const std::string& what, int status = 0, std::string retryAfter = {})
        : std::runtime_error(what), status_(status), retryAfter_(std::move(retryAfter)) {}

    // The answer's status; 0 for a transport failure.
    int status() const { return status_; }
    // The answer's Retry-After header as it came; empty when it had none.
    const std::string& retryAfter() const { return retryAfter_; }

private:
    int status_;
    std::string retryAfter_;
};

class RestClient {
public:
    RestClient(std::shared_ptr<HttpClient> http, std::shared_ptr<const OAuth2Authenticator> auth,
               std::string baseUrl, RequestTimeouts timeouts = {});

    // The whole exchange for one resource, on the calling thread. Throws RestRequestFailed.
    RestResponse execute(const std::string& resource) const;

    // The request exactly as it goes out, credential included.
    HttpRequest prepare(const std::string& resource) const;

private:
    std::shared_ptr<HttpClient> http_;
    std::shared_ptr<const OAuth2Authenticator> auth_;
    std::string baseUrl_;
    RequestTimeouts timeouts_;
};

// ExecuteAsync: runs the request on a new worker thread that releases itself. When it does
// not fail, `completion` runs on the user-interface thread with the response while the
// worker waits; an exception escaping it is dropped. When it fails, `failed` (if given) runs
// there with the failure instead, its exceptions dropped too. `ended` then runs on the
// user-interface thread in every case. Nothing runs once the user-interface thread has shut
// down.
void ExecuteAsync(std::shared_ptr<const RestClient> client, std::string resource, UiThread& ui,
                  std::function<void(RestResponse)> completion, std::function<void()> ended,
                  std::function<void(const RestRequestFailed&)> failed = {});

// Workers still running; the program ends without waiting for them.
int runningRequestWorkers();

// Counts the calling thread as a running worker while it lives.
class RequestWorkerScope {
public:
    RequestWorkerScope();
    ~RequestWorkerScope();
    RequestWorkerScope(const RequestWorkerScope&) = delete;
    RequestWorkerScope& operator=(const RequestWorkerScope&) = delete;

    // Runs the work on a new counted thread that releases itself. Throws std::system_error
    // when no thread can start.
    static void start(std::function<void()> work,
                      ThreadPlacement placement = ThreadPlacement::Anywhere);
};

} // namespace tb
