/*
 * Sends the Web API's GET requests and brings their outcome back to the user-interface thread.
 * prepare() builds the request, execute() sends it and sorts the result into a RestResponse or a
 * RestRequestFailed, and ExecuteAsync runs that on a detached worker and passes the result to one
 * of its callbacks. The workers are counted in one atomic, gWorkers, which both a
 * RequestWorkerScope object and its static start() raise and lower.
 */
#include "spotify/web_api/rest_client.h"

#include "common/detached_thread.h"
#include "common/ui_thread.h"
#include "common/utf.h"
#include "common/version.h"
#include "spotify/transport/body_decoding.h"

#include <atomic>
#include <optional>

namespace tb {

namespace {
std::atomic<int> gWorkers{0};
} // namespace

RestResponse::RestResponse(int status, std::u16string content, std::string retryAfter)
    : status_(status), content_(std::move(content)), retryAfter_(std::move(retryAfter)) {}

JsonValue RestResponse::JSONValue() const {
    // Copies of a response made after the first parse share the document. The returned value
    // points into it, so some copy of the response must outlive that value. The first call writes
    // json_ without a lock, so threads must not share one response object here.
    if (!json_)
        json_ = std::make_shared<JsonDocument>(toUtf8(content_));
    return json_->root();
}

RestClient::RestClient(std::shared_ptr<HttpClient> http,
                       std::shared_ptr<const OAuth2Authenticator> auth, std::string baseUrl,
                       RequestTimeouts timeouts)
    : http_(std::move(http)), auth_(std::move(auth)), baseUrl_(std::move(baseUrl)),
      timeouts_(timeouts) {}

HttpRequest RestClient::prepare(const std::string& resource) const {
    HttpRequest request;
    request.method = "GET";
    request.url = baseUrl_ + "/" + resource;
    // Must come after the URL is set: for a token that is not a bearer one, the credential is
    // appended to the URL itself.
    auth_->authenticate(request);
    request.headers.emplace_back("Accept", "application/json, text/plain; q=0.9, text/html;q=0.8,");
    request.headers.emplace_back("Accept-Charset", "UTF-8, *;q=0.8");
    request.headers.emplace_back("User-Agent", std::string("Tunebeacon/") + kVersion);
    request.connectTimeout = timeouts_.connect;
    request.readTimeout = timeouts_.read;
    request.totalTimeout = timeouts_.total;
    request.maxBodyBytes = kServiceBodyLimit;
    request.answerOverLimit = true; // a 200 with such a body is one that is not JSON
    request.followRedirects = true;
    return request;
}

RestResponse RestClient::execute(const std::string& resource) const {
    HttpResponse answer;
    try {
        answer = http_->send(prepare(resource));
    } catch (const TransportError& e) {
        // Carries no status, so status() is 0 and a caller can tell a transport failure from a
        // server error.
        throw RestRequestFailed(e.what());
    }
    // Statuses below 500, such as 401, 403 or 429, are returned as ordinary responses, and judging
    // them is left to the caller. Retry-After goes along on either path.
    if (answer.status >= 500)
        throw RestRequestFailed("HTTP status " + std::to_string(answer.status), answer.status,
                                answer.header("Retry-After"));
    // A body over the limit is one that is not JSON, whichever client brought it.
    if (answer.bodyOverLimit || answer.body.size() > kServiceBodyLimit)
        return RestResponse(answer.status, {}, answer.header("Retry-After"));
    return RestResponse(answer.status, decodeBody(answer.body, answer.header("Content-Type")),
                        answer.header("Retry-After"));
}

RequestWorkerScope::RequestWorkerScope() {
    ++gWorkers;
}
RequestWorkerScope::~RequestWorkerScope() {
    --gWorkers;
}

void RequestWorkerScope::start(std::function<void()> work, ThreadPlacement placement) {
    ++gWorkers; // counted from before the thread exists, so no gap shows none running
    auto counted = [work = std::move(work)] {
        try {
            work();
        } catch (...) {
        }
        // Placed after the catch, so work that throws still lowers the count; an exception leaving
        // the thread's function would end the program.
        --gWorkers;
    };
    try {
        startDetachedThread(std::move(counted), placement);
    } catch (...) {
        // No thread took over the work, so the count raised above is taken back here before the
        // caller sees the exception.
        --gWorkers;
        throw;
    }
}

// The worker holds the client by shared ownership but the UiThread only by reference, so that
// object must outlive the workers started with it.
void ExecuteAsync(std::shared_ptr<const RestClient> client, std::string resource, UiThread& ui,
                  std::function<void(RestResponse)> completion, std::function<void()> ended,
                  std::function<void(const RestRequestFailed&)> failed) {
    // The user-interface thread has nothing to do until the answer comes, and the answer is
    // handed back to it: on its processor the whole request runs with warm caches, and both
    // hand-overs are switches on one processor rather than wake-ups of another.
    RequestWorkerScope::start(
        [client = std::move(client), resource = std::move(resource), &ui,
         completion = std::move(completion), ended = std::move(ended),
         failed = std::move(failed)]() mutable {
            // At most one of the two gets filled. An exception other than RestRequestFailed leaves
            // both empty, and then only ended runs.
            std::optional<RestResponse> response;
            std::optional<RestRequestFailed> failure;
            try {
                response = client->execute(resource);
            } catch (const RestRequestFailed& e) {
                failure = e;
            } catch (...) {
            }
            if (response) {
                // Capturing the worker's locals by reference works because this call waits until
                // the callback is done. The worker is therefore still counted while completion
                // runs.
                ui.invokeAndWait([&] {
                    try {
                        completion(std::move(*response));
                    } catch (...) {
                    }
                    ended();
                });
            } else if (failure && failed) {
                // This callback owns all it uses, so unlike the one above it does not depend on
                // the worker's frame. ended follows the catch, and so runs even when failed
                // throws.
                ui.post([failure = std::move(*failure), failed = std::move(failed),
                         ended = std::move(ended)] {
                    try {
                        failed(failure);
                    } catch (...) {
                    }
                    ended();
                });
            } else {
                // Also taken for a RestRequestFailed when the caller gave no failed handler.
                ui.post(std::move(ended));
            }
        },
        ThreadPlacement::BesideStarter);
}

int runningRequestWorkers() {
    return gWorkers.load();
}

} // namespace tb
