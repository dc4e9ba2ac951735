// HttpClient on libcurl with OpenSSL.
//
// Building a certificate store from a CA bundle costs about twenty times a whole TLS request on
// loopback, and libcurl keeps the built store in the multi handle a transfer runs in. So every
// request runs in a multi handle taken from a small pool, and only connections are thrown away
// after each request.
//
// Every request opens a new connection, so the TLS sessions of all of a client's requests are
// kept in one share: a request on any thread, in any pooled handle, resumes the session of the
// same host and port instead of a full handshake. HTTP/1.1 is pinned: with one request per
// connection, HTTP/2 would add only its preface and settings frames.
#include "spotify/transport/http_client.h"
#include "spotify/transport/http_header_lines.h"

#include "common/ascii_case.h"
#include "common/trim.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string_view>

namespace tb {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t maxIdleHandles = 4;
constexpr long maxRedirects = 10;
// How long libcurl may keep a built store before it reads the bundle again.
constexpr long caCacheSeconds = 24 * 60 * 60;

void startCurlOnce() {
    static const CURLcode started = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (started != CURLE_OK) {
        throw TransportError(std::string("The HTTPS library could not start: ") +
                             curl_easy_strerror(started));
    }
}

// A multi handle that keeps the built CA store between requests, and the easy handle that runs
// the requests in it.
struct Handles {
    Handles() : multi(curl_multi_init()), easy(curl_easy_init()) {
        if (multi == nullptr || easy == nullptr) {
            release();
            throw TransportError("Out of memory for an HTTPS request");
        }
    }
    ~Handles() { release(); }
    Handles(const Handles&) = delete;
    Handles& operator=(const Handles&) = delete;

    // The cookie jar lives in the easy handle, and no cookie may pass to a later request.
    void renewEasy() {
        curl_easy_cleanup(easy);
        easy = curl_easy_init();
        if (easy == nullptr)
            throw TransportError("Out of memory for an HTTPS request");
    }

    void release() {
        if (easy != nullptr)
            curl_easy_cleanup(easy);
        if (multi != nullptr)
            curl_multi_cleanup(multi);
        easy = nullptr;
        multi = nullptr;
    }

    CURLM* multi;
    CURL* easy;
};

// The TLS session cache that every easy handle of one client uses. libcurl offers a session
// only to the host name and port it came from, with the same verification settings, and
// verifies the certificate of every full handshake as it does without the share.
class SessionShare {
public:
    // The first of a client's handles, so libcurl is started here.
    SessionShare() {
        startCurlOnce();
        share_ = curl_share_init();
        if (share_ == nullptr)
            throw TransportError("Out of memory for an HTTPS request");
        const curl_lock_function lock = &SessionShare::lock;
        const curl_unlock_function unlock = &SessionShare::unlock;
        if (curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, lock) != CURLSHE_OK ||
            curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, unlock) != CURLSHE_OK ||
            curl_share_setopt(share_, CURLSHOPT_USERDATA, this) != CURLSHE_OK ||
            curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) != CURLSHE_OK) {
            curl_share_cleanup(share_);
            throw TransportError("HTTPS set-up failed: the TLS session cache");
        }
    }
    // Only once no easy handle uses it: libcurl refuses to free a share still in use.
    ~SessionShare() { curl_share_cleanup(share_); }
    SessionShare(const SessionShare&) = delete;
    SessionShare& operator=(const SessionShare&) = delete;

    CURLSH* handle() const { return share_; }

private:
    // Requests on several threads reach the cache at once, each from its own easy handle.
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) noexcept {
        static_cast<SessionShare*>(user)->mutexFor(data).lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) noexcept {
        static_cast<SessionShare*>(user)->mutexFor(data).unlock();
    }
    std::mutex& mutexFor(curl_lock_data data) {
        const auto index = static_cast<std::size_t>(data);
        return mutexes_[index < mutexes_.size() ? index : 0];
    }

    CURLSH* share_ = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes_;
};

