#pragma once
// One line per measured ratio: the figure, its peer from the same run, the
// ratio and its goal. The lines also go to the file PELNORA_BENCH_SUMMARY
// names, which `make bench` prints as a table at the end.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

inline void reportRatio(const char* name, double value, const char* peer, double peerValue, const char* unit,
                        double ratio, double goal)
{
    char line[256];
    std::snprintf(line, sizeof line, "%-34s %8.2f %-4s %-22s %8.2f %-4s ratio %6.2f  goal %5.2f  %s", name, value, unit,
                  peer, peerValue, unit, ratio, goal, ratio >= goal ? "met" : "NOT MET");
    std::printf("%s\n", line);
    std::fflush(stdout);
    // A benchmark run again (while its iteration count is found) replaces its line.
    if (const char* path = std::getenv("PELNORA_BENCH_SUMMARY")) {
        std::string kept;
        if (std::FILE* f = std::fopen(path, "r")) {
            char old[512];
            while (std::fgets(old, sizeof old, f))
                if (std::strncmp(old, line, 34) != 0)
                    kept += old;
            std::fclose(f);
        }
        if (std::FILE* f = std::fopen(path, "w")) {
            std::fprintf(f, "%s%s\n", kept.c_str(), line);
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
