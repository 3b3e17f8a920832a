/*
 * Drives the shell through runApplication on a fake system with recording renderers and a
 * recording game, and checks exit codes, message boxes, windows, stored settings and the order of
 * the end. A shell test arranges flags and settings, then calls run(), and the fake calls the
 * test's script on each idle turn. Scripts push an event on one turn and look at the outcome on a
 * later one, because the loop needs a turn to serve it. The settings and their store outlast a
 * single test, so the fixture resets them before and after.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/FakeSystem.h"
#include "app/Recorders.h"
#include "app/WinShellMain.h"
#include "engine/GameClock.h"
#include "engine/QMInput.h"
#include "engine/RegKey.h"
#include "engine/Settings.h"
#include "engine/WinShell.h"
#include "platform/Registry.h"
#include "support/TestSupport.h"

namespace {

// Compared with the box text character for character, line breaks and double spaces included, so a
// change of wording in the shell has to be made here too.
const char kDisplayText[] =
    "Failed to initialise display!\n\nPelnora 2 requires at least a 800x640 16-bit desktop to\nrun in a window "
    "or a 640x480 16/32bit full-screen mode.\nYour video card must also support DirectX (R) 8.1 or OpenGL.\n"
    "Please check your display settings and restart Pelnora 2.";
// Expected when the command line allows Direct3D alone and it fails: this text offers no OpenGL.
const char kDirectXText[] =
    "Failed to initialise display!\n\nPelnora 2 requires at least a 16-bit desktop to\nrun in a window or a "
    "640x480 16/32bit full-screen mode.\nYour video card must also support DirectX (R) 8.1.\nPlease check your "
    "display settings and restart Pelnora 2.";
const char kStartText[] =
    "An error occurred starting the game.\n\nPlease restart your computer and try launching\nPelnora 2 again.";
const char kLoadText[] =
    "Your Pelnora 2 installation appears to have become\ncorrupted.  Please re-install Pelnora 2 and try\n"
    "launching it again";

// One shell run on the fake system, with its own settings store.
class Shell : public ::testing::Test {
protected:
    // The home directory is switched before the store is reset and the defaults are set, so
    // nothing a test writes lands in the settings of the person running it.
    void SetUp() override
    {
        home = testsupport::freshDir("shell");
        const char* old = std::getenv("PELNORA_HOME");
        // Empty means that the variable was not set; TearDown then removes it again.
        oldHome = old ? old : "";
        setenv("PELNORA_HOME", home.c_str(), 1);
        regResetStore();
        Settings::setDefaults();
        services.system = &fake;
        services.renderers = &renderers;
        // Runs only when the shell asks for its applet, inside run(). It captures the fixture, so
        // flags a test body sets after SetUp still count, but changes made once the applet exists
        // do not reach the game.
        services.createApplet = [this](QMGraphics* g) {
            auto game = std::make_unique<RecordingGame>(trace);
            game->initResult = initResult;
            game->initThrows = initThrows;
            game->allowClose = allowClose;
            game->onShutdown = onShutdown;
            // The applet is handed over to the shell; this pointer is a plain view of it, for
            // scripts to use while the loop runs and not after run() has returned.
            applet = new CountingApplet(g, std::move(game));
            return applet;
        };
    }
    void TearDown() override
    {
        // The store is reset on both sides of the change of home, so that neither directory is
        // used with what was kept for the other.
        regResetStore();
        if (oldHome.empty())
            unsetenv("PELNORA_HOME");
        else
            setenv("PELNORA_HOME", oldHome.c_str(), 1);
        regResetStore();
        Settings::setDefaults();
    }

    // Call it before run(): the shell picks its window and mode from the stored values as it
    // starts.
    static void store(const char* name, int value)
    {
        RegKey key(kProgramKeyPath, true);
        key.writeDword(name, value);
    }
    static int stored(const char* name)
    {
        RegKey key(kProgramKeyPath, false);
        // The fallback is a value no test expects, so a setting that was never written fails the
        // comparison and cannot pass for a 0 or a 1.
        return key.readDword(name, -12345);
    }

    // Runs the shell; `script` is called on every idle turn of the loop.
    int run(const std::string& commandLine = "", std::function<void(FakeSystem&)> script = nullptr)
    {
        // Without a script the run closes itself on the third idle turn, which is enough to see
        // start-up, a few frames and the ordered end.
        fake.onIdle = script ? std::move(script) : [](FakeSystem& f) {
            if (f.turns == 3)
                f.push(EventType::Close);
        };
        const int code = runApplication(commandLine, services);
        // A loop that misses its end is stopped by the fake, which notes it; the exit code alone
        // might not show that.
        EXPECT_FALSE(fake.gaveUp) << "the loop did not end";
        return code;
    }

    // Counts by the start of the log line, so "create fullscreen gl 800x600" is included while
    // "create splash 200x147" is not.
    int windowsMade() const
    {
        int n = 0;
        for (const std::string& l : fake.log)
            if (l.rfind("create window", 0) == 0 || l.rfind("create fullscreen", 0) == 0)
                ++n;
        return n;
    }

    std::filesystem::path home;
    std::string oldHome;
    FakeSystem fake;
    Trace trace;
    // Declared after the trace it refers to, so it is destroyed before it.
    FakeRenderers renderers{trace};
    ShellServices services;
    CountingApplet* applet = nullptr;
    bool initResult = true;
    bool initThrows = false;
    bool allowClose = true;
    std::function<void()> onShutdown;
};

TEST_F(Shell, NormalRunEndsOnCloseAndWritesTheSettings)
{
    EXPECT_EQ(run(), ShellExitOk);
    EXPECT_TRUE(fake.boxes.empty());
    EXPECT_TRUE(fake.logged("create splash 200x147"));
    EXPECT_TRUE(fake.logged("mode 800x600x32"));
    EXPECT_TRUE(fake.logged("create fullscreen 800x600"));
    EXPECT_TRUE(fake.logged("show splash"));
    EXPECT_TRUE(fake.logged("hide splash"));
    EXPECT_EQ(fake.count("destroy window"), 1);
    EXPECT_TRUE(fake.logged("destroy splash"));
    EXPECT_TRUE(fake.logged("release mouse"));
    EXPECT_FALSE(fake.cursorVisible);
    // The ordered end: the game stops, is shut down and deleted, then the renderer.
    std::vector<std::string> end;
    for (const std::string& c : trace.calls)
        if (c == "stop" || c == "shutdown" || c == "game deleted" || c == "dx deleted")
            end.push_back(c);
    EXPECT_EQ(end, (std::vector<std::string>{"stop", "shutdown", "game deleted", "dx deleted"}));
    EXPECT_EQ(stored("FullScreen"), 1);
    // Nothing stored a volume beforehand, so this shows that the end writes the settings that are
    // still at their defaults as well.
    EXPECT_EQ(stored("sfxVolume"), 128);
    EXPECT_EQ(WinShell::mainWindow(), nullptr);
    // Raised by the end of the run; the next test checks that it is still down while the game
    // shuts down.
    EXPECT_TRUE(WinShell::workerStop.load());
}

// The game's shutdown waits for its loader, which must still be allowed to
// finish; the window is gone and the settings are safe by then.
TEST_F(Shell, GameShutsDownAfterWindowAndSettingsWhileWorkersMayRun)
{
    bool windowGone = false, workersAllowed = false;
    int savedFullScreen = -1;
    // Must be set before run(), because the game gets its copy when the applet is made. The values
    // are sampled inside the shutdown call, since after run() it could no longer be told which
    // step came first.
    onShutdown = [&] {
        windowGone = WinShell::mainWindow() == nullptr && fake.mainWindow == nullptr;
        savedFullScreen = stored("FullScreen");
        workersAllowed = !WinShell::workerStop.load();
    };
    const int code = run("", [](FakeSystem& f) {
        // The default is full screen, stored as 1. Switching to a window first makes the saved
        // value 0, so reading 0 in shutdown proves that this run had already written its settings.
        if (f.turns == 3)
            f.push(EventType::ToggleFullScreen);
        if (f.turns == 4)
            f.push(EventType::Close);
    });
    EXPECT_EQ(code, ShellExitOk);
    EXPECT_TRUE(windowGone);
    EXPECT_EQ(savedFullScreen, 0);
    EXPECT_TRUE(workersAllowed);
    // Read together with workersAllowed: the flag was down during the shutdown and went up only
    // after it.
    EXPECT_TRUE(WinShell::workerStop.load());
}

// A press for full screen on a display without one stays in the window and
// says so on stderr, once per press; nothing else is kept of the refusal.
TEST_F(Shell, ARefusedFullScreenPressStaysInTheWindowAndIsToldOnStderr)
{
    store("FullScreen", 0);
    // Refuses full-screen windows alone, so the shell can still fall back to an ordinary window.
    fake.refuseWindow = [](const WindowDesc& d) { return d.fullScreen; };
    bool windowedAfterRefusal = false, fullAfterAllowed = false;
    testing::internal::CaptureStderr();
    const int code = run("", [&](FakeSystem& f) {
        // The two presses are a turn apart, so each is served, and refused, on its own before the
        // next is made.
        if (f.turns == 3 || f.turns == 5)
            WinShell::requestFullScreenToggle();
        if (f.turns == 7) {
            windowedAfterRefusal = !WinShell::isFullScreen();
            // Lifting the refusal before the third press shows that the earlier ones left no
            // lasting ban: by turn 9 the window is full screen.
            f.refuseWindow = nullptr;
            WinShell::requestFullScreenToggle();
        }
        if (f.turns == 9) {
            fullAfterAllowed = WinShell::isFullScreen();
            f.push(EventType::Close);
        }
    });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, ShellExitOk);
    EXPECT_TRUE(windowedAfterRefusal);
    EXPECT_TRUE(fullAfterAllowed);
    size_t told = 0;
    // Counts every occurrence by searching again one character past the last hit. Three presses
    // were made but the third succeeded, so the message must stand there exactly twice.
    for (size_t at = err.find("full screen at 800x600 is not available"); at != std::string::npos;
         at = err.find("full screen at 800x600 is not available", at + 1))
        ++told;
    EXPECT_EQ(told, 2u) << err;
}

// A window manager may maximise the window that a refused press leaves, as
// some do with a window as large as the screen. That is no press of the
// maximise box: the refusal is tried and told once, and the window stays.
TEST_F(Shell, ARefusedPressIsTriedOnceWhenTheWindowManagerMaximisesTheWindow)
{
    store("FullScreen", 0);
    fake.refuseWindow = [](const WindowDesc& d) { return d.fullScreen; };
    int windowsBefore = 0, windowsAfter = 0;
    bool shownWindowed = false;
    testing::internal::CaptureStderr();
    const int code = run("", [&](FakeSystem& f) {
        if (f.turns == 3) {
            windowsBefore = windowsMade();
            // Switched on only now, after the first window is up, so it acts on the window shown
            // after the refused press and not on the one of the start.
            f.maximiseOnShow = 20;
            f.push(EventType::ToggleFullScreen);
        }
        // Many turns later, so that a maximise wrongly taken for a new press would have had time
        // to make more windows and repeat the message.
        if (f.turns == 30) {
            windowsAfter = windowsMade();
            shownWindowed = !WinShell::isFullScreen() && f.mainWindow && f.mainWindow->visible;
            f.push(EventType::Close);
        }
    });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, ShellExitOk);
    EXPECT_TRUE(shownWindowed);
    // A repeated attempt would raise this difference above 1, and the count of messages below
    // along with it.
    EXPECT_EQ(windowsAfter - windowsBefore, 1);
    size_t told = 0;
    for (size_t at = err.find("is not available"); at != std::string::npos; at = err.find("is not available", at + 1))
        ++told;
    EXPECT_EQ(told, 1u) << err;
    EXPECT_EQ(stored("FullScreen"), 0);
}

TEST_F(Shell, QuitFromTheSessionEndsTheRunLikeAClose)
{
    const int code = run("", [](FakeSystem& f) {
        if (f.turns == 2) {
            // No window id is set: the session's quit belongs to no window, yet it asks the game
            // through canClose and saves the settings as a close does.
            Event e;
            e.type = EventType::Quit;
            f.push(e);
        }
    });
    EXPECT_EQ(code, ShellExitOk);
    EXPECT_TRUE(trace.has("canClose"));
    EXPECT_EQ(stored("FullScreen"), 1);
}

TEST_F(Shell, RefusedCloseKeepsRunningUntilTheGameQuits)
{
    allowClose = false;
    long closedAt = 0;
    const int code = run("", [&](FakeSystem& f) {
        if (f.turns == 3)
            f.push(EventType::Close);
        // Far behind the refused close of turn 3. requestQuit ends the run although allowClose is
        // still false, so this way out does not depend on the game's consent.
        if (f.turns == 40) {
            closedAt = f.turns;
            WinShell::requestQuit();
        }
    });
    EXPECT_EQ(code, ShellExitOk);
    // Stays 0 if the loop ended before turn 40, so this is the proof that the refusal kept the run
    // alive.
    EXPECT_EQ(closedAt, 40);
    EXPECT_TRUE(trace.has("canClose"));
}

struct SplashCase {
    const char* what;
    int fullScreenSetting;
    bool refuseFullScreen;
    const char* window;    // the main window made
    bool shown;            // the splash shows
    const char* centredOn; // the last placing of the splash before it shows (or ever)
    bool fallbackNoted;    // stderr says full screen became a window
};

class SplashShown : public Shell, public ::testing::WithParamInterface<SplashCase> {};

// A full-screen start shows the splash over the game's mode until the game's
// window appears; a windowed one, also one whose full screen was refused,
// shows none.
TEST_P(SplashShown, OnlyOnAFullScreenStart)
{
    const SplashCase& c = GetParam();
    store("FullScreen", c.fullScreenSetting);
    if (c.refuseFullScreen)
        fake.refuseWindow = [](const WindowDesc& d) { return d.fullScreen; };
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(), ShellExitOk);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fake.logged(c.window));
    std::string centred;
    bool shown = false;
    for (const std::string& l : fake.log) {
        // Each placing replaces the one before until the splash shows, and later ones are ignored.
        // The prefix is 17 characters long, so "centre splash on 800x600" leaves "800x600".
        if (l.rfind("centre splash on ", 0) == 0 && !shown)
            centred = l.substr(17);
        if (l == "show splash")
            shown = true;
    }
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(centred, c.centredOn);
    // Compares two truths, so a row that expects no note fails when one appears, just as a row
    // that expects it fails when it is missing.
    EXPECT_EQ(err.find("running in a window") != std::string::npos, c.fallbackNoted) << err;
}

// In full screen the splash is centred on the 800x600 game mode. In the other two rows it is
// placed on the 1024x768 desktop and never shown, and only the refused one leaves a note on
// stderr.
INSTANTIATE_TEST_SUITE_P(
    Table, SplashShown,
    ::testing::Values(SplashCase{"FullScreen", 1, false, "create fullscreen 800x600", true, "800x600", false},
                      SplashCase{"Windowed", 0, false, "create window 800x600", false, "1024x768", false},
                      SplashCase{"FullScreenRefused", 1, true, "create window 800x600", false, "1024x768", true}),
    [](const auto& info) { return std::string(info.param.what); });

struct RendererCase {
    const char* what;
    const char* commandLine;
    bool direct3DWorks;
    int exitCode;
    // The last entry is the renderer the shell stayed with, so the list must not be empty.
    std::vector<std::string> made; // renderers made, in order
    const char* boxText;           // null: no box
};

class RendererChoiceTest : public Shell, public ::testing::WithParamInterface<RendererCase> {};

TEST_P(RendererChoiceTest, CommandLineDecides)
{
    const RendererCase& c = GetParam();
    // Makes initApi of the dx renderer answer false; a GL renderer is not touched by it.
    renderers.direct3DWorks = c.direct3DWorks;
    EXPECT_EQ(run(c.commandLine), c.exitCode);
    // The factory's lines alone, in order: two entries mean that a second renderer was made after
    // the first had failed.
    EXPECT_EQ(trace.starting("make"), c.made);
    if (c.boxText) {
        ASSERT_EQ(fake.boxes.size(), 1u);
        EXPECT_EQ(fake.boxes[0].first, "Video Error");
        EXPECT_EQ(fake.boxes[0].second, c.boxText);
        // A renderer that fails is deleted even when no other takes its place, and neither the
        // game's init nor the loop is reached.
        EXPECT_TRUE(trace.has("dx deleted"));
        EXPECT_FALSE(trace.has("init"));
        EXPECT_EQ(fake.turns, 0);
    } else {
        EXPECT_TRUE(fake.boxes.empty());
    }
    EXPECT_EQ(WinShell::state().useOpenGL, c.made.back().rfind("make gl", 0) == 0);
}

// A switch counts only when it is the whole command line, in any case of letters: "-OPENGL" picks
// GL, but "-opengl x" gives the default. With Direct3D failing, "-dx" and "-forcedx" end in the
// box, while "" and "-dx -x" go on to GL.
INSTANTIATE_TEST_SUITE_P(
    Table, RendererChoiceTest,
    ::testing::Values(
        RendererCase{"Default", "", true, ShellExitOk, {"make dx 800x600"}, nullptr},
        RendererCase{"OpenGLInCapitals", "-OPENGL", true, ShellExitOk, {"make gl 800x600"}, nullptr},
        RendererCase{"ForceGL", "-forcegl", true, ShellExitOk, {"make gl 800x600"}, nullptr},
        RendererCase{"OpenGLWithAnotherWord", "-opengl x", true, ShellExitOk, {"make dx 800x600"}, nullptr},
        RendererCase{"FallBackToGL", "", false, ShellExitOk, {"make dx 800x600", "make gl 800x600"}, nullptr},
        RendererCase{"DxFails", "-Dx", false, ShellExitStartFailed, {"make dx 800x600"}, kDirectXText},
        RendererCase{"ForceDxFails", "-forcedx", false, ShellExitStartFailed, {"make dx 800x600"}, kDirectXText},
        RendererCase{"ForceDxWorks", "-forcedx", true, ShellExitOk, {"make dx 800x600"}, nullptr},
        RendererCase{
            "DxWithAnotherWord", "-dx -x", false, ShellExitOk, {"make dx 800x600", "make gl 800x600"}, nullptr}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(Shell, OpenGLWindowIsMadeForGL)
{
    EXPECT_EQ(run("-opengl"), ShellExitOk);
    // The log line carries "gl" when the window was asked for with OpenGL in mind, so the choice
    // of renderer must be known before the window is made.
    EXPECT_TRUE(fake.logged("create fullscreen gl 800x600"));
}

struct FailureCase {
    const char* what;
    // Takes the base fixture because StartFailure is declared only below; the lambdas of the table
    // cast it back.
    std::function<void(Shell&)> arrange;
    const char* caption;
    const char* text;
    bool initRan;
};

// The members of Shell are protected and out of reach for the lambdas in the table. These public
// methods set them on the lambdas' behalf.
class StartFailure : public Shell, public ::testing::WithParamInterface<FailureCase> {
public:
    void refuseAllWindows()
    {
        fake.refuseWindow = [](const WindowDesc&) { return true; };
    }
    void failDevice() { renderers.deviceWorks = false; }
    void failInit() { initResult = false; }
    void throwInInit() { initThrows = true; }
};

TEST_P(StartFailure, EndsPromptlyWithItsBox)
{
    const FailureCase& c = GetParam();
    // The object is a StartFailure, which makes the cast in the table's lambdas valid. It has to
    // happen before run(), as the flags are read while the shell starts.
    c.arrange(*this);
    EXPECT_EQ(run(), ShellExitStartFailed);
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(fake.boxes[0].first, c.caption);
    EXPECT_EQ(fake.boxes[0].second, c.text);
    EXPECT_EQ(fake.turns, 0); // the loop never ran
    EXPECT_TRUE(trace.has("game deleted"));
    EXPECT_TRUE(trace.has("dx deleted"));
    // Window and device come before the game's init, so those two failures must leave no "init"
    // line.
    EXPECT_EQ(trace.has("init"), c.initRan);
    // RecordingGame writes this line when it is shut down without init having been called, which
    // the shell must not do.
    EXPECT_FALSE(trace.has("shutdown before init"));
    // Every window made is destroyed again, also on the failing path; the two sides are compared,
    // as the number of attempts differs between the rows.
    EXPECT_EQ(fake.count("destroy window"), windowsMade());
    EXPECT_EQ(fake.splash, nullptr); // destroyed before the box
}

// A missing window and a missing device give the display text. An init that answers false and one
// that throws give the same box, so the shell has to catch the exception and treat it as a plain
// failure.
INSTANTIATE_TEST_SUITE_P(
    Table, StartFailure,
    ::testing::Values(FailureCase{"NoWindow", [](Shell& s) { static_cast<StartFailure&>(s).refuseAllWindows(); },
                                  "Video Error", kDisplayText, false},
                      FailureCase{"NoDevice", [](Shell& s) { static_cast<StartFailure&>(s).failDevice(); },
                                  "Video Error", kDisplayText, false},
                      FailureCase{"InitFails", [](Shell& s) { static_cast<StartFailure&>(s).failInit(); },
                                  "Internal Error", kStartText, true},
                      FailureCase{"InitThrows", [](Shell& s) { static_cast<StartFailure&>(s).throwInInit(); },
                                  "Internal Error", kStartText, true}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(Shell, DeviceFailureInFullScreenRestoresTheDesktop)
{
    renderers.deviceWorks = false;
    EXPECT_EQ(run(), ShellExitStartFailed);
    // The mode was already switched when the device failed, so the failing path has to put the
    // desktop back as well.
    EXPECT_TRUE(fake.logged("restore desktop"));
    EXPECT_TRUE(WinShell::state().errorShown);
}

TEST(ShellDecisions, ColourDepthFromTheSetting)
{
    // 0 and 1 choose 16 and 32 bits, a plain 16 or 32 is taken as it is, and other values such as
    // 7 or -1 give 32.
    const int table[][2] = {{0, 16}, {1, 32}, {16, 16}, {32, 32}, {7, 32}, {-1, 32}};
    for (const auto& row : table)
        EXPECT_EQ(WinShell::colourDepthFor(row[0]), row[1]) << row[0];
}

struct DisplayCase {
    const char* what;
    int fullScreenSetting;
    // The desktop as the shell finds it; its size limits a windowed start, and its depth decides
    // whether a window is allowed.
    int desktopW, desktopH, desktopBpp;
    std::vector<std::pair<int, int>> modes;
    int modeBpp;
    int bitDepthSetting;
    const char* window;     // the first window made
    const char* modeSwitch; // the first mode switch, or null for none
    bool canToggle;
};

class DisplayDecision : public Shell, public ::testing::WithParamInterface<DisplayCase> {};

TEST_P(DisplayDecision, PicksTheWindowAndMode)
{
    const DisplayCase& c = GetParam();
    fake.setDisplay(c.desktopW, c.desktopH, c.desktopBpp, c.modes, c.modeBpp);
    store("FullScreen", c.fullScreenSetting);
    store("bitDepth", c.bitDepthSetting);
    // Starts as true, so a row that expects false passes only if the script has really asked the
    // shell.
    bool toggle = true;
    EXPECT_EQ(run("",
                  [&](FakeSystem& f) {
                      if (f.turns == 2)
                          toggle = WinShell::canToggleFullScreen();
                      if (f.turns == 3)
                          f.push(EventType::Close);
                  }),
              ShellExitOk);
    std::vector<std::string> made;
    std::string firstMode;
    for (const std::string& l : fake.log) {
        if (l.rfind("create window", 0) == 0 || l.rfind("create fullscreen", 0) == 0)
            made.push_back(l);
        // Keeps the first switch alone; later mode lines in the same run are not compared.
        if (l.rfind("mode ", 0) == 0 && firstMode.empty())
            firstMode = l;
    }
    // Stops here when no window was made, since made[0] below would not exist.
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(made[0], c.window);
    // A null modeSwitch becomes the empty string, which is also what firstMode holds when no mode
    // line was found.
    EXPECT_EQ(firstMode, c.modeSwitch ? c.modeSwitch : "");
    EXPECT_EQ(toggle, c.canToggle);
}

const std::vector<std::pair<int, int>> kCommon = {{640, 480}, {800, 600}, {1024, 768}};

// With only 640x480 on offer full screen takes that, and with no modes it becomes a window that
// cannot toggle. bitDepth 1 asks for 32 bits and 0 for 16, but the depth the modes have wins. A
// 700x500 desktop is too small for 800x600, so the window is 512x384. An 8-bit desktop allows no
// window: the start is full screen whatever the setting says.
INSTANTIATE_TEST_SUITE_P(
    Table, DisplayDecision,
    ::testing::Values(
        DisplayCase{"FullScreen800", 1, 1024, 768, 32, kCommon, 32, 1, "create fullscreen 800x600", "mode 800x600x32",
                    true},
        DisplayCase{"No800ModeUses640",
                    1,
                    1024,
                    768,
                    32,
                    {{640, 480}},
                    32,
                    1,
                    "create fullscreen 640x480",
                    "mode 640x480x32",
                    true},
        DisplayCase{"NoModesAtAllRunsWindowed", 1, 1024, 768, 32, {}, 32, 1, "create window 800x600", nullptr, false},
        DisplayCase{"Depth16WithoutSixteenBitModesUses32", 1, 1024, 768, 32, kCommon, 32, 0,
                    "create fullscreen 800x600", "mode 800x600x32", true},
        DisplayCase{"Depth32WithOnlySixteenBitModesUses16", 1, 1024, 768, 32, kCommon, 16, 1,
                    "create fullscreen 800x600", "mode 800x600x16", true},
        DisplayCase{"WindowedOnASmallDesktopFallsBack",
                    0,
                    700,
                    500,
                    32,
                    {{640, 480}},
                    32,
                    1,
                    "create window 512x384",
                    nullptr,
                    true},
        DisplayCase{"WindowedFits", 0, 1024, 768, 32, kCommon, 32, 1, "create window 800x600", nullptr, true},
        DisplayCase{"EightBitDesktopForcesFullScreen", 0, 1024, 768, 8, kCommon, 32, 1, "create fullscreen 800x600",
                    "mode 800x600x32", false}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(Shell, EightBitDesktopStoresFullScreen)
{
    fake.setDisplay(1024, 768, 8, kCommon);
    store("FullScreen", 0);
    EXPECT_EQ(run(), ShellExitOk);
    // The setting went in as 0, so the 1 was written by this run: the forced full screen replaces
    // the stored choice.
    EXPECT_EQ(stored("FullScreen"), 1);
    EXPECT_FALSE(WinShell::state().windowedAllowed);
}

struct ToggleCase {
    const char* what;
    int fullScreenSetting;
    EventType event;
    bool fullAfter;         // full screen once the event is served
    // Also the number of windows that must be destroyed by the end of the run.
    int windowsMade;        // 2: the switch made a new window
    const char* alsoLogged; // a system call the case needs, or null
};

class FullScreenToggle : public Shell, public ::testing::WithParamInterface<ToggleCase> {};

// Alt+Enter switches either way and the maximise box of a window switches to
// full screen; each switch stores the new state. A full-screen window the
// system reports maximised asked for nothing.
TEST_P(FullScreenToggle, SwitchesAndStoresTheState)
{
    const ToggleCase& c = GetParam();
    store("FullScreen", c.fullScreenSetting);
    // Starts as the opposite of what is expected, so the check fails if the script never gets to
    // turn 4.
    bool fullAfter = !c.fullAfter;
    const int code = run("", [&](FakeSystem& f) {
        if (f.turns == 3)
            f.push(c.event);
        if (f.turns == 4) {
            fullAfter = WinShell::isFullScreen();
            f.push(EventType::Close);
        }
    });
    EXPECT_EQ(code, ShellExitOk);
    EXPECT_EQ(fullAfter, c.fullAfter);
    EXPECT_EQ(stored("FullScreen"), c.fullAfter ? 1 : 0);
    EXPECT_EQ(windowsMade(), c.windowsMade);
    EXPECT_EQ(fake.count("destroy window"), c.windowsMade);
    // A new window needs the device released and created again: once at the start and once for the
    // switch makes at least two createDevice lines.
    if (c.windowsMade > 1) {
        EXPECT_GE(trace.count("createDevice"), 2);
        EXPECT_TRUE(trace.has("releaseDevice"));
    }
    if (c.alsoLogged) {
        EXPECT_TRUE(fake.logged(c.alsoLogged));
    }
}

// The maximise box first has the window restored and then switches. The last row is the
// counter-case: already in full screen, the same event makes no second window and leaves the
// stored 1 alone.
INSTANTIATE_TEST_SUITE_P(
    Table, FullScreenToggle,
    ::testing::Values(
        ToggleCase{"AltEnterInAWindow", 0, EventType::ToggleFullScreen, true, 2, "create fullscreen 800x600"},
        ToggleCase{"AltEnterInFullScreen", 1, EventType::ToggleFullScreen, false, 2, "create window 800x600"},
        ToggleCase{"MaximiseAWindow", 0, EventType::Maximised, true, 2, "restore window"},
        ToggleCase{"FullScreenReportedMaximised", 1, EventType::Maximised, true, 1, nullptr}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(Shell, FailedSwitchGoesBackToThePreviousMode)
{
    int windowsBefore = 0;
    const int code = run("", [&](FakeSystem& f) {
        if (f.turns == 3) {
            // The run starts in full screen and only windowed windows are refused from here on, so
            // the switch fails but the way back is open.
            f.refuseWindow = [](const WindowDesc& d) { return !d.fullScreen; };
            f.push(EventType::ToggleFullScreen);
        }
        if (f.turns == 4) {
            // Used as a flag: 1 when a main window exists on the turn after the failed switch.
            windowsBefore = WinShell::mainWindow() != nullptr;
            f.push(EventType::Close);
        }
    });
    EXPECT_EQ(code, ShellExitOk);
    EXPECT_EQ(windowsBefore, 1);
    EXPECT_TRUE(WinShell::state().fullScreen);
    EXPECT_EQ(stored("FullScreen"), 1);
    // A switch that could be undone is no fatal error: the player sees no box and the setting
    // keeps its old value.
    EXPECT_TRUE(fake.boxes.empty());
}

TEST_F(Shell, SwitchThatLeavesNoWindowEndsTheRun)
{
    const int code = run("", [&](FakeSystem& f) {
        if (f.turns == 3) {
            // Refuses the new window and the way back alike. No Close is pushed, so the loop has
            // to end by itself.
            f.refuseWindow = [](const WindowDesc&) { return true; };
            f.push(EventType::ToggleFullScreen);
        }
    });
    EXPECT_EQ(code, ShellExitDisplayLost);
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(fake.boxes[0].first, "Video Error");
    EXPECT_EQ(fake.boxes[0].second, kDisplayText);
    // Even with the display lost the game is shut down in order.
    EXPECT_TRUE(trace.has("shutdown"));
}

TEST_F(Shell, WindowDestroyedFromOutsideEndsInOrderAsDisplayLost)
{
    allowClose = false; // not a close the game could refuse
    const int code = run("", [](FakeSystem& f) {
        // The switch moves the setting from its default 1 to 0, so the 0 read at the end can only
        // come from a save made by this run.
        if (f.turns == 3)
            f.push(EventType::ToggleFullScreen);
        if (f.turns == 4)
            f.push(EventType::WindowLost);
    });
    EXPECT_EQ(code, ShellExitDisplayLost);
    EXPECT_TRUE(fake.boxes.empty());
    EXPECT_TRUE(trace.has("shutdown"));
    EXPECT_EQ(stored("FullScreen"), 0); // the settings were still written
}

TEST_F(Shell, DisplayConnectionLostEndsInOrderAsDisplayLost)
{
    allowClose = false; // not a close the game could refuse
    const int code = run("", [](FakeSystem& f) {
        // As in the test above, leaving full screen first makes the saved 0 differ from the
        // default.
        if (f.turns == 3)
            f.push(EventType::ToggleFullScreen);
        if (f.turns == 4)
            f.push(EventType::DisplayLost);
    });
    EXPECT_EQ(code, ShellExitDisplayLost);
    EXPECT_TRUE(fake.boxes.empty()); // there is nothing to show one on
    EXPECT_TRUE(trace.has("shutdown"));
    EXPECT_EQ(stored("FullScreen"), 0); // the settings were still written
}

TEST_F(Shell, MinimisedWindowSuspendsOnceIn20Messages)
{
    store("FullScreen", 0);
    int afterFirst = -1, afterSecond = -1;
    int base = 0;
    const int code = run("", [&](FakeSystem& f) {
        if (f.turns == 3) {
            // Suspends counted during start-up are taken off, so only those caused by the messages
            // remain.
            base = applet->suspends;
            f.mainWindow->minimised = true;
            // All 21 are served before turn 4 and bring a single suspend; the one pushed on turn 4
            // brings the second.
            for (int i = 0; i < 21; ++i)
                f.push(EventType::Exposed);
        } else if (f.turns == 4) {
            afterFirst = applet->suspends - base;
            f.push(EventType::Exposed);
        } else if (f.turns == 5) {
            afterSecond = applet->suspends - base;
            // Undone before the close, so that the closing event is not met by a minimised window.
            f.mainWindow->minimised = false;
            f.push(EventType::Close);
        }
    });
    EXPECT_EQ(code, ShellExitOk);
    EXPECT_EQ(afterFirst, 1);
    EXPECT_EQ(afterSecond, 2);
    EXPECT_FALSE(WinShell::isActive());
}

TEST_F(Shell, DeactivationReleasesKeysAndButtons)
{
    store("FullScreen", 0);
    int buttonsBefore = -1, buttonsAfter = -1, heldAfter = -1;
    bool activeAfter = true, activeAgain = false;
    const int code = run("", [&](FakeSystem& f) {
        if (f.turns == 3) {
            Event down;
            down.type = EventType::MouseDown;
            down.button = PointerButton::Left;
            down.clicks = 2; // the second click of a double click still counts
            // Input has to name the current main window, as events that carry another window's id
            // may be dropped.
            down.windowId = f.mainWindow->id();
            f.push(down);
            Event key;
            key.type = EventType::KeyDown;
            key.key = Key::Up;
            key.windowId = f.mainWindow->id();
            f.push(key);
        } else if (f.turns == 4) {
            // -1 stands for no input object; no check expects it, so a missing object fails the
            // test without a null access.
            buttonsBefore = uiInput ? uiInput->buttons : -1;
            // No release is ever pushed for the button or the key. What clears them is the loss of
            // focus alone, since the releases may go to another program.
            f.push(EventType::FocusLost);
        } else if (f.turns == 5) {
            buttonsAfter = uiInput ? uiInput->buttons : -1;
            heldAfter = uiInput ? uiInput->heldKeys : -1;
            activeAfter = WinShell::isActive();
            f.push(EventType::FocusGained);
        } else if (f.turns == 6) {
            activeAgain = WinShell::isActive();
            f.push(EventType::Close);
        }
    });
    EXPECT_EQ(code, ShellExitOk);
    EXPECT_EQ(buttonsBefore, MouseLeft);
    EXPECT_EQ(buttonsAfter, 0);
    EXPECT_EQ(heldAfter, 0);
    EXPECT_FALSE(activeAfter);
    EXPECT_TRUE(activeAgain);
}

// A press that asks for a display switch is often let go only once the
// switch is under way: the system then reports the release for the window
// being replaced. It must still reach the input state, or the button stays
// down there and the next press makes no edge: that click is lost.
TEST_F(Shell, AReleaseReportedForTheReplacedWindowStillLetsTheButtonGo)
{
    store("FullScreen", 0);
    // The -1 has every bit set, so afterSwitch fails its check if the script never fills it in.
    struct Seen {
        int buttons = -1;
        int pressed = -1;
    } afterSwitch, afterNextClick;
    bool switched = false;
    std::uint32_t first = 0;
    const auto button = [](EventType type, std::uint32_t window) {
        Event e;
        e.type = type;
        e.button = PointerButton::Left;
        e.windowId = window;
        return e;
    };
    const int code = run("", [&](FakeSystem& f) {
        if (f.turns == 3) {
            // The id is kept because the release has to name this window after another has taken
            // its place.
            first = f.mainWindow->id();
            f.push(button(EventType::MouseDown, first));
        } else if (f.turns == 4) {
            uiInput->poll(); // the frame that sees the press asks for the switch
            WinShell::requestFullScreenToggle();
            f.push(button(EventType::MouseUp, first)); // arrives behind the wake
        } else if (f.turns == 5) {
            // Full screen alone is not enough: the id must differ, or the release would have
            // reached the same window and shown nothing.
            switched = WinShell::isFullScreen() && f.mainWindow && f.mainWindow->id() != first;
            afterSwitch = {uiInput->buttons, 0};
            // Takes in the state after the switch, so the edge seen by the next poll belongs to
            // the new click alone.
            uiInput->poll();
            f.push(button(EventType::MouseDown, f.mainWindow->id()));
            // Down and up both arrive before the next poll, which must still report the press as
            // an edge although the button is up again.
            f.push(button(EventType::MouseUp, f.mainWindow->id()));
        } else if (f.turns == 6) {
            uiInput->poll();
            afterNextClick = {uiInput->buttons, uiInput->pressed};
            f.push(EventType::Close);
        }
    });
    EXPECT_EQ(code, ShellExitOk);
    EXPECT_TRUE(switched);
    EXPECT_EQ(afterSwitch.buttons & MouseLeft, 0) << "the button stayed down after the switch";
    EXPECT_EQ(afterNextClick.pressed & MouseLeft, MouseLeft) << "the next click was lost";
}

TEST_F(Shell, FirstActivationIsSkippedAndFullScreenDeactivationMinimises)
{
    int modesBefore = 0, modesAfter = 0;
    const int code = run("-opengl", [&](FakeSystem& f) {
        // Each turn serves one change of focus and the next turn looks at its effect, so the order
        // of these branches is the course of the test.
        if (f.turns == 2) {
            f.push(EventType::FocusGained); // the first one: nothing rebuilt
        } else if (f.turns == 3) {
            modesBefore = f.count("mode 800x600x32");
            // Still one window after the first focus event, so the activation that follows the
            // start rebuilt nothing.
            EXPECT_EQ(windowsMade(), 1);
            f.push(EventType::FocusLost);
        } else if (f.turns == 4) {
            EXPECT_TRUE(f.logged("minimise window"));
            f.push(EventType::FocusGained);
        } else if (f.turns == 5) {
            modesAfter = f.count("mode 800x600x32");
            f.push(EventType::Close);
        }
    });
    EXPECT_EQ(code, ShellExitOk);
    EXPECT_GE(fake.count("restore desktop"), 1);
    // With OpenGL the re-activation makes a new window and device.
    EXPECT_EQ(windowsMade(), 2);
    // The desktop mode was restored when the focus went, so coming back has to set the game's mode
    // once more.
    EXPECT_GT(modesAfter, modesBefore);
}

TEST_F(Shell, NewWindowsTakingTheFocusAreNoReturnToTheGame)
{
    // Makes the fake report focus for windows as they are shown. Such reports follow from the
    // shell's own work and must not set off another rebuild.
    fake.focusOnShow = 10;
    store("FullScreen", 0);
    const int code = run("-opengl", [](FakeSystem& f) {
        // The steps are three turns apart, which leaves time for focus events of a new window to
        // be served before the next step.
        if (f.turns == 3)
            f.push(EventType::ToggleFullScreen);
        if (f.turns == 6)
            f.push(EventType::FocusLost);
        if (f.turns == 9)
            f.push(EventType::FocusGained); // the player comes back
        if (f.turns == 12)
            f.push(EventType::Close);
    });
    EXPECT_EQ(code, ShellExitOk);
    // The window, the full-screen one, and the one rebuilt on the return.
    EXPECT_EQ(windowsMade(), 3);
    EXPECT_TRUE(WinShell::isActive());
}

TEST_F(Shell, KeysReachTheInputAndAltEnterDoesNot)
{
    store("FullScreen", 0);
    std::vector<int> queued;
    const int code = run("", [&](FakeSystem& f) {
        if (f.turns == 3) {
            Event e;
            // One event object is reused for three pushes, so the fields of the earlier kinds are
            // cleared before the toggle goes out.
            e.windowId = f.mainWindow->id();
            e.type = EventType::KeyDown;
            e.key = Key::Escape;
            f.push(e);
            e.type = EventType::Char;
            e.ch = 'q';
            f.push(e);
            e.type = EventType::ToggleFullScreen;
            e.key = Key::None;
            e.ch = 0;
            f.push(e);
        } else if (f.turns == 4) {
            // Drains the queue, so the comparison below also catches an extra entry left by the
            // toggle.
            while (uiInput && uiInput->peekKey())
                queued.push_back(uiInput->popKey());
            f.push(EventType::Close);
        }
    });
    EXPECT_EQ(code, ShellExitOk);
    EXPECT_EQ(queued, (std::vector<int>{KeyEscape, 'q'}));
}

TEST_F(Shell, ExposedWindowIsCountedForTheRenderer)
{
    // The GL renderer shows a repeated frame again once the window was exposed.
    unsigned exposures = 0;
    // Sampled during the game's shutdown, while the run's state is still in use.
    onShutdown = [&] { exposures = WinShell::state().exposures; };
    const int code = run("", [](FakeSystem& f) {
        if (f.turns == 3)
            f.push(EventType::Exposed);
        if (f.turns == 5)
            f.push(EventType::Close);
    });
    EXPECT_EQ(code, ShellExitOk);
    // Exactly the one event that was pushed: start-up itself adds nothing to the count.
    EXPECT_EQ(exposures, 1u);
}

TEST_F(Shell, EventsOfOtherWindowsAreIgnored)
{
    const int code = run("", [&](FakeSystem& f) {
        if (f.turns == 3) {
            Event e;
            e.type = EventType::Close;
            // An id that is not the main window's, so this Close must not end the run.
            e.windowId = 9999;
            f.push(e);
        }
        if (f.turns == 10)
            f.push(EventType::Close);
    });
    EXPECT_EQ(code, ShellExitOk);
    // Had the close of turn 3 been taken, the loop would have ended well before turn 10.
    EXPECT_GE(fake.turns, 10);
}

TEST_F(Shell, CaptureRequestIsServedAfterTheNextEvent)
{
    bool before = true, after = false;
    const int code = run("", [&](FakeSystem& f) {
        if (f.turns == 3) {
            WinShell::requestCapture(1);
            // Read straight after the request, which only notes the wish: the mouse is not
            // captured yet.
            before = f.captured;
            // An event with no other content, enough to make the loop turn and serve the request.
            f.postWake();
        } else if (f.turns == 4) {
            after = f.captured;
            f.push(EventType::Close);
        }
    });
    EXPECT_EQ(code, ShellExitOk);
    EXPECT_FALSE(before);
    EXPECT_TRUE(after);
}

TEST_F(Shell, LoaderFailureEndsWithTheLoadErrorBox)
{
    // Fails from the first time it is asked. The box replaces the normal end, but the settings are
    // still written.
    services.loadFailed = [] { return true; };
    EXPECT_EQ(run(), ShellExitLoadFailed);
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(fake.boxes[0].first, "Load Error");
    EXPECT_EQ(fake.boxes[0].second, kLoadText);
    EXPECT_EQ(stored("FullScreen"), 1); // the run still ended in order
}

TEST_F(Shell, LoopRunsSixtyStepsASecondOnTheEngineClock)
{
    store("FullScreen", 0);
    auto updates = [this] { return static_cast<int>(trace.starting("update").size()); };
    std::int64_t startMs = -1;
    int stepsAtStart = 0, stepsAtEnd = -1;
    const int code = run("", [&](FakeSystem& f) {
        const std::int64_t now = GameClock::now();
        // Counting starts only after 200 turns, so the steps of the start-up do not blur the rate.
        if (startMs < 0 && f.turns > 200) {
            startMs = now;
            stepsAtStart = updates();
        }
        // Measured on the engine clock, not by turns, since a turn need not be a step. The check
        // on stepsAtEnd lets the count be taken and the close be pushed only once.
        if (startMs >= 0 && stepsAtEnd < 0 && now - startMs >= 2000) {
            stepsAtEnd = updates();
            f.push(EventType::Close);
        }
    });
    EXPECT_EQ(code, ShellExitOk);
    // Steps of 1000 / 60 = 16 whole milliseconds: 125 in two seconds.
    EXPECT_NEAR(stepsAtEnd - stepsAtStart, 125, 1);
}

} // namespace