class HandlePool {
public:
    std::unique_ptr<Handles> take() {
        {
            std::lock_guard lock(mutex_);
            if (!idle_.empty()) {
                auto handles = std::move(idle_.back());
                idle_.pop_back();
                return handles;
            }
        }
        return std::make_unique<Handles>();
    }

    void giveBack(std::unique_ptr<Handles> handles) {
        std::lock_guard lock(mutex_);
        if (idle_.size() < maxIdleHandles)
            idle_.push_back(std::move(handles));
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<Handles>> idle_;
};

struct HeaderList {
    ~HeaderList() { curl_slist_free_all(list); }
    void add(const std::string& line) {
        curl_slist* grown = curl_slist_append(list, line.c_str());
        if (grown == nullptr)
            throw TransportError("Out of memory for an HTTPS request");
        list = grown;
    }
    curl_slist* list = nullptr;
};

bool hasHeader(const HttpRequest& request, std::string_view name) {
    return std::any_of(request.headers.begin(), request.headers.end(), [&](const auto& header) {
        return equalsIgnoringAsciiCase(header.first, name);
    });
}

// The request's headers exactly, in order: libcurl adds only Host and the body's length.
void buildHeaders(const HttpRequest& request, HeaderList& list) {
    for (const auto& [name, value] : request.headers) {
        requireSendableHeader(name, value);
        // "Name;" is libcurl's way of sending a header with an empty value.
        list.add(value.empty() ? name + ";" : name + ": " + value);
    }
    if (!hasHeader(request, "Accept"))
        list.add("Accept:");
    if (!hasHeader(request, "Content-Type"))
        list.add("Content-Type:");
    if (!hasHeader(request, "Expect"))
        list.add("Expect:");
}

// The state of one exchange, shared with libcurl's callbacks.
struct Exchange {
    explicit Exchange(const HttpRequest& r) : request(r) {}

    const HttpRequest& request;
    HttpResponse response;
    bool bodyTooLong = false;
    bool connected = false;
    // What went wrong inside a callback: no exception may unwind through libcurl's C frames,
    // so the callback stops the transfer and the failure is reported once libcurl returns.
    // A fixed buffer, since keeping the text must not fail when memory has run out.
    bool failedInCallback = false;
    char callbackFailure[128] = {};
    Clock::time_point lastActivity = Clock::now();
    curl_off_t uploaded = 0;
    char error[CURL_ERROR_SIZE] = {};

    void active() noexcept { lastActivity = Clock::now(); }

    bool readTimedOut(Clock::time_point now) const {
        return connected && request.readTimeout.count() > 0 &&
               now - lastActivity >= request.readTimeout;
    }

    int pollMilliseconds(Clock::time_point now) const {
        if (!connected || request.readTimeout.count() <= 0)
            return 1000;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            lastActivity + request.readTimeout - now);
        return static_cast<int>(std::clamp<long long>(left.count() + 1, 1, 1000));
    }

    void failed(const char* what) noexcept {
        failedInCallback = true;
        std::snprintf(callbackFailure, sizeof callbackFailure, "%s", what);
    }
};

void keepBody(Exchange& exchange, const char* data, size_t bytes) {
    const std::size_t limit = exchange.request.maxBodyBytes;
    if (limit != 0 && exchange.response.body.size() + bytes > limit) {
        exchange.bodyTooLong = true;
        return;
    }
    exchange.response.body.append(data, bytes);
}

size_t onBody(char* data, size_t size, size_t count, void* user) noexcept {
    auto* exchange = static_cast<Exchange*>(user);
    const size_t bytes = size * count;
    exchange->active();
    try {
        keepBody(*exchange, data, bytes);
    } catch (const std::exception& e) {
        exchange->failed(e.what());
    } catch (...) {
        exchange->failed("unknown failure");
    }
    return exchange->bodyTooLong || exchange->failedInCallback ? CURL_WRITEFUNC_ERROR : bytes;
}

