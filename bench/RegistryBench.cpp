// Parsing the settings file: 100,000 values under one key against the same
// 100,000 values spread over 1,000 keys of 100, in the same run. A parser
// that searched a key's values line by line would take about 1,000 times
// longer on the first; OneKeyVsSpread reports the ratio, which should stay
// within a few times (one large index misses the cache more than many small
// ones do).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/RegistryTree.h"

namespace {

constexpr int kValues = 100000;

std::vector<uint8_t> settingsFile(int keys)
{
    std::string t = "REGEDIT4\r\n\r\n";
    const int perKey = kValues / keys;
    for (int k = 0; k < keys; ++k) {
        t += "[HKEY_CURRENT_USER\\Software\\Bench\\Key" + std::to_string(k) + "]\r\n";
        for (int i = 0; i < perKey; ++i)
            t += "\"value" + std::to_string(i) + "\"=dword:" + std::to_string(i % 100) + "\r\n";
    }
    return std::vector<uint8_t>(t.begin(), t.end());
}

double parseSeconds(const std::vector<uint8_t>& file)
{
    auto start = std::chrono::steady_clock::now();
    RegNode root;
    std::string error;
    if (!parseRegistryExport(file, root, &error))
        return -1.0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ParseOneKey(benchmark::State& state)
{
    static const std::vector<uint8_t> file = settingsFile(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(parseSeconds(file));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_ParseOneKey)->Unit(benchmark::kMillisecond);

void BM_ParseSpread(benchmark::State& state)
{
    static const std::vector<uint8_t> file = settingsFile(1000);
    for (auto _ : state)
        benchmark::DoNotOptimize(parseSeconds(file));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_ParseSpread)->Unit(benchmark::kMillisecond);

void BM_OneKeyVsSpread(benchmark::State& state)
{
    static const std::vector<uint8_t> one = settingsFile(1), spread = settingsFile(1000);
    double ratio = 0;
    for (auto _ : state) {
        double best = 1e9, peer = 1e9;
        for (int i = 0; i < 3; ++i) {
            best = std::min(best, parseSeconds(one));
            peer = std::min(peer, parseSeconds(spread));
        }
        ratio = best / peer;
    }
    state.counters["ratio"] = ratio;
}
BENCHMARK(BM_OneKeyVsSpread)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
