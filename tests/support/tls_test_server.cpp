/*
 * Runs a small HTTPS server on a loopback port and records what each client showed in its
 * handshake. The constructor gets the certificates made, opens the listener and starts one thread,
 * which takes a connection through handshake, request, optional hold and answer before it accepts
 * the next. A callback on the ClientHello writes into that connection's record, which joins
 * connections_ once the exchange is over, even a failed one. Test and server threads share the
 * context, the hold flags and the records under mutex_ and signal changes through changed_. A byte
 * written to a pipe ends the thread.
 */
#include "support/tls_test_server.h"
#include "support/substitute_server_common.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tb::test {

namespace {

// The type numbers of TLS extensions, by which SSL_client_hello_get0_ext looks them up.
constexpr int kPreSharedKey = 41;
constexpr int kSessionTicket = 35;
constexpr int kServerName = 0;
constexpr int kAlpn = 16;
// A client that stops halfway holds the server no longer than this.
constexpr int kSocketTimeoutSeconds = 10;
// Checked before each piece is appended, so a head can pass it by at most one buffer of 4096
// bytes.
constexpr std::size_t kLongestHead = 64 * 1024;

// Takes the oldest entry off the calling thread's OpenSSL error queue, so it has to be called
// right after the call that failed.
std::string openSslError(const std::string& what) {
    char text[256] = {};
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    return what + ": " + text;
}

// The set is made once per set directory and kept while it has time to live; the script
// itself copes with other processes that make it at the same moment.
const std::string& certificateSet() {
    // The static's initializer runs the script on the first call; threads that call meanwhile wait
    // for it. If it throws, the next call tries again.
    static const std::string directory = [] {
        std::vector<std::string> args = {TUNEBEACON_PYTHON3, TUNEBEACON_MAKE_TEST_CERTS,
                                         TUNEBEACON_TEST_CERTS};
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Only the standard output is dropped. The error output stays the test's own, which is
        // where the failure message below sends the reader.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            fail(std::string("cannot start ") + argv[0] + ": " + std::strerror(spawned));
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // Turns down a script ended by a signal as well as one that exited with an error.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            fail("the test certificates could not be made (the error output says why)");
        return std::string(TUNEBEACON_TEST_CERTS);
    }();
    return directory;
}

// The name without its ending: makeContext adds ".pem" for the certificate chain and ".key" for
// the private key.
const char* fileName(ServerCertificate certificate) {
    switch (certificate) {
    case ServerCertificate::WrongHost:
        return "wrong_host";
    case ServerCertificate::Expired:
        return "expired";
    case ServerCertificate::Untrusted:
        return "untrusted";
    case ServerCertificate::Good:
        break;
    }
    return "good";
}

// Reads a two-byte length and the bytes it counts; false when they run past the end.
bool takeBlock(const unsigned char*& at, const unsigned char* end, int lengthBytes,
               std::string_view& block) {
    // lengthBytes is 1 or 2 in the calls below, and the length is big-endian: 00 0c gives 12. On
    // success at stands behind the block; on failure it may already have passed the length. The
    // block is a view into the input, not a copy.
    if (end - at < lengthBytes)
        return false;
    std::size_t length = 0;
    for (int i = 0; i < lengthBytes; ++i)
        length = (length << 8) | *at++;
    if (static_cast<std::size_t>(end - at) < length)
        return false;
    block = std::string_view(reinterpret_cast<const char*>(at), length);
    at += length;
    return true;
}

// The extension holds a two-byte length of the whole list, then names with one length byte each.
// For "h2" and "http/1.1" the list is 1 + 2 + 1 + 8 = 12 bytes long. A name that runs past the end
// stops the loop, and the names before it are kept.
std::vector<std::string> alpnProtocols(const unsigned char* data, std::size_t length) {
    std::vector<std::string> protocols;
    const unsigned char* at = data;
    std::string_view list;
    if (!takeBlock(at, data + length, 2, list))
        return protocols;
    at = reinterpret_cast<const unsigned char*>(list.data());
    const unsigned char* end = at + list.size();
    std::string_view name;
    while (at < end && takeBlock(at, end, 1, name))
        protocols.emplace_back(name);
    return protocols;
}

// Reads the first entry only: list length, a type byte that must be 0 for a host name, then the
// name with its two-byte length. For "localhost" the list is 1 + 2 + 9 = 12 bytes. Anything
// malformed gives an empty name.
std::string hostName(const unsigned char* data, std::size_t length) {
    const unsigned char* at = data;
    std::string_view list;
    if (!takeBlock(at, data + length, 2, list) || list.empty() || list[0] != 0)
        return {};
    at = reinterpret_cast<const unsigned char*>(list.data()) + 1;
    std::string_view name;
    if (!takeBlock(at, at + list.size() - 1, 2, name))
        return {};
    return std::string(name);
}

// OpenSSL calls this before it acts on the ClientHello, so the record is filled even when the
// handshake fails later. It only looks on and always lets the handshake continue. serveConnection
// must have set the app data before SSL_accept.
int onClientHello(SSL* ssl, int*, void*) {
    auto* record = static_cast<TlsConnection*>(SSL_get_app_data(ssl));
    const unsigned char* data = nullptr;
    std::size_t length = 0;
    // A TLS 1.2 client that supports tickets but has none sends the ticket extension empty, so
    // only one with content counts as an offer.
    record->offeredSession =
        SSL_client_hello_get0_ext(ssl, kPreSharedKey, &data, &length) == 1 ||
        (SSL_client_hello_get0_ext(ssl, kSessionTicket, &data, &length) == 1 && length > 0);
    if (SSL_client_hello_get0_ext(ssl, kServerName, &data, &length) == 1)
        record->serverName = hostName(data, length);
    if (SSL_client_hello_get0_ext(ssl, kAlpn, &data, &length) == 1)
        record->alpnOffered = alpnProtocols(data, length);
    return SSL_CLIENT_HELLO_SUCCESS;
}

int onAlpn(SSL*, const unsigned char** selected, unsigned char* selectedLength,
           const unsigned char* offered, unsigned int offeredLength, void*) {
    // ALPN wire form: each name behind its length byte, and sizeof less one leaves out the
    // literal's closing zero. The first entry here that the client also offers wins, so a client
    // offering http/1.1 before h2 still gets h2. The array is static because selected points into
    // it after the return.
    static const unsigned char accepted[] = "\x02h2\x08http/1.1";
    unsigned char* chosen = nullptr;
    if (SSL_select_next_proto(&chosen, selectedLength, accepted, sizeof accepted - 1, offered,
                              offeredLength) != OPENSSL_NPN_NEGOTIATED)
        return SSL_TLSEXT_ERR_NOACK;
    *selected = chosen;
    return SSL_TLSEXT_ERR_OK;
}

// Each call builds a fresh context whose callbacks are inherited by every SSL made from it. The
// shared_ptr frees it when the last user, the server or a running connection, lets go.
std::shared_ptr<SSL_CTX> makeContext(const std::string& directory, ServerCertificate certificate) {
    std::shared_ptr<SSL_CTX> context(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
    if (!context)
        fail(openSslError("SSL_CTX_new"));
    const std::string base = directory + "/" + fileName(certificate);
    if (SSL_CTX_use_certificate_chain_file(context.get(), (base + ".pem").c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context.get(), (base + ".key").c_str(), SSL_FILETYPE_PEM) != 1)
        fail(openSslError("the certificate " + base));
    SSL_CTX_set_client_hello_cb(context.get(), onClientHello, nullptr);
    SSL_CTX_set_alpn_select_cb(context.get(), onAlpn, nullptr);
    return context;
}

// A read or write that runs out of time fails like a broken connection, so the SSL call on top of
// it returns an error and the serving thread moves on.
void setTimeouts(int socket) {
    timeval limit{};
    limit.tv_sec = kSocketTimeoutSeconds;
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

std::size_t contentLength(const std::string& head) {
    std::string lower = head;
    for (char& c : lower)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    // The leading line break ties the match to the start of a header line. Lowering the case keeps
    // every offset, so at + 17, the length of the searched text, points behind the colon in the
    // original head too. strtoull skips the blank after it.
    const std::size_t at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos)
        return 0;
    return std::strtoull(head.c_str() + at + 17, nullptr, 10);
}

// The request's head and body; false when the client left before the end of them.
bool readRequest(SSL* ssl, std::string& head) {
    char buffer[4096];
    std::size_t headEnd = std::string::npos;
    while ((headEnd = head.find("\r\n\r\n")) == std::string::npos) {
        const int n = SSL_read(ssl, buffer, sizeof buffer);
        if (n <= 0 || head.size() > kLongestHead)
            return false;
        head.append(buffer, static_cast<std::size_t>(n));
    }
    std::size_t bodyLeft = contentLength(head);
    // The last read may have brought part of the body along. With headEnd at 100 and 110 bytes in
    // head, 110 - 100 - 4 = 6 body bytes are here; of a Content-Length of 20, 14 are still to be
    // read and thrown away.
    const std::size_t bodyHere = head.size() - headEnd - 4;
    bodyLeft = bodyLeft > bodyHere ? bodyLeft - bodyHere : 0;
    while (bodyLeft > 0) {
        const int n = SSL_read(ssl, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        // The minimum keeps the unsigned count from wrapping below zero when more bytes arrive
        // than were announced.
        bodyLeft -= std::min(bodyLeft, static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

TlsTestServer::TlsTestServer(ServerCertificate certificate)
    : certificates_(certificateSet()), caFile_(certificates_ + "/ca.pem"),
      context_(makeContext(certificates_, certificate)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0)
        fail(std::string("socket: ") + std::strerror(errno));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int pipeEnds[2];
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        pipe2(pipeEnds, O_CLOEXEC) != 0) {
        // close may change errno, so the cause is saved first.
        const int error = errno;
        close(listener_);
        fail(std::string("listen: ") + std::strerror(error));
    }
    port_ = ntohs(address.sin_port);
    wakeRead_ = pipeEnds[0];
    wakeWrite_ = pipeEnds[1];
    // Started last, when the listener, the pipe and the context that serve uses are all in place.
    // The socket listens already, so clients can connect as soon as the constructor returns.
    thread_ = std::thread([this] { serve(); });
}

// The order matters. Releasing first frees a thread waiting in holdWhileAsked, the byte then wakes
// its poll, and the descriptors are closed only after the join, when the thread can no longer use
// them.
TlsTestServer::~TlsTestServer() {
    releaseAnswers();
    const char stop = 's';
    while (write(wakeWrite_, &stop, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
    close(wakeWrite_);
    close(wakeRead_);
    close(listener_);
}

std::string TlsTestServer::url(std::string_view host, std::string_view path) const {
    return "https://" + std::string(host) + ":" + std::to_string(port_) + std::string(path);
}

void TlsTestServer::serveWith(ServerCertificate certificate) {
    // Built before the lock is taken, so file reading holds up nobody, and a failure leaves the
    // old context in place.
    auto context = makeContext(certificates_, certificate);
    std::lock_guard lock(mutex_);
    context_ = std::move(context);
}

// Counts connections whose handshake failed as well. If more than count have ended, the later ones
// are left out; a count of 0 returns at once.
std::vector<TlsConnection> TlsTestServer::connections(std::size_t count) const {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::seconds(20),
                           [&] { return connections_.size() >= count; }))
        fail("only " + std::to_string(connections_.size()) + " of " + std::to_string(count) +
             " connections came");
    return {connections_.begin(), connections_.begin() + static_cast<std::ptrdiff_t>(count)};
}

void TlsTestServer::holdAnswers() {
    std::lock_guard lock(mutex_);
    holding_ = true;
}

void TlsTestServer::releaseAnswers() {
    {
        std::lock_guard lock(mutex_);
        holding_ = false;
    }
    changed_.notify_all();
}

// The flag falls again once the held request is let go, so a test has to call this before
// releaseAnswers.
void TlsTestServer::waitForHeldRequest() const {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::seconds(20), [&] { return heldRequest_; }))
        fail("no request came to be held");
}

// The copy keeps the context alive for a connection in progress even if serveWith replaces it
// meanwhile.
std::shared_ptr<ssl_ctx_st> TlsTestServer::currentContext() const {
    std::lock_guard lock(mutex_);
    return context_;
}

void TlsTestServer::serve() {
    // A client that turns the certificate down closes at once; the alert written after it
    // must fail here as EPIPE, not end the test process with SIGPIPE.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // Blocks the signal for this thread alone; the test's other threads keep their own masks.
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    const timespec none{};
    for (;;) {
        // A blocked SIGPIPE stays pending. Each round collects what the last connection left, with
        // a zero timeout so that it never waits.
        while (sigtimedwait(&pipe, nullptr, &none) > 0) {
        }
        pollfd ready[2] = {{listener_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        if (poll(ready, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Looked at before the listener, so a stop wins over clients still in the queue.
        if (ready[1].revents != 0)
            return;
        const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        serveConnection(connection);
        close(connection);
    }
}

// Runs on the serving thread between reading a request and answering it. The wait gives up the
// mutex, which lets releaseAnswers in, and ends after 20 seconds at the latest; the answer then
// goes out even if nobody released it.
void TlsTestServer::holdWhileAsked() {
    std::unique_lock lock(mutex_);
    if (!holding_)
        return;
    heldRequest_ = true;
    changed_.notify_all();
    changed_.wait_for(lock, std::chrono::seconds(20), [&] { return !holding_; });
    heldRequest_ = false;
}

// A failed handshake or a broken request is no error here: the record just keeps its defaults from
// the point where things stopped, and is still added.
void TlsTestServer::serveConnection(int socket) {
    setTimeouts(socket);
    const std::shared_ptr<SSL_CTX> context = currentContext();
    TlsConnection record;
    SSL* ssl = SSL_new(context.get());
    if (ssl != nullptr) {
        SSL_set_app_data(ssl, &record);
        SSL_set_fd(ssl, socket);
        if (SSL_accept(ssl) == 1) {
            record.resumed = SSL_session_reused(ssl) == 1;
            std::string head;
            const bool whole = readRequest(ssl, head);
            // Without a line break find gives npos and substr takes all there is, so a request cut
            // short still shows its beginning.
            record.requestLine = head.substr(0, head.find("\r\n"));
            if (whole) {
                holdWhileAsked();
                static const char answer[] = "HTTP/1.1 200 OK\r\n"
                                             "Content-Type: text/plain\r\n"
                                             "Content-Length: 2\r\n"
                                             "Connection: close\r\n"
                                             "\r\n"
                                             "ok";
                SSL_write(ssl, answer, sizeof answer - 1);
                SSL_shutdown(ssl);
            }
        }
        SSL_free(ssl);
    }
    // The error queue belongs to the thread and outlives the SSL, so leftovers of this connection
    // would otherwise turn up in the next one.
    ERR_clear_error();
    {
        // The record moves only after SSL_free, as the SSL pointed at it until then.
        std::lock_guard lock(mutex_);
        connections_.push_back(std::move(record));
    }
    changed_.notify_all();
}

} // namespace tb::test