void keepHeaderLine(Exchange& exchange, std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    if (line.substr(0, 5) == "HTTP/") {
        // Each answer of a redirect chain, and each interim 1xx, starts over.
        exchange.response.headers.clear();
        exchange.response.body.clear();
    } else {
        addHeaderLine(exchange.response.headers, line);
    }
}

size_t onHeader(char* data, size_t size, size_t count, void* user) noexcept {
    auto* exchange = static_cast<Exchange*>(user);
    const size_t bytes = size * count;
    exchange->active();
    try {
        keepHeaderLine(*exchange, std::string_view(data, bytes));
    } catch (const std::exception& e) {
        exchange->failed(e.what());
        return 0; // anything but the bytes given ends the transfer
    } catch (...) {
        exchange->failed("unknown failure");
        return 0;
    }
    return bytes;
}

int onConnected(void* user, char*, char*, int, int) noexcept {
    auto* exchange = static_cast<Exchange*>(user);
    exchange->connected = true;
    exchange->active();
    return CURL_PREREQFUNC_OK;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) noexcept {
    auto* exchange = static_cast<Exchange*>(user);
    if (uploaded != exchange->uploaded) {
        exchange->uploaded = uploaded;
        exchange->active();
    }
    return 0;
}

bool startsSecure(const std::string& url) {
    return url.size() >= 8 &&
           equalsIgnoringAsciiCase(std::string_view(url).substr(0, 8), "https://");
}

template <typename T> void set(CURL* easy, CURLoption option, T value) {
    const CURLcode result = curl_easy_setopt(easy, option, value);
    if (result != CURLE_OK)
        throw TransportError(std::string("HTTPS set-up failed: ") + curl_easy_strerror(result));
}

