// The main() of every test binary: sets the headless defaults before anything
// can open a window or an audio device, then runs GoogleTest. Values already
// in the environment win, so a developer can still point a test at a real
// display or sound card. The software device draws on the calling thread
// alone (PELNORA_SOFT_THREADS=1): ctest runs many test processes side by
// side, each with its own share of the cores, and the tests of the
// rasteriser's threads set their count themselves. After every test each layer linked into the binary
// returns its program-wide state to its start (platform/StateReset.h), so the
// tests of one process run as they do one per process. With
// PELNORA_STATE_PROBE naming a list of known variables, the program's
// variables are compared after those resets with their values at program
// start (support/StateProbe.h): each one a test leaves changed is named, and
// one not on the list fails the run.
#include <gtest/gtest.h>

#include "platform/LeakSuppressions.h"
#include "platform/StateReset.h"
#include "support/StateProbe.h"
#include "support/TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <string>

extern "C" {
const char* __lsan_default_suppressions() { return systemLeakSuppressions(); }

// The GL drivers load and unload libraries with thread-local storage while
// their worker threads come and go; the leak checker's walk over such
// dynamic TLS blocks can crash after every test has passed. Heap pointers
// kept only in thread-local storage are not taken as roots: that can only
// report more leaks, never hide one, and the system libraries' own TLS
// allocations are suppressed (platform/LeakSuppressions.h).
const char* __lsan_default_options() { return "use_tls=0"; }

const char* __ubsan_default_options() { return "print_stacktrace=1"; }
}

namespace {

// The probe's own state, kept where it does not probe itself.
struct Probe {
    std::optional<stateprobe::Snapshot> freshStart; // when the probe is asked for
    std::set<std::string> known;                    // changed today: not a finding
    int findings = 0;
};

Probe& probe()
{
    static Probe p;
    return p;
}

// The list's names: one a line, before any " #" and its reason.
std::set<std::string> readKnownList(const char* path)
{
    std::set<std::string> names;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (const std::size_t hash = line.find(" #"); hash != std::string::npos)
            line.erase(hash);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        if (!line.empty() && line[0] != '#')
            names.insert(line);
    }
    return names;
}

// Runs after the test's fixture is gone, and so after everything it freed.
class StateResetListener : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        runStateResets();
        Probe& p = probe();
        if (!p.freshStart)
            return;
        for (const std::string& name : stateprobe::Snapshot::take().changedSince(*p.freshStart)) {
            if (p.known.count(name))
                continue;
            std::fprintf(stderr, "state probe: after %s.%s and the resets, %s differs from a fresh start\n",
                         test.test_suite_name(), test.name(), name.c_str());
            ++p.findings;
        }
    }
};

// Removes a passed test's scratch folders (support/TestSupport.h) once
// everything that might still hold them open has been reset: it is appended
// before the reset listener, and GoogleTest ends a test in the listeners'
// reverse order.
class ScratchListener : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        testsupport::settleFreshDirs(!test.result()->Failed(), true);
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (const char* list = std::getenv("PELNORA_STATE_PROBE")) {
        probe().freshStart = stateprobe::Snapshot::take();
        probe().known = readKnownList(list);
        if (probe().freshStart->empty()) {
            std::fprintf(stderr, "state probe: the program's symbol table cannot be read\n");
            return 1;
        }
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("PELNORA_SOFT_THREADS", "1", 0);
    setenv("PELNORA_HOME", (std::string(PELNORA_BINARY_DIR) + "/test-home").c_str(), 0);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ScratchListener);
    ::testing::UnitTest::GetInstance()->listeners().Append(new StateResetListener);
    const int result = RUN_ALL_TESTS();
    testsupport::settleFreshDirs(result == 0, false);
    if (probe().findings > 0) {
        std::fprintf(stderr, "state probe: %d variables differ from a fresh start after the resets\n",
                     probe().findings);
        return 1;
    }
    return result;
}
