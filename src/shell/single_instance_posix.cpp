// The copy that runs holds an exclusive lock on $XDG_RUNTIME_DIR/tunebeacon.lock and listens
// on $XDG_RUNTIME_DIR/tunebeacon.socket. The lock ends with its process, however it ends, so a
// socket left behind by a killed copy is taken over by the next. The runtime folder is the
// user's own (0700) for this login; the peer's user is checked all the same.
#include "shell/single_instance.h"

#include "common/ui_thread.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace tb {

namespace {

constexpr char kRequest[] = "show\n";
// A later start waits this long for the copy that holds the lock to listen (it may be
// starting at this very moment).
constexpr auto kConnectPatience = std::chrono::seconds(3);

bool socketAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

class PosixSingleInstance final : public SingleInstance {
public:
    ~PosixSingleInstance() override {
        stopListening();
        if (listening_ >= 0) {
            ::close(listening_);
            ::unlink(socketPath_.c_str()); // still ours: the lock is held until below
        }
        if (lock_ >= 0)
            ::close(lock_);
    }

    bool claim() override {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || *runtime != '/')
            return true;
        const std::string folder = runtime;
        socketPath_ = folder + "/tunebeacon.socket";
        lock_ = ::open((folder + "/tunebeacon.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock_ < 0)
            return true; // nowhere to hold it: this copy runs as it would without one
        if (::flock(lock_, LOCK_EX | LOCK_NB) != 0) {
            ::close(lock_);
            lock_ = -1;
            askTheRunningCopy();
            return false;
        }
        openSocket();
        return true;
    }

    void listen(UiThread& ui, std::function<void()> show) override {
        if (listening_ < 0 || accepter_.joinable())
            return;
        alive_ = std::make_shared<std::atomic<bool>>(true);
        accepter_ = std::thread([this, &ui, alive = alive_, show = std::move(show)] {
            for (;;) {
                const int peer = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
                if (peer < 0) {
                    if (errno == EINTR || errno == ECONNABORTED)
                        continue;
                    return; // shut down by stopListening()
                }
                if (fromThisUser(peer) && readsRequest(peer))
                    ui.post([alive, show] {
                        if (*alive)
                            show();
                    });
                ::close(peer);
            }
        });
    }

    void stopListening() override {
        if (!accepter_.joinable())
            return;
        ::shutdown(listening_, SHUT_RDWR); // accept() returns
        accepter_.join();
        *alive_ = false; // a request handed over already stays unanswered
    }

private:
    void openSocket() {
        sockaddr_un address;
        if (!socketAddress(socketPath_, address))
            return;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return;
        // One a killed copy left: the lock says nobody listens there any more.
        ::unlink(socketPath_.c_str());
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd, 8) != 0) {
            ::close(fd);
            return;
        }
        listening_ = fd;
    }

    static bool fromThisUser(int peer) {
        ucred credentials{};
        socklen_t size = sizeof credentials;
        return ::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
               credentials.uid == ::getuid();
    }

    // A request is the few bytes of kRequest; a peer that sends nothing is not waited for long.
    static bool readsRequest(int peer) {
        timeval wait{1, 0};
        ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        char text[sizeof kRequest] = {};
        std::size_t got = 0;
        while (got < sizeof kRequest - 1) {
            const ssize_t n = ::recv(peer, text + got, sizeof kRequest - 1 - got, 0);
            if (n <= 0)
                return false;
            got += static_cast<std::size_t>(n);
        }
        return std::memcmp(text, kRequest, sizeof kRequest - 1) == 0;
    }

    void askTheRunningCopy() const {
        sockaddr_un address;
        if (!socketAddress(socketPath_, address))
            return;
        const auto deadline = std::chrono::steady_clock::now() + kConnectPatience;
        for (;;) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                return;
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
                ::send(fd, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL);
                ::close(fd);
                return;
            }
            ::close(fd);
            if (std::chrono::steady_clock::now() > deadline)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    std::string socketPath_;
    int lock_ = -1;
    int listening_ = -1;
    std::shared_ptr<std::atomic<bool>> alive_;
    std::thread accepter_;
};

} // namespace

std::unique_ptr<SingleInstance> makePlatformSingleInstance() {
    return std::make_unique<PosixSingleInstance>();
}

} // namespace tb
