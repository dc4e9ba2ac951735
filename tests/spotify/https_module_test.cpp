// The program's HTTPS client on Linux: the module loaded with the first request, what a
// request says when the module cannot be loaded, and the real module against the substitute
// services.
#include "spotify/transport/https_module.h"
#include "support/http_requests.h"
#include "support/substitute_server.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace tb {
namespace {

using namespace std::chrono_literals;
using test::getFrom;
using test::SubstituteServer;

// Gives a test a new folder of its own and removes it with its contents at the end of the scope.
// module() only forms the path, so each test decides whether nothing, junk or the real module lies
// there.
struct ModuleFolder {
    std::filesystem::path path;
    ModuleFolder() {
        // mkdtemp writes the name it chose over the six X's in place, so the pattern is a writable
        // string and path is set only after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "tb-https-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("no temporary folder");
        path = pattern;
    }
    ~ModuleFolder() {
        // With an error code, a failed removal is ignored instead of thrown out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string module() const { return (path / kHttpsModuleFile).string(); }
};

// Returns the message so that tests can compare it; an answered request gives a text that matches
// none of the expected failures.
std::string failureOf(HttpClient& client, const HttpRequest& request) {
    try {
        client.send(request);
    } catch (const TransportError& e) {
        return e.what();
    }
    return "(no failure)";
}

// The file of a shared library this test has loaded anyway, which is not our module.
std::string someOtherLibrary() {
    Dl_info info{};
    // dladdr finds the loaded file that contains an address, here that of a function of the C++
    // runtime.
    if (::dladdr(reinterpret_cast<void*>(&std::terminate), &info) == 0 || !info.dli_fname)
        throw std::runtime_error("no shared library to be found");
    return info.dli_fname;
}

// One client serves the whole test: a failed load must not be remembered, so the request after the
// copy succeeds without a new client.
TEST(HttpsModule, AMissingModuleFailsEachRequestUntilItIsThere) {
    SubstituteServer server;
    server.script("/v1/me", R"({"status": 200, "body": "here"})");
    ModuleFolder folder;
    auto client = makeModuleHttpClient(folder.module(), {server.caFile()});
    const HttpRequest request = getFrom(server.url("/v1/me"));

    EXPECT_EQ(failureOf(*client, request), "The HTTPS module " + folder.module() + " is missing");
    EXPECT_EQ(failureOf(*client, request), "The HTTPS module " + folder.module() + " is missing");

    std::filesystem::copy_file(TUNEBEACON_HTTPS_MODULE, folder.module());
    const HttpResponse response = client->send(request);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "here");
}

TEST(HttpsModule, AFileThatIsNotTheModuleIsNamedWithTheLoadersReason) {
    ModuleFolder folder;
    // The temporary stream is closed at the end of this statement, so the bytes are on file before
    // the load. They are 20, fewer than an ELF header takes, hence the loader's "file too short".
    std::ofstream(folder.module(), std::ios::binary) << "not a shared library";
    const struct {
        std::string path, failure;
    } cases[] = {
        {folder.module(),
         "The HTTPS module cannot be loaded: " + folder.module() + ": file too short"},
        {someOtherLibrary(), "The HTTPS module " + someOtherLibrary() + " is not the program's: "},
    };
    for (const auto& c : cases) {
        auto client = makeModuleHttpClient(c.path, {});
        const std::string failure = failureOf(*client, getFrom("https://localhost:9/"));
        // Only the beginning is compared, because the second message goes on after its colon. A
        // shorter failure is no problem for substr, which then returns all of it.
        EXPECT_EQ(failure.substr(0, c.failure.size()), c.failure) << failure;
    }
}

// No request is made before the threads start, so both may find the module not yet loaded and have
// to share or wait for its loading.
TEST(HttpsModule, TwoFirstRequestsAtOnceBothGoThrough) {
    SubstituteServer server;
    server.script("/v1/me", R"({"status": 200, "body": "here"})");
    auto client = makeModuleHttpClient(TUNEBEACON_HTTPS_MODULE, {server.caFile()});
    // Each thread writes only its own element, and both are joined before the values are read, so
    // no lock is needed.
    int status[2] = {};
    std::thread first([&] { status[0] = client->send(getFrom(server.url("/v1/me"))).status; });
    std::thread second([&] { status[1] = client->send(getFrom(server.url("/v1/me"))).status; });
    first.join();
    second.join();
    EXPECT_EQ(status[0], 200);
    EXPECT_EQ(status[1], 200);
}

} // namespace
} // namespace tb
