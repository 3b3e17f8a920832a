// The main() of every test binary: sets the headless defaults before anything
// can open a window or an audio device, then runs GoogleTest. Values already
// in the environment win, so a developer can still point a test at a real
// display or sound card. The software device draws on the calling thread
// alone (PELNORA_SOFT_THREADS=1): ctest runs many test processes side by
// side, each with its own share of the cores, and the tests of the
// rasteriser's threads set their count themselves. After every test each layer linked into the binary
// returns its program-wide state to its start (platform/StateReset.h), so the
// tests of one process run as they do one per process.
#include <gtest/gtest.h>

#include "platform/LeakSuppressions.h"
#include "platform/StateReset.h"

#include <cstdlib>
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

// Runs after the test's fixture is gone, and so after everything it freed.
class StateResetListener : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { runStateResets(); }
};

} // namespace

int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("PELNORA_SOFT_THREADS", "1", 0);
    setenv("PELNORA_HOME", (std::string(PELNORA_BINARY_DIR) + "/test-home").c_str(), 0);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new StateResetListener);
    return RUN_ALL_TESTS();
}
