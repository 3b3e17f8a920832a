// The real program on packs of the tests' making and on the full sample
// pack: a good pack runs to the first screen and ends in order on SIGTERM, a
// bad one ends by itself with the load error. The check build of the program
// runs under the sanitizers, so a leak or a fault also fails the run.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "TinyPack.h"
#include "engine/QMPack.h"
#include "shell/LoaderTables.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct RunResult {
    bool endedByItself = false;
    bool loaded = false; // the game read its global settings, after the load
    bool exited = false; // rather than killed by a signal
    int code = -1;
};

// Whether the heartbeat in dir names a screen the game runs on, past the
// load: the first screen is up and has been drawn.
bool onFirstScreen(const fs::path& dir)
{
    const std::string beat = readFile(dir / "heartbeat");
    const std::size_t at = beat.find("\nscreen ");
    if (at == std::string::npos)
        return false;
    const std::string screen = beat.substr(at + 8, beat.find('\n', at + 8) - (at + 8));
    return !screen.empty() && screen != "loading" && screen != "none";
}

// Runs the program in dir (also its store's home). With untilLoaded the
// program must finish its load and draw its first screen, and is then sent
// SIGTERM; otherwise it must end by itself. The check build of the program
// runs under the sanitizers, often beside other tests on a busy machine:
// the wait is for the condition, up to a limit far beyond what an idle
// machine needs, and only a run past it is stopped.
RunResult runProgram(const fs::path& dir, bool untilLoaded)
{
    const fs::path program = fs::path(PELNORA_BINARY_DIR) / "pelnora2";
    RunResult r;
    // A heartbeat a run before left is not this run's.
    std::error_code ec;
    fs::remove(dir / "heartbeat", ec);
    const pid_t pid = fork();
    if (pid < 0)
        return r;
    if (pid == 0) {
        setenv("PELNORA_HOME", dir.c_str(), 1);
        setenv("PELNORA_HEARTBEAT", "heartbeat", 1); // in dir, its working directory
        if (chdir(dir.c_str()) != 0)
            _exit(120);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(121);
    }
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < limit) {
        // The global settings are read (and their missing values written
        // back) right after the load, just before the first screen.
        if (untilLoaded && !r.loaded && readFile(dir / "registry.reg").find("\"tod\"") != std::string::npos)
            r.loaded = true;
        if (r.loaded && onFirstScreen(dir))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (done == 0)
        done = waitpid(pid, &status, WNOHANG);
    r.endedByItself = done == pid;
    if (done == 0) {
        kill(pid, untilLoaded ? SIGTERM : SIGKILL);
        waitpid(pid, &status, 0);
    }
    r.exited = WIFEXITED(status);
    r.code = r.exited ? WEXITSTATUS(status) : -1;
    return r;
}

bool programBuilt() { return fs::exists(fs::path(PELNORA_BINARY_DIR) / "pelnora2"); }

struct PackCase {
    const char* name;
    std::function<void(TinyPack&)> edit;
    bool loads;
};

class ProgramOnPack : public ::testing::TestWithParam<PackCase> {};

