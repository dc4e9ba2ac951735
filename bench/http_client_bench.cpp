// What one HTTPS GET costs this process: the pooled client, which keeps the built CA store,
// against a bare libcurl handle made for the request, which builds the store again.
// The CA bundle is the system's with the test CA added, so both verify the substitute server.
#include "spotify/transport/http_client.h"
#include "support/substitute_server.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace {

using tb::test::SubstituteServer;

SubstituteServer& server() {
    static SubstituteServer instance;
    return instance;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string systemBundle() {
    CURL* easy = curl_easy_init();
    char* path = nullptr;
    curl_easy_getinfo(easy, CURLINFO_CAINFO, &path);
    std::string result = path != nullptr ? path : "";
    curl_easy_cleanup(easy);
    return result;
}

// The system's bundle and the test CA, in one file; or the test CA alone.
const std::string& bundle(bool withSystem) {
    static const std::string both = [] {
        const std::string path = server().caFile() + ".with-system.pem";
        std::ofstream(path, std::ios::binary)
            << readFile(systemBundle()) << readFile(server().caFile());
        return path;
    }();
    return withSystem ? both : server().caFile();
}

std::string target() {
    return "https://127.0.0.1:" + std::to_string(server().port(tb::test::Listener::Good)) +
           "/pictures/sample.jpg";
}

void PooledClientGet(benchmark::State& state) {
    auto client = tb::makePlatformHttpClient({bundle(state.range(0) != 0)});
    tb::HttpRequest request;
    request.url = target();
    for (auto _ : state) {
        const tb::HttpResponse response = client->send(request);
        if (response.status != 200)
            state.SkipWithError("not 200");
        benchmark::DoNotOptimize(response.body.data());
    }
}

size_t discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

void FreshHandleGet(benchmark::State& state) {
    const std::string& caFile = bundle(state.range(0) != 0);
    const std::string url = target();
    for (auto _ : state) {
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str());
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
        const CURLcode result = curl_easy_perform(easy);
        curl_easy_cleanup(easy);
        if (result != CURLE_OK)
            state.SkipWithError(curl_easy_strerror(result));
    }
}

// Argument: 1 for the system's bundle with the test CA, 0 for the test CA alone.
BENCHMARK(PooledClientGet)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(FreshHandleGet)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
