// The copy that runs holds an exclusive lock on $XDG_RUNTIME_DIR/tunebeacon.lock and listens
// on $XDG_RUNTIME_DIR/tunebeacon.socket. The lock ends with its process, however it ends, so a
// socket left behind by a killed copy is taken over by the next. Anyone who may write to the
// folder could make the lock before the user's copy (and end every start) or put a link in its
// place: the runtime folder is taken only when it is the user's own and nobody else may enter
// it, as the XDG rules ask, else the program's folder under the configuration folder; the lock
// must be a file of the user's, and each side of the socket checks the other's user.
#include "shell/single_instance.h"

#include "common/config_folder.h"
#include "common/ui_thread.h"
#include "common/utf.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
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

// A folder only the user may enter: nobody else can make or replace anything in it.
bool privateFolder(const std::string& folder) {
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 0077) == 0;
}

void makeFolders(const std::string& folder) {
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        ::mkdir(folder.substr(0, slash).c_str(), 0700); // one that is there already stays
        if (slash == std::string::npos)
            return;
    }
}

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
        if (!runtime || *runtime != '/') {
            say("No XDG_RUNTIME_DIR: every copy of the program runs");
            return true;
        }
        std::string folder = runtime;
        if (!privateFolder(folder)) {
            const std::string own = programConfigFolder();
            makeFolders(own);
            if (!privateFolder(own)) {
                say("Neither XDG_RUNTIME_DIR (" + folder + ") nor " + own +
                    " is a folder of the user's own that nobody else may enter: every copy of "
                    "the program runs");
                return true;
            }
            say("XDG_RUNTIME_DIR (" + folder +
                ") is not a folder of the user's own that nobody else may enter: the lock for "
                "one copy is kept in " +
                own);
            folder = own;
        }
        // Nowhere to hold a lock: this copy runs as it would without one.
        const std::string lockPath = folder + "/tunebeacon.lock";
        lock_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (lock_ < 0) {
            say("Cannot open the lock " + lockPath + " (" + std::strerror(errno) +
                "): every copy of the program runs");
            return true;
        }
        struct stat st {};
        if (::fstat(lock_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
            ::close(lock_);
            lock_ = -1;
            say("The lock " + lockPath +
                " is no file of the user's: every copy of the program runs");
            return true;
        }
        socketPath_ = folder + "/tunebeacon.socket";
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

    std::u16string note() const override { return fromUtf8(note_); }

    void stopListening() override {
        if (!accepter_.joinable())
            return;
        ::shutdown(listening_, SHUT_RDWR); // accept() returns
        accepter_.join();
        *alive_ = false; // a request handed over already stays unanswered
    }

private:
    void say(const std::string& text) { note_ += (note_.empty() ? "" : "; ") + text; }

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
                // Only the user's own copy is asked (SO_PEERCRED: who made the listener).
                if (fromThisUser(fd))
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
    std::string note_;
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
