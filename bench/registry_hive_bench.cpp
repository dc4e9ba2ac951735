// Reading a settings file by the number of values in it: a hand-edited or hostile file of many
// values must read in time that grows with its size, not with its square.
#include "settings/registry_hive_file.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string fileOf(std::int64_t values) {
    std::string text = "Windows Registry Editor Version 5.00\n\n"
                       "[HKEY_CURRENT_USER\\Software\\Tunebeacon]\n";
    for (std::int64_t i = 0; i < values; ++i)
        text += "\"Value" + std::to_string(i) + "\"=dword:00000001\n";
    return text;
}

void ParseValues(benchmark::State& state) {
    const std::string text = fileOf(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(tb::parseRegFile(text));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(ParseValues)->RangeMultiplier(10)->Range(1'000, 100'000)->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
