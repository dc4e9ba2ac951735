// The substitute Spotify services (tools/substitute_spotify.py) as a child process of a test:
// started in the constructor, stopped in the destructor. Its module text says how answers
// are scripted. A Windows test program cannot start it (Wine runs no Linux programs), so
// there tests/support/with_substitute.py starts one for the whole program, every instance
// reaches that one, and each starts by resetting it.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace tb::test {

// Four TLS listeners that differ only in their certificate, and one that never speaks.
enum class Listener { Good, WrongHost, Expired, Untrusted, Stall };

struct RecordedRequest {
    std::string listener; // "https", "wrong_host", ...
    std::string method;
    std::string path;
    std::string query;                                        // as sent, without the "?"
    std::vector<std::pair<std::string, std::string>> headers; // as received, in order
    std::string body;                                         // exact bytes
    int status = 0;                                           // answered; 0 for none
    int peerPort = 0;        // the client's port: another one means another connection
    bool tlsResumed = false; // the connection resumed an earlier TLS session
    std::string alpn;        // the protocol chosen over ALPN; empty when none was
    std::string httpVersion; // of the request line: "HTTP/1.1"

    // The first header of that name, compared without regard to case; empty when absent.
    std::string header(std::string_view name) const;
};

class SubstituteServer {
public:
    struct Options {
        std::string clientId;     // when set, the accounts service accepts only this client
        std::string clientSecret; // when set, required where no PKCE verifier stands in
        std::string picturesDir;  // files served under /pictures/
    };

    SubstituteServer();
    explicit SubstituteServer(const Options& options);
    ~SubstituteServer();
    SubstituteServer(const SubstituteServer&) = delete;
    SubstituteServer& operator=(const SubstituteServer&) = delete;

    // "https://localhost:PORT" followed by pathAndQuery.
    std::string url(std::string_view pathAndQuery, Listener listener = Listener::Good) const;
    int port(Listener listener) const;
    // The control port, the one that speaks plain HTTP: "/requests" there answers 200 with JSON.
    std::string plainUrl(std::string_view pathAndQuery) const;
    // The test CA that signed the good listener's certificate: trust it and nothing else.
    const std::string& caFile() const { return caFile_; }
    const std::string& logFile() const { return logFile_; }

    // Replaces the script of a path (query ignored) with one ANSWER object or a JSON array of
    // them; the last answer stays for every later request. "[]" removes the script.
    void script(std::string_view path, std::string_view answersJson);
    // Drops every script and the record of requests.
    void reset();
    // Every access token issued so far runs out; "check_token" answers then refuse them.
    void expireTokens();
    // The requests so far, oldest first; with a path, those to that path only.
    std::vector<RecordedRequest> requests(std::string_view path = {}) const;

    // A loopback port on which nothing listens (free a moment ago).
    static int unusedPort();

private:
    void takeReadyLine(const std::string& line);
    void stop();
    std::string control(const std::string& method, const std::string& target,
                        const std::string& body) const;

    pid_t pid_ = -1;
    int stdinPipe_ = -1; // closing it also stops the server, should this process die
    int ports_[5] = {};
    int controlPort_ = 0;
    std::string caFile_;
    std::string logFile_;
};

} // namespace tb::test
