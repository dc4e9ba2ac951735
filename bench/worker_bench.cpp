// What placing a request's worker costs or saves: the poll's GET through the program's HTTPS
// client on a new worker thread that hands a completion to this thread (a scripted
// user-interface loop) and waits for it, the worker started wherever the system puts it or
// on this thread's processor. The two run in alternating batches, so a busy machine weighs on
// both alike; the counters are the CPU time of the whole process per request and their ratio.
#include "poll_rig.h"

#include "common/detached_thread.h"
#include "shell/scripted/fake_ui_loop.h"

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace tb::bench {
namespace {

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

class WorkerRig {
public:
    WorkerRig() {
        HttpClientOptions options;
        options.caFile = substitute().caFile();
        client_ = makePlatformHttpClient(options);
        const RestClient rest(client_, std::make_shared<OAuth2Authenticator>(),
                              substitute().url(""));
        request_ = rest.prepare(kNowPlayingResource);
    }

    // One request on a new worker, its answer handed over to this thread; false when it
    // failed. The worker may still be ending when this returns.
    bool request(ThreadPlacement placement) {
        bool handed = false;
        bool ok = false;
        RequestWorkerScope::start(
            [this, &handed, &ok] {
                HttpResponse answer;
                try {
                    answer = client_->send(request_);
                } catch (const TransportError&) {
                }
                loop_.invokeAndWait([&] {
                    ok = answer.status == 200 && !answer.body.empty();
                    handed = true;
                });
            },
            placement);
        return loop_.runUntil([&] { return handed; }) && ok;
    }

private:
    std::shared_ptr<HttpClient> client_;
    HttpRequest request_;
    FakeUiLoop loop_;
};

// A worker ends just after its hand-over; the wait for it costs no CPU time.
void settle() {
    while (runningRequestWorkers() > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

void WorkerPlacement(benchmark::State& state) {
    constexpr int kBatch = 10;
    WorkerRig rig;
    if (!rig.request(ThreadPlacement::Anywhere)) {
        state.SkipWithError("the first request failed");
        return;
    }
    settle();
    double anywhere = 0;
    double beside = 0;
    for (auto _ : state) {
        bool ok = true;
        for (ThreadPlacement placement :
             {ThreadPlacement::Anywhere, ThreadPlacement::BesideStarter}) {
            const double start = processCpuSeconds();
            for (int i = 0; i < kBatch; ++i)
                ok = rig.request(placement) && ok;
            settle();
            (placement == ThreadPlacement::Anywhere ? anywhere : beside) +=
                processCpuSeconds() - start;
        }
        if (!ok) {
            state.SkipWithError("a request failed");
            break;
        }
    }
    const double requests = static_cast<double>(state.iterations()) * kBatch;
    state.counters["anywhere_us"] = anywhere / requests * 1e6;
    state.counters["beside_us"] = beside / requests * 1e6;
    state.counters["ratio"] = anywhere > 0 ? beside / anywhere : 0;
}

double least(const std::vector<double>& values) {
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

BENCHMARK(WorkerPlacement)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", least);

} // namespace
} // namespace tb::bench

BENCHMARK_MAIN();
