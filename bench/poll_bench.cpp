// What one currently-playing poll costs this process, beside the cheapest sane HTTPS GET of the
// same answer; and the two pieces of the poll that are the program's own: UpdateCurrentSong on
// each real Web API body, and the Now Playing payload builder.
//
// The poll and the bare GET count the CPU time of every thread of this process (the worker,
// the hand-over, the window code); the substitute server is another process and counts for
// neither. Both open a new TLS connection to the same listener, resume the TLS session of the
// one before, speak HTTP/1.1, trust the same CA file and keep the built CA store between
// requests, so what differs is the program's own work. A bare GET with a full handshake every
// time shows what resuming saves.
#include "poll_rig.h"

#include "messenger/now_playing_payload.h"
#include "spotify/transport/body_decoding.h"
#include "support/fixtures.h"
#include "support/form_access.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tb::bench {
namespace {

// Page faults and context switches of this process per iteration: where CPU time goes that
// no instruction count shows.
class KernelCounters {
public:
    explicit KernelCounters(benchmark::State& state) : state_(state), start_(usage()) {}
    ~KernelCounters() {
        const rusage end = usage();
        using benchmark::Counter;
        state_.counters["faults"] =
            Counter(static_cast<double>(end.ru_minflt - start_.ru_minflt), Counter::kAvgIterations);
        state_.counters["switches"] = Counter(
            static_cast<double>(end.ru_nvcsw + end.ru_nivcsw - start_.ru_nvcsw - start_.ru_nivcsw),
            Counter::kAvgIterations);
    }
    KernelCounters(const KernelCounters&) = delete;
    KernelCounters& operator=(const KernelCounters&) = delete;

private:
    static rusage usage() {
        rusage r{};
        getrusage(RUSAGE_SELF, &r);
        return r;
    }
    benchmark::State& state_;
    rusage start_;
};

void Poll(benchmark::State& state) {
    PollRig rig(false);
    // The first request builds the CA store, which later ones reuse.
    if (!rig.poll()) {
        state.SkipWithError("the poll did not send its message");
        return;
    }
    KernelCounters counters(state);
    for (auto _ : state) {
        if (!rig.poll()) {
            state.SkipWithError("the poll did not send its message");
            break;
        }
    }
}

// The poll's request exactly as the window sends it, through the program's HTTPS client, with
// no hand-over or window; on the calling thread, or on a new thread as each poll's worker is.
void HttpClientGet(benchmark::State& state, bool ownThread) {
    HttpClientOptions options;
    options.caFile = substitute().caFile();
    std::shared_ptr<HttpClient> client = makePlatformHttpClient(options);
    const RestClient rest(client, std::make_shared<OAuth2Authenticator>(), substitute().url(""));
    const HttpRequest request = rest.prepare(kNowPlayingResource);
    bool ok = true;
    auto get = [&] {
        try {
            if (client->send(request).status != 200)
                ok = false;
        } catch (const TransportError&) {
            ok = false;
        }
    };
    get();
    KernelCounters counters(state);
    for (auto _ : state) {
        if (!ok)
            break;
        if (ownThread)
            std::thread(get).join();
        else
            get();
    }
    if (!ok)
        state.SkipWithError("the request failed");
}

void BareCurlGet(benchmark::State& state, BareHandshake handshake) {
    BareGet bare(handshake);
    if (!bare.get()) {
        state.SkipWithError("the GET failed");
        return;
    }
    KernelCounters counters(state);
    for (auto _ : state) {
        if (!bare.get()) {
            state.SkipWithError("the GET failed");
            break;
        }
    }
}

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Polls and bare GETs in turn, a few of each at a time, each batch timed on the process's CPU
// clock: a busy machine weighs on both alike, so their ratio holds steadier than that of two
// benchmarks run one after the other. A worker ends just after its poll has been handled, so
// each batch waits a moment (which costs no CPU time) for its last worker to end in it.
void PollVsBareGet(benchmark::State& state, BareHandshake handshake) {
    constexpr int kBatch = 10;
    constexpr auto kSettle = std::chrono::milliseconds(5);
    PollRig rig(false);
    BareGet bare(handshake);
    if (!rig.poll() || !bare.get()) {
        state.SkipWithError("the first poll or GET failed");
        return;
    }
    double pollSeconds = 0;
    double getSeconds = 0;
    for (auto _ : state) {
        bool ok = true;
        const double start = processCpuSeconds();
        for (int i = 0; i < kBatch; ++i)
            ok = rig.poll() && ok;
        std::this_thread::sleep_for(kSettle);
        const double polled = processCpuSeconds();
        for (int i = 0; i < kBatch; ++i)
            ok = bare.get() && ok;
        std::this_thread::sleep_for(kSettle);
        const double got = processCpuSeconds();
        if (!ok) {
            state.SkipWithError("a poll or GET failed");
            break;
        }
        pollSeconds += polled - start;
        getSeconds += got - polled;
    }
    const double requests = static_cast<double>(state.iterations()) * kBatch;
    state.counters["poll_us"] = pollSeconds / requests * 1e6;
    state.counters["get_us"] = getSeconds / requests * 1e6;
    state.counters["ratio"] = getSeconds > 0 ? pollSeconds / getSeconds : 0;
}

// The response as the worker leaves it: status and the body decoded to text. Its JSON is
// parsed on first use, so every call gets a response of its own and parses again.
void UpdateCurrentSongOn(benchmark::State& state, int status, const std::string& body) {
    ScriptedForm h(false);
    h.form->FormCreate();
    const std::u16string content = decodeBody(body, "application/json; charset=utf-8");
    auto& sent = h.frontEnd.broadcaster.sent;
    for (auto _ : state) {
        TfrmMainAccess::setRespNowPlaying(*h.form, RestResponse(status, content));
        h.form->UpdateCurrentSong();
        TfrmMainAccess::flushLine(*h.form); // the message goes out, as it would between polls
        sent.clear();
    }
}

void PayloadBuilder(benchmark::State& state) {
    const std::u16string artists = u"Ida Marsh";
    const std::u16string title = u"Northern Lanterns";
    for (auto _ : state) {
        NowPlayingPayload payload =
            buildNowPlayingPayload(nowPlayingText(u"Music", true, artists, title, u""));
        benchmark::DoNotOptimize(payload.data());
        benchmark::ClobberMemory();
    }
}

std::vector<std::string> currentlyPlayingFixtures() {
    const std::filesystem::path dir = testDataPath("spotify");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("currently_playing_", 0) == 0 && entry.path().extension() == ".json")
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

double least(const std::vector<double>& values) {
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

// Whole requests: the CPU time of every thread, counted over wall-clock runs. Another process
// on the same core slows every run it meets, so with repetitions the least run is the figure
// that compares best.
void wholeRequest(benchmark::internal::Benchmark* b) {
    b->MeasureProcessCPUTime()
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond)
        ->ComputeStatistics("min", least);
}

void registerAll() {
    wholeRequest(benchmark::RegisterBenchmark("Poll", Poll));
    wholeRequest(benchmark::RegisterBenchmark("HttpClientGet", HttpClientGet, false));
    wholeRequest(benchmark::RegisterBenchmark("HttpClientGetOnOwnThread", HttpClientGet, true));
    wholeRequest(
        benchmark::RegisterBenchmark("BareCurlGetResumed", BareCurlGet, BareHandshake::Resumed));
    wholeRequest(
        benchmark::RegisterBenchmark("BareCurlGetFullHandshake", BareCurlGet, BareHandshake::Full));
    // Against the floor, a GET that resumes its TLS session as the poll's does; and against a
    // GET with a full handshake, as a poll would make one with no session kept.
    benchmark::RegisterBenchmark("PollVsBareGet", PollVsBareGet, BareHandshake::Resumed)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->ComputeStatistics("min", least);
    benchmark::RegisterBenchmark("PollVsFullHandshake", PollVsBareGet, BareHandshake::Full)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->ComputeStatistics("min", least);
    for (const std::string& name : currentlyPlayingFixtures()) {
        benchmark::RegisterBenchmark(("UpdateCurrentSong/" + name).c_str(), UpdateCurrentSongOn,
                                     200, spotifyFixture(name))
            ->Unit(benchmark::kNanosecond);
    }
    benchmark::RegisterBenchmark("UpdateCurrentSong/status_204", UpdateCurrentSongOn, 204,
                                 std::string())
        ->Unit(benchmark::kNanosecond);
    benchmark::RegisterBenchmark("PayloadBuilder", PayloadBuilder)->Unit(benchmark::kNanosecond);
}

} // namespace
} // namespace tb::bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    tb::bench::registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
