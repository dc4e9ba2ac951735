// A TLS server of the tests' own on 127.0.0.1, on OpenSSL, that shows what a client's handshakes
// offered: whether a ClientHello offered a session to resume and whether it was resumed, the
// server name and the ALPN protocols it asked for, and the request line that followed. It takes
// one connection at a time on a thread of its own and answers every request with the same 200.
// Its certificates are the tests' set of tools/make_test_certs.py, as the substitute services'.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct ssl_ctx_st;

namespace tb::test {

// The good certificate (localhost, 127.0.0.1, ::1, signed by the test CA) and its three faults.
enum class ServerCertificate { Good, WrongHost, Expired, Untrusted };

// What one connection showed, whether or not its handshake completed.
struct TlsConnection {
    // The ClientHello carried a TLS 1.3 pre_shared_key or a non-empty TLS 1.2 session ticket.
    bool offeredSession = false;
    bool resumed = false;
    std::string serverName;               // empty when the client sent none
    std::vector<std::string> alpnOffered; // in the client's order; empty when it offered none
    std::string requestLine;              // "GET /path HTTP/1.1"; empty when no request came
};

class TlsTestServer {
public:
    // The server accepts h2 and http/1.1 over ALPN, h2 first, as the Web API's hosts do.
    explicit TlsTestServer(ServerCertificate certificate = ServerCertificate::Good);
    ~TlsTestServer();
    TlsTestServer(const TlsTestServer&) = delete;
    TlsTestServer& operator=(const TlsTestServer&) = delete;

    int port() const { return port_; }
    // "https://HOST:PORT" followed by path.
    std::string url(std::string_view host, std::string_view path = "/") const;
    // The test CA, which signed every certificate but the untrusted one.
    const std::string& caFile() const { return caFile_; }

    // Later connections get this certificate and new session ticket keys, so no session that
    // the server gave out before can be resumed.
    void serveWith(ServerCertificate certificate);

    // The first count connections, oldest first, once that many have ended; fails after a
    // generous wait.
    std::vector<TlsConnection> connections(std::size_t count) const;

    // From now on each request is read and then held, unanswered, until releaseAnswers: so a
    // client's request stays in flight while the test does something else.
    void holdAnswers();
    void releaseAnswers();
    // Returns once a request is held; fails after a generous wait.
    void waitForHeldRequest() const;

private:
    void serve();
    void serveConnection(int socket);
    void holdWhileAsked();
    std::shared_ptr<ssl_ctx_st> currentContext() const;

    std::string certificates_;
    std::string caFile_;
    int listener_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    int port_ = 0;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::shared_ptr<ssl_ctx_st> context_;
    bool holding_ = false;
    bool heldRequest_ = false;
    std::vector<TlsConnection> connections_;
    std::thread thread_;
};

} // namespace tb::test
