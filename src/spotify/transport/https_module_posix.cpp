// The program's HTTPS client on Linux: the module beside the program, loaded with the first
// request (https_module.h).
#include "spotify/transport/https_module.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <mutex>
#include <system_error>
#include <utility>

namespace tb {

namespace {

class ModuleHttpClient final : public HttpClient {
public:
    ModuleHttpClient(std::string path, HttpClientOptions options)
        : path_(std::move(path)), options_(std::move(options)) {}

    HttpResponse send(const HttpRequest& request) override { return client().send(request); }

private:
    HttpClient& client() {
        if (HttpClient* loaded = loaded_.load(std::memory_order_acquire))
            return *loaded;
        const std::lock_guard<std::mutex> lock(loading_);
        if (!owned_) {
            owned_ = load();
            loaded_.store(owned_.get(), std::memory_order_release);
        }
        return *owned_;
    }

    // The module is never unloaded: the client's code, and what libcurl and OpenSSL leave
    // for the end of the process, live in it.
    std::unique_ptr<HttpClient> load() const {
        if (path_.empty())
            throw TransportError("The HTTPS module cannot be found: the program cannot tell "
                                 "where its own file is");
        struct stat st {};
        if (::stat(path_.c_str(), &st) != 0) {
            const int error = errno;
            if (error == ENOENT || error == ENOTDIR)
                throw TransportError("The HTTPS module " + path_ + " is missing");
            throw TransportError("The HTTPS module " + path_ +
                                 " cannot be read: " + std::generic_category().message(error));
        }
        void* module = ::dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            throw TransportError("The HTTPS module cannot be loaded: " + lastLoadError());
        auto* make = reinterpret_cast<MakeHttpsClient*>(::dlsym(module, kMakeHttpsClientSymbol));
        if (make == nullptr) {
            const std::string why = lastLoadError();
            ::dlclose(module);
            throw TransportError("The HTTPS module " + path_ + " is not the program's: " + why);
        }
        return std::unique_ptr<HttpClient>(make(options_));
    }

    static std::string lastLoadError() {
        const char* why = ::dlerror();
        return why != nullptr ? why : "no reason given";
    }

    const std::string path_;
    const HttpClientOptions options_;
    std::mutex loading_;
    std::unique_ptr<HttpClient> owned_;
    std::atomic<HttpClient*> loaded_{nullptr};
};

// The folder of the program's real file, where a launcher may be a link to it; empty when it
// cannot be told.
std::string programFolder() {
    char exe[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return {};
    const std::string path(exe, static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/'));
}

} // namespace

std::unique_ptr<HttpClient> makeModuleHttpClient(std::string modulePath,
                                                 HttpClientOptions options) {
    return std::make_unique<ModuleHttpClient>(std::move(modulePath), std::move(options));
}

std::unique_ptr<HttpClient> makeProgramHttpClient(const HttpClientOptions& options) {
    const std::string folder = programFolder();
    return makeModuleHttpClient(
        folder.empty() ? std::string() : folder + "/plugins/" + kHttpsModuleFile, options);
}

} // namespace tb
