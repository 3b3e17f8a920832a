// The settings store as a start and an exit of the game use it: reading the
// file, listing the profiles, selecting the newest, reading and saving the
// score tables and the settings, and writing back at the end.
//
// - ProfileStart: a start and exit with 1,000 and with 10,000 profiles, with
//   and without their time stamps (a missing stamp is written back, so those
//   starts write once). Listing costs time linear in the number of profiles:
//   ProfileStartRatio reports 10 x the cost of 1,000 against the cost of
//   10,000 (1.0 is linear, 0.1 quadratic), and the start with 10,000 stamped
//   profiles against its budget of 0.2 s.
// - LargeStore: a valid 50 MB store of 550,000 small values: the first read,
//   a start and exit that change nothing, one changed value written, and the
//   peak resident memory of the process.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "BenchReport.h"
#include "engine/RegKey.h"
#include "engine/Settings.h"
#include "platform/Registry.h"
#include "state/HighScores.h"
#include "state/PelnoraProfile.h"
#include "state/Profile.h"

namespace fs = std::filesystem;

namespace {

fs::path benchDir(const std::string& tag)
{
    fs::path dir = fs::temp_directory_path() / ("pelnora-regbench-" + std::to_string(::getpid()) + "-" + tag);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

void writeText(const fs::path& file, const std::string& text)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

// A store as the game leaves it, with `profiles` players (stamped or not)
// whose every value is there.
std::string profileStore(int profiles, bool stamped)
{
    std::string t = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Vantrel\\Pelnora 2]\n"
                    "\"ShowLink\"=dword:00000000\n\"ILink\"=\"\"\n\"VisitURL\"=\"\"\n"
                    "\"FullScreen\"=dword:00000000\n\"bitDepth\"=dword:00000001\n\"sfxVolume\"=dword:00000080\n"
                    "\"musVolume\"=dword:000000ff\n\"ambVolume\"=dword:00000080\n\"streamVolume\"=dword:000000ff\n"
                    "\"muteAll\"=dword:00000000\n\"defaultProfile\"=\"p0\"\n\"tod\"=dword:41400000\n\n";
    for (const char* table : {"r", "s", "t", "b"}) {
        t += std::string("[HKEY_CURRENT_USER\\Software\\Vantrel\\Pelnora 2\\scores\\") + table + "]\n";
        for (int i = 0; i < (table[0] == 'b' ? 45 : 20); ++i)
            t += "\"" + (table[0] == 'b' ? std::to_string(i / 5) + std::to_string(i % 5) : std::to_string(i)) +
                 "\"=\"0,---\"\n";
        t += "\n";
    }
    for (int p = 0; p < profiles; ++p) {
        const std::string key =
            "[HKEY_CURRENT_USER\\Software\\Vantrel\\Pelnora 2\\users\\p" + std::to_string(p) + "]\n";
        t += key;
        t += "\"char\"=dword:00000001\n\"m\"=dword:00000064\n\"difficulty\"=dword:00000001\n\"help\"=dword:00000000\n";
        if (stamped) {
            char stamp[40];
            std::snprintf(stamp, sizeof stamp, "\"timeStamp\"=dword:%08x\n", 0x60000000u + static_cast<unsigned>(p));
            t += stamp;
        }
        t += "\n";
        for (const char* set : {"r", "s", "t"}) {
            t += key.substr(0, key.size() - 2) + "\\" + set + "]\n";
            t += "\"l\"=dword:00000000\n\"k\"=dword:00000000\n\"w\"=dword:00000000\n\"a\"=dword:00000000\n"
                 "\"v\"=dword:00000000\n\n";
        }
    }
    return t;
}

// 550,000 small text values in 5,500 keys: a valid store of about 50 MB.
std::string largeStore()
{
    std::string t = "REGEDIT4\n\n";
    for (int k = 0; k < 5500; ++k) {
        t += "[HKEY_CURRENT_USER\\Software\\Vantrel\\Pelnora 2\\bulk\\key" + std::to_string(k) + "]\n";
        for (int v = 0; v < 100; ++v)
            t += "\"value" + std::to_string(v) +
                 "\"=\"a small text value of some length for the bulk of the store, number " +
                 std::to_string(k * 100 + v) + "\"\n";
        t += "\n";
    }
    return t;
}

void useHome(const fs::path& dir)
{
    ::setenv("PELNORA_HOME", dir.c_str(), 1);
    regResetStore();
}

// What the game does with the store from its start to its end.
void startAndExit()
{
    Settings::load();
    GlobalSettings::loaded = false;
    loadGlobalSettings();
    setProfileFactory(&createPelnoraProfile);
    enumerateProfiles();
    if (profileCount() > 0)
        selectProfile(profileName(0));
    loadHighScores();
    saveHighScores();
    disableHighScoreSave();
    shutdownProfiles();
    saveGlobalSettings();
    Settings::save();
    regResetStore();
}

double secondsOf(void (*fn)())
{
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One start and exit on a fresh copy of the store text.
double startSeconds(const std::string& text, const std::string& tag)
{
    const fs::path dir = benchDir(tag);
    writeText(dir / "registry.reg", text);
    useHome(dir);
    const double s = secondsOf(startAndExit);
    fs::remove_all(dir);
    return s;
}

void BM_ProfileStart(benchmark::State& state)
{
    const int profiles = static_cast<int>(state.range(0));
    const bool stamped = state.range(1) != 0;
    const std::string text = profileStore(profiles, stamped);
    double seconds = 0;
    for (auto _ : state) {
        seconds = startSeconds(text, "start");
        state.SetIterationTime(seconds);
    }
    state.counters["seconds"] = seconds;
    state.counters["fileMB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_ProfileStart)
    ->ArgsProduct({{1000, 10000}, {0, 1}})
    ->ArgNames({"profiles", "stamped"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

void BM_ProfileStartRatio(benchmark::State& state)
{
    const std::string small = profileStore(1000, false), large = profileStore(10000, false);
    const std::string smallStamped = profileStore(1000, true), largeStamped = profileStore(10000, true);
    double tSmall = 1e9, tLarge = 1e9, tStamped = 1e9, tSmallStamped = 1e9;
    for (auto _ : state) {
        tSmall = std::min(tSmall, startSeconds(small, "ratio"));
        tLarge = std::min(tLarge, startSeconds(large, "ratio"));
        tSmallStamped = std::min(tSmallStamped, startSeconds(smallStamped, "ratio"));
        tStamped = std::min(tStamped, startSeconds(largeStamped, "ratio"));
    }
    state.counters["unstamped1000_ms"] = tSmall * 1e3;
    state.counters["unstamped10000_ms"] = tLarge * 1e3;
    state.counters["stamped1000_ms"] = tSmallStamped * 1e3;
    state.counters["stamped10000_ms"] = tStamped * 1e3;
    reportRatio("registry start, 10k unstamped", tLarge * 1e3, "10 x 1k unstamped", 10 * tSmall * 1e3, "ms",
                10 * tSmall / tLarge, 0.5);
    reportRatio("registry start, 10k stamped", tStamped * 1e3, "budget", 200.0, "ms", 0.2 / tStamped, 1.0);
}
BENCHMARK(BM_ProfileStartRatio)->Unit(benchmark::kMillisecond)->Iterations(2);

long peakResidentMiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

void BM_LargeStore(benchmark::State& state)
{
    const std::string text = largeStore();
    double firstRead = 0, idleRun = 0, oneChange = 0;
    for (auto _ : state) {
        const fs::path dir = benchDir("large");
        writeText(dir / "registry.reg", text);
        useHome(dir);
        auto start = std::chrono::steady_clock::now();
        {
            RegKey key(kProgramKeyPath, true);
            (void)key.valueSize("FullScreen");
        }
        firstRead = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        startAndExit(); // the first start writes the settings the bulk store lacks
        useHome(dir);
        idleRun = secondsOf(startAndExit);
        useHome(dir);
        {
            RegKey key(kProgramKeyPath, true);
            (void)key.valueSize("FullScreen");
        }
        start = std::chrono::steady_clock::now();
        {
            RegKey key(kProgramKeyPath, true);
            key.writeDword("sfxVolume", 77);
        }
        regFlush();
        oneChange = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        regResetStore();
        fs::remove_all(dir);
        state.SetIterationTime(firstRead);
    }
    state.counters["fileMB"] = static_cast<double>(text.size()) / 1e6;
    state.counters["firstRead_s"] = firstRead;
    state.counters["startExit_s"] = idleRun;
    state.counters["oneChange_s"] = oneChange;
    state.counters["peakRSS_MiB"] = static_cast<double>(peakResidentMiB());
}
BENCHMARK(BM_LargeStore)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
