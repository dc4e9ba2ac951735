// The substitute services started for the whole test program by tests/support/
// with_substitute.py, which hands over their ready line in TUNEBEACON_SUBSTITUTE_READY.
// Controlled over plain HTTP on winsock, so the client under test plays no part in it.
#include "support/substitute_server.h"
#include "support/substitute_server_common.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdlib>

namespace tb::test {

namespace {

// Ties WSACleanup to a WSAStartup that succeeded: if the constructor throws, the destructor does
// not run.
struct Winsock {
    Winsock() {
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
            fail("winsock could not start");
    }
    ~Winsock() { WSACleanup(); }
};

// Has to run before the first Socket is made. The static is built on the first call, later calls
// do nothing, and the cleanup waits for the program's exit.
void startWinsockOnce() {
    static Winsock winsock;
}

// Closes its handle on every way out of a scope, also when an exception passes through. Copying is
// barred because two owners would close the same handle twice.
struct Socket {
    Socket() : s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)) {
        if (s == INVALID_SOCKET)
            fail("socket: " + std::to_string(WSAGetLastError()));
    }
    ~Socket() { closesocket(s); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    SOCKET s;
};

// Port 0 is allowed and asks the system to choose one when the address is bound.
sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<u_short>(port));
    return address;
}

} // namespace

SubstituteServer::SubstituteServer() : SubstituteServer(Options{}) {}

SubstituteServer::SubstituteServer(const Options& options) {
    // The server already runs when the test program starts, so options given here could no longer
    // reach its command line.
    if (!options.clientId.empty() || !options.clientSecret.empty() || !options.picturesDir.empty())
        fail("the shared server of a Windows test program takes no options");
    startWinsockOnce();
    const char* line = std::getenv("TUNEBEACON_SUBSTITUTE_READY");
    if (line == nullptr || *line == '\0')
        fail("TUNEBEACON_SUBSTITUTE_READY is not set: run under tests/support/with_substitute.py");
    takeReadyLine(line);
    reset();
}

SubstituteServer::~SubstituteServer() {
    stop();
}

// There is no child to end here; the reset leaves the shared server empty for the next instance.
// Exceptions stop here because this runs in the destructor, where one that escaped would end the
// program.
void SubstituteServer::stop() {
    try {
        reset();
    } catch (const std::exception&) {
    }
}

std::string SubstituteServer::control(const std::string& method, const std::string& target,
                                      const std::string& body) const {
    Socket socket;
    const DWORD timeoutMs = 10000;
    // The limit holds for each recv by itself, not for the whole exchange.
    setsockopt(socket.s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs),
               sizeof timeoutMs);
    const sockaddr_in address = loopback(controlPort_);
    if (connect(socket.s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        fail("control " + target + ": connect: " + std::to_string(WSAGetLastError()));
    // HTTP/1.0 without keep-alive lets the end of the connection mark the end of the answer, so
    // the reading loop needs no length or chunk handling.
    const std::string request =
        method + " " + target + " HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(controlPort_) +
        "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    // send may take only part of the data, so the loop goes on from the first byte not yet taken.
    for (std::size_t sent = 0; sent < request.size();) {
        const int n =
            send(socket.s, request.data() + sent, static_cast<int>(request.size() - sent), 0);
        if (n <= 0)
            fail("control " + target + ": send: " + std::to_string(WSAGetLastError()));
        sent += static_cast<std::size_t>(n);
    }
    std::string answer;
    char buffer[16384];
    for (;;) {
        const int n = recv(socket.s, buffer, sizeof buffer, 0);
        if (n < 0)
            fail("control " + target + ": recv: " + std::to_string(WSAGetLastError()));
        if (n == 0)
            break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    const auto headEnd = answer.find("\r\n\r\n");
    // In "HTTP/1.0 200 OK" the first space is at index 8, so the three characters from index 9 are
    // the status, "200".
    const auto space = answer.find(' ');
    if (headEnd == std::string::npos || space == std::string::npos)
        fail("control " + target + ": no answer");
    const std::string status = answer.substr(space + 1, 3);
    std::string content = answer.substr(headEnd + 4);
    if (status != "200")
        fail("control " + target + " answered " + status + ": " + content);
    return content;
}

// Static, so it may be called with no instance alive and starts winsock itself. The port number is
// read before the Socket's destructor gives the port back.
int SubstituteServer::unusedPort() {
    startWinsockOnce();
    Socket socket;
    sockaddr_in address = loopback(0);
    int length = sizeof address;
    if (bind(socket.s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(socket.s, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        fail("bind: " + std::to_string(WSAGetLastError()));
    return ntohs(address.sin_port);
}

} // namespace tb::test
