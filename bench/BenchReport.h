#pragma once
// The benches' report: one line per measured ratio, and the summary's table
// of every figure against its goal, headed by the machine they were taken
// on (machineText), which each bench's own output names too.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/d3d/SoftDevice.h"
#include "platform/d3d/SoftRaster.h"

// The processor's name as the system gives it, or "unknown processor".
inline std::string processorName()
{
    std::string name;
    if (std::FILE* f = std::fopen("/proc/cpuinfo", "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, "model name", 10) == 0) {
                const char* colon = std::strchr(line, ':');
                name = colon ? colon + 1 : "";
                break;
            }
        std::fclose(f);
    }
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t'))
        name.erase(name.begin());
    while (!name.empty() && (name.back() == '\n' || name.back() == ' '))
        name.pop_back();
    return name.empty() ? "unknown processor" : name;
}

// What the figures were taken on: the processor, its cores, and the
// software device's span kernels (the set the benches run, of those the
// processor has), so that figures of two machines are not taken for alike.
inline std::string machineText()
{
    std::string sets;
    for (const softspan::NamedKernels& k : softspan::availableKernels())
        sets += std::string(sets.empty() ? "" : ", ") + k.name;
    return processorName() + ", " + std::to_string(std::thread::hardware_concurrency()) +
           " cores; software device kernels " + softKernelsName() + " (of " + sets + ")";
}

// The machine in each bench's own header.
inline const bool machineNoted = [] {
    benchmark::AddCustomContext("machine", machineText());
    return true;
}();

// The spread of a figure over what the run measured of it: its seconds, its
// rounds, or the runs of it this process made.
struct Spread {
    double min = 0, median = 0, max = 0;
    bool known = false;
};

inline Spread spreadOf(std::vector<double> values)
{
    Spread s;
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    s.min = values.front();
    s.max = values.back();
    const std::size_t n = values.size();
    s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    s.known = true;
    return s;
}

// The summary's table: the figure, its goal (a ratio to its peer in this
// run), what it is now (the ratio and the figure's min / median / max),
// whether the goal is met, and the bench's evidence that its scene did the
// work it is meant to ("-" where the line has none of its own).
constexpr int kFigureWidth = 40;

// One line per measured ratio: the figure, its peer from the same run, the
// ratio and its goal. The lines also go to the file PELNORA_BENCH_SUMMARY
// names, which `make bench` prints as a table at the end; a figure reported
// again in the run (while Google Benchmark finds its iteration count, or
// round after round) replaces its line there, its spread taken over every
// value reported, unless the bench gives its own.
inline void reportRatio(const char* name, double value, const char* peer, double peerValue, const char* unit,
                        double ratio, double goal, const std::string& work = "-", Spread spread = {})
{
    static std::map<std::string, std::vector<double>> values;
    std::vector<double>& seen = values[name];
    seen.push_back(value);
    if (!spread.known)
        spread = spreadOf(seen);
    char line[512];
    std::snprintf(line, sizeof line, "%-34s %8.2f %-4s %-22s %8.2f %-4s ratio %6.2f  goal %5.2f  %s", name, value, unit,
                  peer, peerValue, unit, ratio, goal, ratio >= goal ? "met" : "NOT MET");
    std::printf("%s\n", line);
    std::fflush(stdout);
    char goalText[96], now[96];
    std::snprintf(goalText, sizeof goalText, "ratio >= %.2f to %s (%.2f %s)", goal, peer, peerValue, unit);
    std::snprintf(now, sizeof now, "%.2fx: %.2f / %.2f / %.2f %s", ratio, spread.min, spread.median, spread.max, unit);
    char row[768];
    std::snprintf(row, sizeof row, "%-*.*s %-56s %-34s %-7s %s", kFigureWidth, kFigureWidth, name, goalText, now,
                  ratio >= goal ? "met" : "NOT MET", work.c_str());
    if (const char* path = std::getenv("PELNORA_BENCH_SUMMARY")) {
        // The machine's line first, then the figures.
        char machine[768];
        std::snprintf(machine, sizeof machine, "%-*s %s", kFigureWidth, "machine", machineText().c_str());
        std::string kept;
        if (std::FILE* f = std::fopen(path, "r")) {
            char old[1024];
            while (std::fgets(old, sizeof old, f))
                if (std::strncmp(old, row, kFigureWidth) != 0 && std::strncmp(old, machine, kFigureWidth) != 0)
                    kept += old;
            std::fclose(f);
        }
        if (std::FILE* f = std::fopen(path, "w")) {
            std::fprintf(f, "%s\n%s%s\n", machine, kept.c_str(), row);
            std::fclose(f);
        }
    }
}

// The CPU time of the whole process, every thread's summed (the device's
// raster threads and Mesa's included), in milliseconds: what a frame costs
// whatever else the machine runs.
inline double processCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Frames over the wall time since it was made: a frame rate that a loop's
// waits and other threads' work cannot inflate (Google Benchmark's rate
// counters divide by the main thread's CPU time).
class WallRate {
public:
    double perSecond(double frames) const
    {
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        return s > 0 ? frames / s : 0;
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};