TEST_P(ProgramOnPack, AGoodPackReachesTheFirstScreenAndABadOneEndsWithTheLoadError)
{
    if (!programBuilt())
        GTEST_SKIP() << "pelnora2 is not built";
    const PackCase& c = GetParam();
    TinyPack pack;
    if (c.edit)
        c.edit(pack);
    const fs::path dir = testsupport::freshDir("program-pack");
    pack.write(dir);

    const RunResult r = runProgram(dir, c.loads);
    ASSERT_TRUE(r.exited) << "ended by a signal, or did not end within the limit";
    const std::string store = readFile(dir / "registry.reg");
    if (c.loads) {
        EXPECT_TRUE(r.loaded);
        EXPECT_FALSE(r.endedByItself) << "the program ended by itself with " << r.code;
        EXPECT_EQ(r.code, 0);
    } else {
        EXPECT_TRUE(r.endedByItself);
        EXPECT_EQ(r.code, 2) << "the load error";
    }
    // The shell writes the settings back either way.
    EXPECT_NE(store.find("\"sfxVolume\""), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Packs, ProgramOnPack,
    ::testing::Values(PackCase{"complete", nullptr, true},
                      PackCase{"noTing", [](TinyPack& p) { p.missing.insert("sfx\\ting.wav"); }, false},
                      PackCase{"noImage6", [](TinyPack& p) { p.editUi = [](uic::UiFile& ui) { ui.images.resize(6); }; },
                               false},
                      PackCase{"noFireworkShape", [](TinyPack& p) { p.missing.insert("fireworks\\wolf.pt"); }, true},
                      PackCase{"noPowerUpPlaceholder",
                               [](TinyPack& p) {
                                   p.editUi = [](uic::UiFile& ui) {
                                       auto& hud = ui.trees[uires::tree::TREE_HUD_LEVEL].root.children;
                                       std::erase_if(hud, [](const uic::Widget& w) {
                                           return w.id == uires::wid::W_HUD_POWERUP_0;
                                       });
                                   };
                               },
                               false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProgramRun, ADamagedPackEndsWithTheLoadError)
{
    if (!programBuilt())
        GTEST_SKIP() << "pelnora2 is not built";
    const fs::path dir = testsupport::freshDir("program-damaged");
    std::ofstream(dir / "data.qmp", std::ios::binary) << "\x1f\x8b\x08 not a pack at all";
    const RunResult r = runProgram(dir, false);
    EXPECT_TRUE(r.endedByItself);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.code, 2);
}

// Whether the sample data holds every file the loader reads.
// A second start and exit on what the first left changes nothing, so it
// writes nothing: the file is the first run's, not even rewritten the same.
TEST(ProgramRun, AStartAndExitThatChangeNothingLeaveTheStoreUntouched)
{
    if (!programBuilt())
        GTEST_SKIP() << "pelnora2 is not built";
    TinyPack pack;
    const fs::path dir = testsupport::freshDir("program-idle");
    pack.write(dir);
    const RunResult first = runProgram(dir, true);
    ASSERT_TRUE(first.loaded && first.exited && first.code == 0);
    const fs::path store = dir / "registry.reg";
    const std::string before = readFile(store);
    // Any write puts a new file in its place, with a new time.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    fs::last_write_time(store, old);

    const RunResult second = runProgram(dir, true);
    ASSERT_TRUE(second.loaded && second.exited);
    EXPECT_EQ(second.code, 0);
    EXPECT_EQ(readFile(store), before);
    EXPECT_EQ(fs::last_write_time(store), old) << "the store was written again";
}

bool samplePackComplete(const fs::path& pack)
{
    QMPack p;
    if (!p.open(pack.c_str()))
        return false;
    auto has = [&](const char* path) {
        QMBuffer* b = p.openFile(path);
        delete b;
        return b != nullptr;
    };
    bool all = has(kUiFile);
    for (const ImageRow& row : kImages)
        all = all && has(row.file);
    for (const char* f : kSampleFiles)
        all = all && has(f);
    for (const char* f : kMusicFiles)
        all = all && has(f);
    for (const GraphRow& row : kGraphs)
        all = all && has(row.file);
    for (const ShapeRow& row : kShapes)
        all = all && has(row.file);
    return all;
}

TEST(ProgramRun, TheFullSamplePackReachesTheFirstScreenAndEndsInOrder)
{
    if (!programBuilt())
        GTEST_SKIP() << "pelnora2 is not built";
    const fs::path data = fs::path(PELNORA_BINARY_DIR) / "data";
    if (!samplePackComplete(data / "data.qmp"))
        GTEST_SKIP() << "the sample pack is not built or not complete";
    const fs::path dir = testsupport::freshDir("program-sample");
    for (const auto& entry : fs::directory_iterator(data))
        fs::copy(entry.path(), dir / entry.path().filename());
    // Both splash pictures show for their five seconds, then the first screen.
    const RunResult r = runProgram(dir, true);
    EXPECT_TRUE(r.loaded) << "the load never finished";
    EXPECT_FALSE(r.endedByItself) << "the program ended by itself with " << r.code;
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.code, 0);
}

} // namespace
