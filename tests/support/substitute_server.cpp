#include "support/substitute_server.h"

#include <curl/curl.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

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

extern char** environ;

namespace tb::test {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* listenerKeys[] = {"https", "wrong_host", "expired", "untrusted", "stall"};

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("substitute server: " + what);
}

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

int memberInt(const rapidjson::Value& object, const char* name) {
    if (!object.HasMember(name) || !object[name].IsInt())
        fail(std::string("ready line lacks ") + name);
    return object[name].GetInt();
}

std::string memberString(const rapidjson::Value& object, const char* name) {
    if (!object.HasMember(name) || !object[name].IsString())
        return {};
    return {object[name].GetString(), object[name].GetStringLength()};
}

std::string base64Decode(std::string_view text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    };
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        const int v = value(c);
        if (v < 0)
            continue;
        bits = (bits << 6) | static_cast<unsigned>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

std::string jsonString(std::string_view text) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
    return buffer.GetString();
}

size_t collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

} // namespace

std::string RecordedRequest::header(std::string_view name) const {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    for (const auto& [key, value] : headers) {
        if (std::equal(key.begin(), key.end(), name.begin(), name.end(),
                       [&](char a, char b) { return lower(a) == lower(b); }))
            return value;
    }
    return {};
}

SubstituteServer::SubstituteServer() : SubstituteServer(Options{}) {}

SubstituteServer::SubstituteServer(const Options& options) {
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
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
        fail(std::string("pipe: ") + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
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
    try {
        line = readReadyLine(out[0], pid_);
    } catch (...) {
        close(out[0]);
        stop();
        throw;
    }
    close(out[0]);
    try {
        rapidjson::Document ready;
        ready.Parse(line.c_str());
        if (ready.HasParseError() || !ready.IsObject())
            fail("unreadable ready line: " + line);
        for (int i = 0; i < 5; ++i)
            ports_[i] = memberInt(ready, listenerKeys[i]);
        controlPort_ = memberInt(ready, "control");
        caFile_ = memberString(ready, "ca_file");
        logFile_ = memberString(ready, "log");
    } catch (...) {
        stop();
        throw;
    }
}

SubstituteServer::~SubstituteServer() {
    stop();
}

void SubstituteServer::stop() {
    if (pid_ <= 0)
        return;
    close(stdinPipe_);
    kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    int status = 0;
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

std::string SubstituteServer::url(std::string_view pathAndQuery, Listener listener) const {
    return "https://localhost:" + std::to_string(port(listener)) + std::string(pathAndQuery);
}

int SubstituteServer::port(Listener listener) const {
    return ports_[static_cast<int>(listener)];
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
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 10000L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &answer);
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

void SubstituteServer::script(std::string_view path, std::string_view answersJson) {
    rapidjson::Document answers;
    answers.Parse(answersJson.data(), answersJson.size());
    if (answers.HasParseError() || !(answers.IsObject() || answers.IsArray()))
        fail("script for " + std::string(path) + " is not a JSON object or array");
    const std::string key = answers.IsArray() ? "\"answers\":" : "\"answer\":";
    control("POST", "/script",
            "{\"path\":" + jsonString(path) + "," + key + std::string(answersJson) + "}");
}

void SubstituteServer::reset() {
    control("POST", "/reset", "");
}

void SubstituteServer::expireTokens() {
    control("POST", "/expire_tokens", "");
}

std::vector<RecordedRequest> SubstituteServer::requests(std::string_view path) const {
    std::string target = "/requests";
    if (!path.empty()) {
        char* escaped = curl_easy_escape(nullptr, path.data(), static_cast<int>(path.size()));
        target += "?path=" + std::string(escaped);
        curl_free(escaped);
    }
    const std::string text = control("GET", target, "");
    rapidjson::Document list;
    list.Parse(text.c_str(), text.size());
    if (list.HasParseError() || !list.IsArray())
        fail("unreadable request record");
    std::vector<RecordedRequest> result;
    for (const auto& entry : list.GetArray()) {
        RecordedRequest r;
        r.listener = memberString(entry, "listener");
        r.method = memberString(entry, "method");
        r.path = memberString(entry, "path");
        r.query = memberString(entry, "query");
        r.body = base64Decode(memberString(entry, "body_b64"));
        r.status =
            entry.HasMember("status") && entry["status"].IsInt() ? entry["status"].GetInt() : 0;
        r.peerPort = entry.HasMember("peer_port") && entry["peer_port"].IsInt()
                         ? entry["peer_port"].GetInt()
                         : 0;
        if (entry.HasMember("headers") && entry["headers"].IsArray()) {
            for (const auto& pair : entry["headers"].GetArray()) {
                if (pair.IsArray() && pair.Size() == 2 && pair[0].IsString() && pair[1].IsString())
                    r.headers.emplace_back(pair[0].GetString(), pair[1].GetString());
            }
        }
        result.push_back(std::move(r));
    }
    return result;
}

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
