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
};

// The connect and read time-outs of the Web API and accounts requests.
struct RequestTimeouts {
    std::chrono::milliseconds connect{30000};
    std::chrono::milliseconds read{30000};
};

struct HttpResponse {
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers; // of the final answer
    std::string body;                                         // raw bytes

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

std::unique_ptr<HttpClient> makePlatformHttpClient(const HttpClientOptions& options);

} // namespace tb