void configure(CURL* easy, const HttpRequest& request, const HttpClientOptions& options,
               CURLSH* sessions, Exchange& exchange, HeaderList& headers) {
    set(easy, CURLOPT_URL, request.url.c_str());
    set(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    set(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    set(easy, CURLOPT_NOSIGNAL, 1L);
    set(easy, CURLOPT_ERRORBUFFER, exchange.error);

    set(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    set(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caFile.empty())
        set(easy, CURLOPT_CAINFO, options.caFile.c_str());
    // A CA directory is searched afresh for every connection and keeps libcurl from caching.
    set(easy, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    set(easy, CURLOPT_CA_CACHE_TIMEOUT, caCacheSeconds);

    set(easy, CURLOPT_FRESH_CONNECT, 1L);
    set(easy, CURLOPT_FORBID_REUSE, 1L);
    // On every request, as every other option: a pooled handle comes reset or renewed.
    set(easy, CURLOPT_SHARE, sessions);

    if (request.method == "GET" && request.body.empty()) {
        set(easy, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        set(easy, CURLOPT_NOBODY, 1L);
    } else {
        if (request.method == "POST" || !request.body.empty()) {
            set(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            set(easy, CURLOPT_POSTFIELDS, request.body.data());
        }
        if (request.method != "POST")
            set(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    buildHeaders(request, headers);
    set(easy, CURLOPT_HTTPHEADER, headers.list);

    set(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeout.count()));
    set(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.totalTimeout.count()));

    if (request.followRedirects) {
        set(easy, CURLOPT_FOLLOWLOCATION, 1L);
        set(easy, CURLOPT_MAXREDIRS, maxRedirects);
        // Never from HTTPS down to plain HTTP: the answer would come unauthenticated.
        set(easy, CURLOPT_REDIR_PROTOCOLS_STR, startsSecure(request.url) ? "https" : "http,https");
    }
    if (request.cookies)
        set(easy, CURLOPT_COOKIEFILE, ""); // the cookie engine on, with nothing to read

    set(easy, CURLOPT_HEADERFUNCTION, onHeader);
    set(easy, CURLOPT_HEADERDATA, &exchange);
    set(easy, CURLOPT_WRITEFUNCTION, onBody);
    set(easy, CURLOPT_WRITEDATA, &exchange);
    set(easy, CURLOPT_PREREQFUNCTION, onConnected);
    set(easy, CURLOPT_PREREQDATA, &exchange);
    set(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
    set(easy, CURLOPT_XFERINFODATA, &exchange);
    set(easy, CURLOPT_NOPROGRESS, 0L);
}

[[noreturn]] void fail(const Exchange& exchange, CURLcode result) {
    if (exchange.failedInCallback)
        throw TransportError(std::string("The answer could not be kept: ") +
                             exchange.callbackFailure);
    if (exchange.bodyTooLong) {
        throw TransportError("The answer's body is longer than " +
                             std::to_string(exchange.request.maxBodyBytes) + " bytes");
    }
    // libcurl's texts name hosts, ports and causes, never a URL's query.
    throw TransportError(exchange.error[0] != '\0' ? std::string(exchange.error)
                                                   : std::string(curl_easy_strerror(result)));
}

// Runs the transfer to its end, watching for the read time-out that libcurl has no
// millisecond setting for.
void run(Handles& handles, Exchange& exchange) {
    CURLMcode added = curl_multi_add_handle(handles.multi, handles.easy);
    if (added != CURLM_OK)
        throw TransportError(std::string("HTTPS set-up failed: ") + curl_multi_strerror(added));
    struct Detach {
        ~Detach() { curl_multi_remove_handle(h.multi, h.easy); }
        Handles& h;
    } detach{handles};

    for (;;) {
        int running = 0;
        const CURLMcode performed = curl_multi_perform(handles.multi, &running);
        if (performed != CURLM_OK)
            throw TransportError(std::string("HTTPS failed: ") + curl_multi_strerror(performed));
        if (running == 0)
            break;
        const auto now = Clock::now();
        if (exchange.readTimedOut(now)) {
            throw TransportError("No answer data for " +
                                 std::to_string(exchange.request.readTimeout.count()) +
                                 " milliseconds");
        }
        const CURLMcode polled =
            curl_multi_poll(handles.multi, nullptr, 0, exchange.pollMilliseconds(now), nullptr);
        if (polled != CURLM_OK)
            throw TransportError(std::string("HTTPS failed: ") + curl_multi_strerror(polled));
    }

    CURLcode result = CURLE_OK;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(handles.multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == handles.easy)
            result = message->data.result;
    }
    const bool droppedBody =
        exchange.bodyTooLong && exchange.request.answerOverLimit && !exchange.failedInCallback;
    if (result != CURLE_OK && !droppedBody)
        fail(exchange, result);
    long status = 0;
    curl_easy_getinfo(handles.easy, CURLINFO_RESPONSE_CODE, &status);
    exchange.response.status = static_cast<int>(status);
    if (droppedBody) {
        exchange.response.body.clear();
        exchange.response.body.shrink_to_fit();
        exchange.response.bodyOverLimit = true;
    }
}

class CurlHttpClient final : public HttpClient {
public:
    explicit CurlHttpClient(HttpClientOptions options) : options_(std::move(options)) {}

    HttpResponse send(const HttpRequest& request) override {
        auto handles = pool_.take();
        Exchange exchange(request);
        try {
            HeaderList headers;
            configure(handles->easy, request, options_, sessions_.handle(), exchange, headers);
            run(*handles, exchange);
        } catch (...) {
            finish(std::move(handles), request);
            throw;
        }
        finish(std::move(handles), request);
        return std::move(exchange.response);
    }

private:
    // An idle handle must not point at this call's buffers, nor keep its cookies.
    void finish(std::unique_ptr<Handles> handles, const HttpRequest& request) {
        try {
            if (request.cookies)
                handles->renewEasy();
            else
                curl_easy_reset(handles->easy);
        } catch (const TransportError&) {
            return;
        }
        pool_.giveBack(std::move(handles));
    }

    HttpClientOptions options_;
    // Before the pool, so that it is freed after every easy handle that uses it.
    SessionShare sessions_;
    HandlePool pool_;
};

} // namespace

std::unique_ptr<HttpClient> makePlatformHttpClient(const HttpClientOptions& options) {
    return std::make_unique<CurlHttpClient>(options);
}

} // namespace tb
