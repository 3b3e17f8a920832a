#pragma once
// One line per measured ratio: the figure, its peer from the same run, the
// ratio and its goal. The lines also go to the file PELNORA_BENCH_SUMMARY
// names, which `make bench` prints as a table at the end.
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
