// Polls the substitute Web API over TLS through the scripted window many times over and prints
// this process's resident memory and thread count as it goes, to show whether a long run grows.
//
//   poll_soak [--polls N] [--every K] [--debug | --bare] [--max-growth-kb G]
//
// --bare makes the same GETs without the window: one libcurl easy handle, a new TLS connection
// each time, the same CA file; the baseline for memory, and for counting instructions per poll
// under callgrind (run twice with different counts and take the difference).
//
// Every K polls (and once after the first) one line: polls done, VmRSS and VmHWM in kB, the
// thread count, and in debug mode the debug log's lines and the kB its text holds; at the end
// the CPU time this process spent per poll. The first poll builds the CA store, so it is the
// baseline. Exit status 1 when a poll does not end in one message to the messenger, or, with
// --max-growth-kb, when VmRSS at the end exceeds VmRSS at the first K polls by more than G kB.
#include "poll_rig.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace {

struct Status {
    long rssKb = 0;
    long hwmKb = 0;
    long threads = 0;
};

Status readStatus() {
    Status status;
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            status.rssKb = std::strtol(line.c_str() + 6, nullptr, 10);
        else if (line.rfind("VmHWM:", 0) == 0)
            status.hwmKb = std::strtol(line.c_str() + 6, nullptr, 10);
        else if (line.rfind("Threads:", 0) == 0)
            status.threads = std::strtol(line.c_str() + 8, nullptr, 10);
    }
    return status;
}

struct CpuSeconds {
    double user = 0;
    double system = 0;
};

CpuSeconds cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

Status report(long polls, tb::bench::PollRig* rig, bool debug) {
    const Status status = readStatus();
    std::printf("%8ld %9ld %9ld %7ld", polls, status.rssKb, status.hwmKb, status.threads);
    if (debug) {
        const auto& log = rig->form().log();
        std::size_t units = 0;
        for (const auto& line : log)
            units += line.size();
        std::printf(" %9zu %9zu", log.size(), units * sizeof(char16_t) / 1024);
    }
    std::printf("\n");
    std::fflush(stdout);
    return status;
}

} // namespace

int main(int argc, char** argv) {
    long polls = 10000;
    long every = 1000;
    bool debug = false;
    bool bare = false;
    long maxGrowthKb = -1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--polls") == 0 && i + 1 < argc) {
            polls = std::strtol(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--every") == 0 && i + 1 < argc) {
            every = std::strtol(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--debug") == 0) {
            debug = true;
        } else if (std::strcmp(argv[i], "--bare") == 0) {
            bare = true;
        } else if (std::strcmp(argv[i], "--max-growth-kb") == 0 && i + 1 < argc) {
            maxGrowthKb = std::strtol(argv[++i], nullptr, 10);
        } else {
            std::fprintf(stderr,
                         "usage: %s [--polls N] [--every K] [--debug | --bare] "
                         "[--max-growth-kb G]\n",
                         argv[0]);
            return 2;
        }
    }
    if (polls < 1 || every < 1 || (debug && bare)) {
        std::fprintf(stderr, "poll_soak: --polls and --every take a positive count; "
                             "--bare has no debug log\n");
        return 2;
    }

    int result = 0;
    {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        std::unique_ptr<tb::bench::PollRig> rig;
        std::unique_ptr<tb::bench::BareGet> bareGet;
        if (bare)
            bareGet = std::make_unique<tb::bench::BareGet>();
        else
            rig = std::make_unique<tb::bench::PollRig>(debug);
        std::printf("%8s %9s %9s %7s%s\n", "polls", "VmRSS_kB", "VmHWM_kB", "threads",
                    debug ? "  log_lines    log_kB" : "");
        CpuSeconds cpuAfterFirst;
        long settledKb = 0;
        for (long done = 1; done <= polls; ++done) {
            if (!(bare ? bareGet->get() : rig->poll())) {
                std::fprintf(stderr, "poll_soak: poll %ld did not send its message\n", done);
                result = 1;
                break;
            }
            if (done == 1)
                cpuAfterFirst = cpuSeconds();
            if (done == 1 || done % every == 0 || done == polls) {
                const Status status = report(done, rig.get(), debug);
                if (done == every)
                    settledKb = status.rssKb;
                if (done == polls && maxGrowthKb >= 0 && settledKb > 0 &&
                    status.rssKb - settledKb > maxGrowthKb) {
                    std::fprintf(stderr, "poll_soak: VmRSS grew by %ld kB after %ld polls\n",
                                 status.rssKb - settledKb, every);
                    result = 1;
                }
            }
            if (done == polls && polls > 1) {
                const CpuSeconds now = cpuSeconds();
                const double scale = 1e6 / static_cast<double>(polls - 1);
                const double user = (now.user - cpuAfterFirst.user) * scale;
                const double system = (now.system - cpuAfterFirst.system) * scale;
                std::printf("CPU per poll after the first: %.1f us (user %.1f, system %.1f)\n",
                            user + system, user, system);
            }
        }
    }
    return result;
}
