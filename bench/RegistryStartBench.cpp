// The settings store as a start and an exit of the game use it: reading the
// file, listing the profiles, selecting the newest, reading and saving the
// score tables and the settings, and writing back at the end.
//
// - ProfileStart: a start and exit with 1,000 and with 10,000 profiles, with
//   and without their time stamps, each profile holding what the game writes
//   for it, on the file the game's own first start and exit left: the
//   rounds' min, median and max, and how often the measured run wrote the
//   file (a start that changes nothing writes nothing). Listing costs time
//   linear in the number of profiles:
//   ProfileStartRatio reports 10 x the cost of 1,000 against the cost of
//   10,000 (1.0 is linear, 0.1 quadratic), and the start with 10,000 stamped
//   profiles against its budget of 0.2 s.
// - ProfileStartLargest: the largest store of stamped profiles the writer
//   accepts (as many as fit in the largest file the store reads): its start
//   costs per profile what the start with 10,000 costs (ratio 1.0; goal 0.5).
// Every measured start must have listed every profile of its store: a
// start that read none (a store the reader refused, say) is an error and a
// NOT MET line, never a fast success.
// - LargeStore: a valid 50 MB store of 550,000 small values: the early read
//   of the display's settings (which reads the file but keeps one key), the first read,
//   a start and exit that change nothing, one changed value written, and the
//   peak resident memory of the process.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "engine/RegKey.h"
#include "engine/Settings.h"
#include "platform/Registry.h"
#include "platform/RegistryTree.h"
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
// whose every value is there: each profile holds the 33 values the game
// writes for a player who has played the first levels of each set (money,
// completed levels and stars), the default profile names the one a start
// selects (the newest), and the program's key holds the hall of fame's
// block. settledStore() then has the game's own start and exit write what
// it writes over it, so a measured start meets the file a second start of
// the game would.
std::string profileStore(int profiles, bool stamped)
{
    char selected[24];
    std::snprintf(selected, sizeof selected, "p%d", stamped ? profiles - 1 : 0);
    std::string t = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Vantrel\\Pelnora 2]\n"
                    "\"ShowLink\"=dword:00000000\n\"ILink\"=\"\"\n\"VisitURL\"=\"\"\n"
                    "\"FullScreen\"=dword:00000000\n\"bitDepth\"=dword:00000001\n\"sfxVolume\"=dword:00000080\n"
                    "\"musVolume\"=dword:000000ff\n\"ambVolume\"=dword:00000080\n\"streamVolume\"=dword:000000ff\n"
                    "\"muteAll\"=dword:00000000\n\"defaultProfile\"=\"";
    t += selected;
    t += "\"\n\"tod\"=dword:41400000\n\n";
    for (const char* table : {"r", "s", "t", "b"}) {
        t += std::string("[HKEY_CURRENT_USER\\Software\\Vantrel\\Pelnora 2\\scores\\") + table + "]\n";
        for (int i = 0; i < (table[0] == 'b' ? 45 : 20); ++i) {
            char name[32];
            if (table[0] == 'b')
                std::snprintf(name, sizeof name, "\"%d%d\"=\"0,---\"\n", i / 5, i % 5);
            else
                std::snprintf(name, sizeof name, "\"%d\"=\"0,---\"\n", i);
            t += name;
        }
        t += "\n";
    }
    char line[64];
    auto dword = [&](const char* name, unsigned value) {
        std::snprintf(line, sizeof line, "\"%s\"=dword:%08x\n", name, value);
        t += line;
    };
    for (int p = 0; p < profiles; ++p) {
        const std::string key = "[HKEY_CURRENT_USER\\Software\\Vantrel\\Pelnora 2\\users\\p" + std::to_string(p);
        const unsigned played = static_cast<unsigned>(p % 7);
        t += key + "]\n";
        dword("char", 1 + played % 4);
        dword("m", 100 + 37 * played);
        dword("difficulty", 1);
        dword("help", played);
        if (stamped)
            dword("timeStamp", 0x60000000u + static_cast<unsigned>(p));
        t += "\n";
        for (const char* set : {"r", "s", "t"}) {
            t += key + "\\" + set + "]\n";
            dword("l", (1u << played) - 1);
            dword("k", played > 2 ? 1 : 0);
            dword("w", 0);
            dword("a", played * 2);
            dword("v", 0);
            if (set[0] == 's') {
                dword("f", 0);
                dword("i", 0xffffffffu);
                dword("s", 0xffffffffu);
                dword("t", 12);
            } else if (set[0] == 't') {
                for (int item = 0; item < 9; ++item) {
                    char name[16];
                    std::snprintf(name, sizeof name, "t%d", item);
                    dword(name, item == 7 ? 3 : 0);
                }
            }
            t += "\n";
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

// The profiles the last start and exit listed.
int g_listed = 0;

// What the game does with the store from its start to its end.
void startAndExit()
{
    Settings::load();
    GlobalSettings::loaded = false;
    loadGlobalSettings();
    setProfileFactory(&createPelnoraProfile);
    enumerateProfiles();
    g_listed = profileCount();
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

// The writes of the store file a start and exit made (the last one measured).
int g_writes = 0;

// One start and exit on a fresh copy of the store text.
double startSeconds(const std::string& text, const std::string& tag)
{
    const fs::path dir = benchDir(tag);
    writeText(dir / "registry.reg", text);
    useHome(dir);
    int writes = 0;
    regSetWriteProbe([&writes](RegWriteStage stage) {
        if (stage == RegWriteStage::Renamed)
            ++writes;
    });
    const double s = secondsOf(startAndExit);
    regSetWriteProbe({});
    g_writes = writes;
    fs::remove_all(dir);
    return s;
}

std::string fileText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The store as the game leaves it after a start and exit over `text`: what
// the game writes of its own (the hall of fame's block, the settings' form)
// is in it, as on any start after the first.
std::string settledStore(const std::string& text)
{
    const fs::path dir = benchDir("settle");
    writeText(dir / "registry.reg", text);
    useHome(dir);
    startAndExit();
    std::string settled = fileText(dir / "registry.reg");
    fs::remove_all(dir);
    return settled;
}

// Whether the last start listed all `profiles`; if not, the benchmark is
// failed with a NOT MET line, for its time is not that of the start it names.
bool listedAll(benchmark::State& state, const char* what, int profiles)
{
    if (g_listed == profiles)
        return true;
    const std::string why = std::string(what) + ": the start listed " + std::to_string(g_listed) + " of " +
                            std::to_string(profiles) + " profiles";
    reportRatio(what, g_listed, "profiles in the store", profiles, "", 0.0, 1.0);
    state.SkipWithError(why.c_str());
    return false;
}

void BM_ProfileStart(benchmark::State& state)
{
    const int profiles = static_cast<int>(state.range(0));
    const bool stamped = state.range(1) != 0;
    const std::string text = settledStore(profileStore(profiles, stamped));
    std::vector<double> rounds;
    for (auto _ : state) {
        rounds.push_back(startSeconds(text, "start"));
        state.SetIterationTime(rounds.back());
        if (!listedAll(state, "registry start, profiles listed", profiles))
            return;
    }
    std::sort(rounds.begin(), rounds.end());
    state.counters["min_ms"] = rounds.front() * 1e3;
    state.counters["median_ms"] = rounds[rounds.size() / 2] * 1e3;
    state.counters["max_ms"] = rounds.back() * 1e3;
    state.counters["writes"] = g_writes;
    state.counters["fileMB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_ProfileStart)
    ->ArgsProduct({{1000, 10000}, {0, 1}})
    ->ArgNames({"profiles", "stamped"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);

void BM_ProfileStartRatio(benchmark::State& state)
{
    const std::string small = settledStore(profileStore(1000, false));
    const std::string large = settledStore(profileStore(10000, false));
    const std::string smallStamped = settledStore(profileStore(1000, true));
    const std::string largeStamped = settledStore(profileStore(10000, true));
    double tSmall = 1e9, tLarge = 1e9, tStamped = 1e9, tSmallStamped = 1e9;
    for (auto _ : state) {
        const std::pair<const std::string*, int> stores[] = {
            {&small, 1000}, {&large, 10000}, {&smallStamped, 1000}, {&largeStamped, 10000}};
        double* times[] = {&tSmall, &tLarge, &tSmallStamped, &tStamped};
        for (int i = 0; i < 4; ++i) {
            *times[i] = std::min(*times[i], startSeconds(*stores[i].first, "ratio"));
            if (!listedAll(state, "registry start, profiles listed", stores[i].second))
                return;
        }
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

// The largest store of stamped profiles the writer accepts: as many as fit,
// settled by the game's own start and exit, within the largest file read.
std::string largestStore(int* profiles)
{
    // The store as made and as settled, whichever is larger, per profile.
    auto size = [](int count) {
        const std::string raw = profileStore(count, true);
        return std::max(raw.size(), settledStore(raw).size());
    };
    const std::size_t base = size(1);
    const std::size_t perProfile = (size(1001) - base) / 1000 + 1;
    int count = static_cast<int>((kRegMaxFileSize - base) / perProfile);
    while (true) {
        const std::string raw = profileStore(count, true);
        std::string text = settledStore(raw);
        // Settled whole: the start that settled it listed every profile.
        if (raw.size() <= kRegMaxFileSize && text.size() <= kRegMaxFileSize && g_listed == count) {
            *profiles = count;
            return text;
        }
        count -= static_cast<int>(count / 200) + 1;
    }
}

void BM_ProfileStartLargest(benchmark::State& state)
{
    int profiles = 0;
    const std::string text = largestStore(&profiles);
    const std::string tenThousand = settledStore(profileStore(10000, true));
    double tLargest = 1e9, tTen = 1e9;
    for (auto _ : state) {
        tLargest = std::min(tLargest, startSeconds(text, "largest"));
        state.SetIterationTime(tLargest);
        if (!listedAll(state, "registry start, largest, listed", profiles))
            return;
        tTen = std::min(tTen, startSeconds(tenThousand, "largest"));
        if (!listedAll(state, "registry start, largest, listed", 10000))
            return;
    }
    state.counters["profiles"] = profiles;
    state.counters["fileMB"] = static_cast<double>(text.size()) / 1e6;
    state.counters["us_per_profile"] = tLargest * 1e6 / profiles;
    state.counters["us_per_profile_10000"] = tTen * 1e6 / 10000;
    reportRatio("registry start, largest store", tLargest * 1e6 / profiles, "10k stamped, a profile",
                tTen * 1e6 / 10000, "us", (tTen / 10000) / (tLargest / profiles), 0.5);
}
BENCHMARK(BM_ProfileStartLargest)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

long peakResidentMiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

void BM_LargeStore(benchmark::State& state)
{
    const std::string text = largeStore();
    double peek = 0, firstRead = 0, idleRun = 0, oneChange = 0;
    for (auto _ : state) {
        const fs::path dir = benchDir("large");
        writeText(dir / "registry.reg", text);
        useHome(dir);
        auto start = std::chrono::steady_clock::now();
        Settings::loadDisplay();
        peek = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        start = std::chrono::steady_clock::now();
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
    state.counters["peek_s"] = peek;
    state.counters["firstRead_s"] = firstRead;
    state.counters["startExit_s"] = idleRun;
    state.counters["oneChange_s"] = oneChange;
    state.counters["peakRSS_MiB"] = static_cast<double>(peakResidentMiB());
}
BENCHMARK(BM_LargeStore)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
