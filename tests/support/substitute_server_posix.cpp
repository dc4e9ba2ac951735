// The substitute services as a child process of the test, controlled through libcurl.
#include "support/substitute_server.h"
#include "support/substitute_server_common.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves the declaration of environ to the program; posix_spawn gets it below so that the
// child inherits the test's environment.
extern char** environ;

namespace tb::test {

namespace {

using Clock = std::chrono::steady_clock;

// Reads single bytes up to the first newline, which it drops. The poll slices of 200 ms let the
// loop look at its deadline even while the child says nothing, and an interrupted poll simply goes
// round again.
std::string readReadyLine(int fd, pid_t pid) {
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    std::string line;
    char c = 0;
    while (Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, 200);
        if (ready < 0 && errno != EINTR)
            fail(std::string("poll: ") + std::strerror(errno));
        if (ready <= 0)
            continue;
        const ssize_t n = read(fd, &c, 1);
        // Zero means end of file: nobody holds the writing end any more, as when the child has
        // exited. The waitpid collects a child that is already dead without waiting for one that
        // is not.
        if (n <= 0) {
            int status = 0;
            waitpid(pid, &status, WNOHANG);
            fail("ended before it was ready (its error output says why)");
        }
        if (c == '\n')
            return line;
        line += c;
    }
    fail("not ready after a minute");
}

// The write callback of libcurl, with user pointing at the answer string in control. Returning any
// other number than the bytes handed over would make libcurl abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

} // namespace

SubstituteServer::SubstituteServer() : SubstituteServer(Options{}) {}

SubstituteServer::SubstituteServer(const Options& options) {
    // A function static, so libcurl is started once per process however many servers a test makes,
    // and later constructors see the same result.
    static const CURLcode curlStarted = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (curlStarted != CURLE_OK)
        fail("libcurl could not start");

    std::vector<std::string> args = {TUNEBEACON_PYTHON3, TUNEBEACON_SUBSTITUTE_SCRIPT, "--certs",
                                     TUNEBEACON_TEST_CERTS, "--exit-with-stdin"};
    if (!options.clientId.empty())
        args.insert(args.end(), {"--client-id", options.clientId});
    if (!options.clientSecret.empty())
        args.insert(args.end(), {"--client-secret", options.clientSecret});
    if (!options.picturesDir.empty())
        args.insert(args.end(), {"--pictures", options.picturesDir});
    // These pointers lead into the strings of args, so args must not change or go away before
    // posix_spawn has returned. The null pointer ends the list.
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int in[2];
    int out[2];
    // Close-on-exec keeps the test's own ends out of the child. Were in[1] inherited, the child
    // would hold its own stdin open and never see it end. The copies made by dup2 lose the flag
    // and survive the exec.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
        fail(std::string("pipe: ") + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // argv[0] is taken as a path, with no search of PATH. posix_spawn returns its error number,
    // hence strerror(spawned) and not errno below.
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copies of these ends. With out[1] still open here, readReadyLine could
    // never see end of file from a child that died.
    close(in[0]);
    close(out[1]);
    stdinPipe_ = in[1];
    if (spawned != 0) {
        pid_ = -1;
        close(out[0]);
        close(stdinPipe_);
        fail(std::string("cannot start ") + argv[0] + ": " + std::strerror(spawned));
    }

    std::string line;
    // A constructor that throws gets no destructor call, so the child has to be stopped here
    // before the exception goes on.
    try {
        line = readReadyLine(out[0], pid_);
    } catch (...) {
        close(out[0]);
        stop();
        throw;
    }
    close(out[0]);
    try {
        takeReadyLine(line);
    } catch (...) {
        stop();
        throw;
    }
}

SubstituteServer::~SubstituteServer() {
    stop();
}

// Does nothing without a child. The check matters, since kill with -1 would signal every process
// the user may reach.
void SubstituteServer::stop() {
    if (pid_ <= 0)
        return;
    close(stdinPipe_);
    kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    int status = 0;
    // Zero means the child still runs, and it gets five seconds before SIGKILL. An error, as for a
    // child already collected, ends the loop too. Waiting for the exit leaves no zombie behind.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
}

std::string SubstituteServer::control(const std::string& method, const std::string& target,
                                      const std::string& body) const {
    CURL* easy = curl_easy_init();
    if (easy == nullptr)
        fail("out of memory");
    std::string answer;
    const std::string address = "http://127.0.0.1:" + std::to_string(controlPort_) + target;
    curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Keeps a proxy named in the environment from getting this loopback request.
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 10000L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &answer);
    // The explicit size sends a body with zero bytes whole. libcurl does not copy the body, which
    // therefore has to outlive curl_easy_perform. Any other method goes out as libcurl's default,
    // a GET.
    if (method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
    }
    const CURLcode result = curl_easy_perform(easy);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(easy);
    if (result != CURLE_OK)
        fail(std::string("control ") + target + ": " + curl_easy_strerror(result));
    if (status != 200)
        fail("control " + target + " answered " + std::to_string(status) + ": " + answer);
    return answer;
}

// Binding to port 0, left by the zeroed address, lets the kernel pick a free port, and getsockname
// reads it back. The socket never listens, so a connection to the port is refused unless someone
// takes it after the close.
int SubstituteServer::unusedPort() {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        fail(std::string("socket: ") + std::strerror(errno));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(s);
        fail(std::string("bind: ") + std::strerror(errno));
    }
    close(s);
    return ntohs(address.sin_port);
}

} // namespace tb::test
