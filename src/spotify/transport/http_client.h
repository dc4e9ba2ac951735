// One HTTPS request and its whole answer. Server certificates are always verified.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tb {

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers; // sent in this order
    std::string body;
    std::chrono::milliseconds connectTimeout{30000};
    // Longest wait for the next bytes of the answer.
    std::chrono::milliseconds readTimeout{30000};
    // Limit on the whole exchange; zero for none.
    std::chrono::milliseconds totalTimeout{0};
    bool followRedirects = false;
    bool cookies = false;
    // A body longer than this fails the request; zero for no limit.
    std::size_t maxBodyBytes = 0;
    // With a body over maxBodyBytes, the answer still comes back, with its status and headers,
    // bodyOverLimit set and no body: for callers that treat such a body as unreadable.
    bool answerOverLimit = false;
};

// The time-outs of the Web API and accounts requests. The total one keeps an answer that
// trickles in, each piece within the read time-out, from holding a request forever.
struct RequestTimeouts {
    std::chrono::milliseconds connect{30000};
    std::chrono::milliseconds read{30000};
    std::chrono::milliseconds total{30000};
};

// The largest body kept of a Web API or accounts answer. Their real answers are a few KiB; a
// bigger one is not what the program asked for, and an endless one must not fill the memory.
constexpr std::size_t kServiceBodyLimit = 1024 * 1024;

struct HttpResponse {
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers; // of the final answer
    std::string body;                                         // raw bytes
    // The body was longer than the request allowed and was dropped (see answerOverLimit).
    bool bodyOverLimit = false;

    // The first header of that name, compared without regard to case; empty when absent.
    std::string header(const std::string& name) const;
};

// A failure below HTTP: name resolution, connection, TLS, certificate, time-out, a body over
// its limit. what() names the cause and never holds a credential.
class TransportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class HttpClient {
public:
    virtual ~HttpClient() = default;
    // Opens a connection of its own and closes it at the end; safe to call from several
    // threads at once. Throws TransportError.
    virtual HttpResponse send(const HttpRequest& request) = 0;
};

struct HttpClientOptions {
    // PEM file of CA certificates trusted instead of the system's store; empty for the system.
    std::string caFile;
};

// caFile from TUNEBEACON_CA_FILE when that is set and not empty: the tests' and the substitute
// servers' own CA, trusted for every request of the program.
HttpClientOptions httpClientOptionsFromEnvironment();

// Why every HTTPS request will fail for want of the CA file of the options: it is missing, a
// folder, or cannot be opened. Empty when there is none to read or it can be read.
std::u16string caFileProblem(const HttpClientOptions& options);

// The platform's own client, in this process: libcurl on Linux, WinHTTP on Windows.
std::unique_ptr<HttpClient> makePlatformHttpClient(const HttpClientOptions& options);

// The client the program itself uses. On Linux that is the HTTPS module beside the program,
// loaded with the first request (https_module.h), so that a start pays nothing for libcurl
// and OpenSSL; on Windows, whose HTTPS library is part of the system, the platform's client.
std::unique_ptr<HttpClient> makeProgramHttpClient(const HttpClientOptions& options);

} // namespace tb
