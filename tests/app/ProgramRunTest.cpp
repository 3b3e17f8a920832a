#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/TestSupport.h"

#include <X11/Xlib.h>

// The real program, started as a separate process on the test's video driver.

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// One run of pelnora2 in a fresh settings folder, its stderr kept in a file.
// The folder gets the sample data when it is built, so the game is loading
// or running rather than ending on the load error. The start-up pictures are
// left out: none of these tests is about them, and a real process would
// show them for ten seconds of real time before its first screen (the
// pictures' own steps are tested in the game's process, tests/shell/GameTest).
class Program {
public:
    // `env`: variables to set ("NAME=value") or, without '=', to remove.
    // Without `withData` the folder stays empty and the run ends on the
    // load error.
    explicit Program(const std::vector<std::string>& env = {}, const std::vector<std::string>& args = {},
                     bool withData = true)
        : home_(testsupport::freshDir("program"))
    {
        const fs::path program = fs::path(PELNORA_BINARY_DIR) / "pelnora2";
        if (!fs::exists(program))
            return;
        const fs::path data = fs::path(PELNORA_BINARY_DIR) / "data";
        std::error_code ec;
        if (withData && fs::is_directory(data))
            for (const auto& entry : fs::directory_iterator(data, ec))
                if (const fs::path name = entry.path().filename(); name != "splash.jpg" && name != "loader.jpg")
                    fs::copy(entry.path(), home_ / name, ec);
        pid_ = fork();
        if (pid_ != 0)
            return;
        setenv("PELNORA_HOME", home_.c_str(), 1);
        for (const std::string& e : env) {
            const std::size_t eq = e.find('=');
            if (eq == std::string::npos)
                unsetenv(e.c_str());
            else
                setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        const int err = open((home_ / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (err < 0 || dup2(err, 2) < 0 || chdir(home_.c_str()) != 0)
            _exit(120);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(121);
    }
    ~Program()
    {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    const fs::path& home() const { return home_; }
    fs::path store() const { return home_ / "registry.reg"; }
    std::string errors() const { return testsupport::readFile(home_ / "stderr.txt"); }

    // True once `ready` holds; false when the deadline passes or the program
    // ends first (then ended() is set).
    bool waitUntil(const std::function<bool()>& ready, Clock::time_point deadline)
    {
        while (Clock::now() < deadline) {
            if (ready())
                return true;
            if (waitpid(pid_, &status_, WNOHANG) == pid_) {
                ended_ = true;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // The exit status once the program ends by the deadline; nullopt otherwise.
    std::optional<int> waitForEnd(Clock::time_point deadline)
    {
        if (!ended_)
            waitUntil([] { return false; }, deadline);
        if (!ended_)
            return std::nullopt;
        return status_;
    }
    bool ended() const { return ended_; }

    // Every thread's stack of the running program, where gdb is at hand: what
    // a test prints when the program does not end.
    std::string stacks() const
    {
        if (pid_ <= 0 || ended_ || system("command -v gdb >/dev/null 2>&1") != 0)
            return {};
        const fs::path out = home_ / "stacks.txt";
        const std::string command =
            "gdb -p " + std::to_string(pid_) + " -batch -ex 'thread apply all bt' >" + out.string() + " 2>&1";
        if (system(command.c_str()) != 0)
            return {};
        return testsupport::readFile(out);
    }

private:
    fs::path home_;
    pid_t pid_ = -1;
    int status_ = 0;
    bool ended_ = false;
};

TEST(ProgramRun, TermSignalEndsTheRunInOrder)
{
    Program run;
    if (!run.started())
        GTEST_SKIP() << "pelnora2 is not built";
    // The settings file appears once the system layer is up, and with it
    // the handler that turns SIGTERM into an ordered end, whatever the
    // start-up is doing then.
    const auto deadline = Clock::now() + std::chrono::seconds(150);
    ASSERT_TRUE(run.waitUntil([&] { return fs::exists(run.store()); }, deadline)) << "the program ended by itself:\n"
                                                                                  << run.errors();
    ASSERT_EQ(kill(run.pid(), SIGTERM), 0);
    const std::optional<int> status = run.waitForEnd(deadline);
    ASSERT_TRUE(status) << "the program did not end on SIGTERM";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << (WIFSIGNALED(*status) ? WTERMSIG(*status) : 0);
    EXPECT_EQ(WEXITSTATUS(*status), 0) << run.errors();

    const std::string saved = testsupport::readFile(run.store());
    for (const char* name : {"\"FullScreen\"", "\"bitDepth\"", "\"sfxVolume\"", "\"musVolume\"", "\"ambVolume\"",
                             "\"streamVolume\"", "\"muteAll\""})
        EXPECT_NE(saved.find(name), std::string::npos) << name;
}

// Once the game runs, a SIGTERM, a hangup (a closed terminal, a logout) and
// a hangup right after a SIGTERM, as a session's end sends them, each end
// the run in order with its exit save: exit code 0, and the top ten, which
// only the exit save writes into a fresh store, in the file.
struct EndingSignals {
    const char* name;
    std::vector<int> signals;
    friend void PrintTo(const EndingSignals& e, std::ostream* os) { *os << e.name; }
};

class SignalsAfterTheFirstScreen : public ::testing::TestWithParam<EndingSignals> {};

TEST_P(SignalsAfterTheFirstScreen, EndTheRunWithTheExitSave)
{
    Program run({"PELNORA_HEARTBEAT=heartbeat"});
    if (!run.started())
        GTEST_SKIP() << "pelnora2 is not built";
    const auto deadline = Clock::now() + std::chrono::seconds(150);
    ASSERT_TRUE(run.waitUntil(
        [&] { return testsupport::readFile(run.home() / "heartbeat").find("\nscreen profile\n") != std::string::npos; },
        deadline))
        << run.errors();
    ASSERT_EQ(testsupport::readFile(run.store()).find("\"hsData\""), std::string::npos)
        << "the top ten is written before the end";
    for (const int sig : GetParam().signals)
        ASSERT_EQ(kill(run.pid(), sig), 0);
    const std::optional<int> status = run.waitForEnd(deadline);
    ASSERT_TRUE(status) << "the program did not end";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << (WIFSIGNALED(*status) ? WTERMSIG(*status) : 0);
    EXPECT_EQ(WEXITSTATUS(*status), 0) << run.errors();
    EXPECT_NE(testsupport::readFile(run.store()).find("\"hsData\"=hex:"), std::string::npos) << "no exit save:\n"
                                                                                             << run.errors();
}

INSTANTIATE_TEST_SUITE_P(ProgramRun, SignalsAfterTheFirstScreen,
                         ::testing::Values(EndingSignals{"Term", {SIGTERM}}, EndingSignals{"Hangup", {SIGHUP}},
                                           EndingSignals{"TermThenHangup", {SIGTERM, SIGHUP}}),
                         [](const ::testing::TestParamInfo<EndingSignals>& info) {
                             return std::string(info.param.name);
                         });

// The heartbeat an outside driver watches: it counts the frames as they are
// drawn and names the screen, here a first start's profile screen with its
// faces to click.
TEST(ProgramRun, HeartbeatCountsFramesAndNamesTheScreen)
{
    Program run({"PELNORA_HEARTBEAT=heartbeat"}); // in the run's folder, its working directory
    if (!run.started())
        GTEST_SKIP() << "pelnora2 is not built";
    const fs::path beat = run.home() / "heartbeat";
    const auto frames = [&] {
        const std::string text = testsupport::readFile(beat);
        return text.rfind("frames ", 0) == 0 ? std::stoll(text.substr(7)) : -1LL;
    };
    const auto deadline = Clock::now() + std::chrono::seconds(150);
    std::string text;
    ASSERT_TRUE(run.waitUntil(
        [&] {
            text = testsupport::readFile(beat);
            return text.find("\nscreen profile\ntargets ") != std::string::npos && text.back() == '\n' &&
                   text.find(',') != std::string::npos;
        },
        deadline))
        << "last heartbeat:\n"
        << text << run.errors();
    const long long seen = frames();
    EXPECT_GT(seen, 0);
    EXPECT_TRUE(run.waitUntil([&] { return frames() > seen; }, deadline)) << "the count did not move";
    ASSERT_EQ(kill(run.pid(), SIGTERM), 0);
    const std::optional<int> status = run.waitForEnd(deadline);
    ASSERT_TRUE(status && WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0) << run.errors();
}

// Without any display the game says so and ends, rather than running on a
// driver that shows nothing.
TEST(ProgramRun, NoDisplayEndsWithTheVideoError)
{
    Program run({"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
    if (!run.started())
        GTEST_SKIP() << "pelnora2 is not built";
    const std::optional<int> status = run.waitForEnd(Clock::now() + std::chrono::seconds(150));
    ASSERT_TRUE(status) << "the program kept running without a display";
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 1);
    const std::string errors = run.errors();
    const std::size_t box = errors.find("Video Error: Failed to initialise display!");
    EXPECT_NE(box, std::string::npos) << errors;
    // The box's text cannot say why; the line before it does.
    const std::size_t why = errors.find("pelnora: no display could be opened");
    EXPECT_NE(why, std::string::npos) << errors;
    EXPECT_LT(why, box) << errors;
    EXPECT_EQ(errors.find("offers no full-screen mode"), std::string::npos)
        << "no display has no modes to speak of: " << errors;
}

// A private X server for one test, with a window manager on it when asked;
// running() is false where Xvfb (or the window manager) is missing or does
// not start, and why() says which. The server picks a free display number
// itself, so tests and other programs on the machine never share one. Each
// start is waited for by its sign, however long a busy machine takes: the
// server writes its display number once it takes connections, and the
// window manager holds the root window's redirection once it manages the
// screen; a program that ends before its sign is a start that failed, and
// why() then says what was waited for and what was seen, with the program's
// own last words. The sign of the window manager is only looked at: a look
// that took the redirection itself, however briefly, made a window manager
// that asked for it meanwhile give up.
bool underCi()
{
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

// A test whose X server did not start: skipped on a machine without one,
// failed under CI (CI=true), where the project's install step puts Xvfb and
// openbox and a skip would hide a run that checked nothing.
#define NO_SERVER_HERE(why)                                                                                            \
    do {                                                                                                               \
        if (underCi())                                                                                                 \
            FAIL() << "no X server under CI: " << (why);                                                               \
        GTEST_SKIP() << "no X server here: " << (why);                                                                 \
    } while (0)

class XServer {
public:
    explicit XServer(bool windowManager = false)
    {
        if (system("command -v Xvfb >/dev/null 2>&1") != 0) {
            why_ = "Xvfb is not installed";
            return;
        }
        if (windowManager && system("command -v openbox >/dev/null 2>&1") != 0) {
            why_ = "openbox is not installed";
            return;
        }
        int fds[2];
        if (pipe(fds) != 0) {
            why_ = "no pipe for Xvfb's display number";
            return;
        }
        logs_ = testsupport::freshDir("xserver");
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const int null = open("/dev/null", O_WRONLY);
            const int log = open((logs_ / "xvfb.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(null, 1);
            dup2(log >= 0 ? log : null, 2);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(121);
        }
        close(fds[1]);
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty()) {
            why_ =
                "Xvfb ended before it wrote its display number; it said:\n" + testsupport::readFile(logs_ / "xvfb.txt");
            return;
        }
        name_ = ":" + number;
        display_ = XOpenDisplay(name_.c_str());
        if (!display_) {
            why_ = "Xvfb took no connection on " + name_;
            return;
        }
        if (windowManager && !startWindowManager()) {
            why_ = "openbox ended before it managed the screen (" + managerSeen_ + "); it said:\n" +
                   testsupport::readFile(logs_ / "openbox.txt");
            XCloseDisplay(display_);
            display_ = nullptr;
        }
    }
    ~XServer()
    {
        if (display_)
            XCloseDisplay(display_);
        for (pid_t p : {manager_, pid_})
            if (p > 0) {
                kill(p, SIGTERM);
                waitpid(p, nullptr, 0);
            }
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool running() const { return display_ != nullptr; }
    const std::string& why() const { return why_; }
    // What the start of the window manager waited for and saw.
    const std::string& managerSeen() const { return managerSeen_; }
    const std::string& name() const { return name_; }

    // A shown window titled `title` anywhere in the tree (a window manager
    // puts the game's window inside a frame of its own); 0 when there is none
    // yet.
    ::Window findShown(const char* title)
    {
        // The tree changes under the walk (the game's window comes and goes,
        // a window manager reparents it): a window gone between listing and
        // asking only answers with an error, which must not end the test.
        XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        const ::Window found = findShownBelow(DefaultRootWindow(display_), title);
        XSync(display_, False);
        XSetErrorHandler(previous);
        return found;
    }

    // What `xdotool windowclose` does.
    void destroy(::Window w)
    {
        XDestroyWindow(display_, w);
        XSync(display_, False);
    }

    // What `xdotool windowkill` does: the server closes the connection of
    // the program that made the window.
    void killClient(::Window w)
    {
        XKillClient(display_, w);
        XSync(display_, False);
    }

private:
    // A window manager has taken the screen once some client holds the
    // root window's substructure redirection: the server tells every
    // client's selected events together. Only one client may hold it, so
    // asking for it to find out would refuse it to the window manager.
    bool managed()
    {
        XWindowAttributes root{};
        if (!XGetWindowAttributes(display_, DefaultRootWindow(display_), &root))
            return false;
        rootEvents_ = root.all_event_masks;
        return (root.all_event_masks & SubstructureRedirectMask) != 0;
    }

    bool startWindowManager()
    {
        const auto start = std::chrono::steady_clock::now();
        manager_ = fork();
        if (manager_ == 0) {
            const int null = open("/dev/null", O_WRONLY);
            const int log = open((logs_ / "openbox.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(null, 1);
            dup2(log >= 0 ? log : null, 2);
            setenv("DISPLAY", name_.c_str(), 1);
            execlp("openbox", "openbox", static_cast<char*>(nullptr));
            _exit(121);
        }
        int looks = 0;
        const auto seen = [&](const std::string& what) {
            char masks[32];
            std::snprintf(masks, sizeof masks, "0x%lx", rootEvents_);
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            managerSeen_ = "waited for a client to hold the root window's substructure redirection; " + what +
                           " after " + std::to_string(looks) + " looks in " + std::to_string(ms.count()) +
                           " ms, the root's selected events last " + masks;
        };
        while (manager_ > 0) {
            ++looks;
            if (managed()) {
                seen("held");
                return true;
            }
            int status = 0;
            if (waitpid(manager_, &status, WNOHANG) == manager_) {
                manager_ = -1;
                seen(WIFEXITED(status) ? "openbox exited with " + std::to_string(WEXITSTATUS(status))
                                       : "openbox ended by signal " + std::to_string(WTERMSIG(status)));
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    ::Window findShownBelow(::Window parentWindow, const char* title)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        ::Window found = 0;
        if (!XQueryTree(display_, parentWindow, &root, &parent, &children, &count))
            return 0;
        for (unsigned i = 0; i < count && !found; ++i) {
            char* name = nullptr;
            XWindowAttributes a;
            if (XFetchName(display_, children[i], &name) && name && std::string(name) == title &&
                XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable)
                found = children[i];
            if (name)
                XFree(name);
            if (!found)
                found = findShownBelow(children[i], title);
        }
        if (children)
            XFree(children);
        return found;
    }

    std::string name_;
    std::string why_;
    std::string managerSeen_;
    fs::path logs_;
    long rootEvents_ = 0;
    pid_t pid_ = -1;
    pid_t manager_ = -1;
    Display* display_ = nullptr;
};

// Another program destroying the game's window (as `xdotool windowclose`
// does) ends the run in order with the display-lost code, never through the
// window system library's fatal error exit, and never waits for the window
// to be unmapped: under a window manager that wait never ended. With and
// without a window manager, on both renderers.
struct WindowLostCase {
    const char* name;
    bool windowManager;
    const char* renderer; // command-line word, or "" for the default
};

void PrintTo(const WindowLostCase& c, std::ostream* os) { *os << c.name; }

// Starts the game on the case's X server and waits until its window shows;
// the test is skipped where there is no such server or no game.
class WindowLostRun : public ::testing::TestWithParam<WindowLostCase> {
protected:
    void SetUp() override
    {
        const WindowLostCase& c = GetParam();
        x_.emplace(c.windowManager);
        if (!x_->running())
            NO_SERVER_HERE(x_->why());
        std::vector<std::string> args;
        if (*c.renderer)
            args.emplace_back(c.renderer);
        run_.emplace(std::vector<std::string>{"SDL_VIDEODRIVER", "WAYLAND_DISPLAY", "DISPLAY=" + x_->name()}, args);
        if (!run_->started())
            GTEST_SKIP() << "pelnora2 is not built";
        const auto start = Clock::now();
        const auto deadline = start + std::chrono::seconds(150);
        const bool shown = run_->waitUntil([&] { return (shown_ = x_->findShown("Pelnora 2")) != 0; }, deadline);
        seen_ = x_->managerSeen().empty() ? "no window manager" : "the window manager: " + x_->managerSeen();
        seen_ += "; waited for a viewable window titled \"Pelnora 2\": ";
        char window[32];
        std::snprintf(window, sizeof window, "0x%lx", shown_);
        seen_ += shown ? std::string("window ") + window : run_->ended() ? "the program ended first" : "none";
        seen_ += " after " +
                 std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count()) +
                 " ms";
        ASSERT_TRUE(shown) << seen_ << "\n" << run_->errors();
    }

    // What the run waited for and saw so far, and the program's stderr.
    std::string seen() const { return seen_ + "\nstderr:\n" + run_->errors(); }

    std::optional<XServer> x_;
    std::optional<Program> run_;
    ::Window shown_ = 0;
    std::string seen_;
};

class WindowDestroyedFromOutside : public WindowLostRun {};

TEST_P(WindowDestroyedFromOutside, EndsAsDisplayLost)
{
    Program& run = *run_;
    x_->destroy(shown_);
    const std::optional<int> status = run.waitForEnd(Clock::now() + std::chrono::seconds(90));
    ASSERT_TRUE(status) << "the program kept running without its window: " << seen() << run.stacks();
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << (WIFSIGNALED(*status) ? WTERMSIG(*status) : 0) << ": "
                                    << seen();
    EXPECT_EQ(WEXITSTATUS(*status), 3) << seen();
    EXPECT_EQ(run.errors().find("X Error"), std::string::npos) << seen();
    EXPECT_NE(testsupport::readFile(run.store()).find("\"FullScreen\""), std::string::npos) << seen();
}

INSTANTIATE_TEST_SUITE_P(ProgramRun, WindowDestroyedFromOutside,
                         ::testing::Values(WindowLostCase{"Bare", false, ""}, WindowLostCase{"WindowManager", true, ""},
                                           WindowLostCase{"WindowManagerOpenGL", true, "-opengl"}),
                         [](const ::testing::TestParamInfo<WindowLostCase>& info) { return info.param.name; });

// The server closing the game's connection (`xdotool windowkill`) is the
// display lost: the run ends in order with 3 (the code the ordered shut-down
// gives after writing the settings), not through the window system
// library's own exit with 1.
class DisplayConnectionKilled : public WindowLostRun {};

TEST_P(DisplayConnectionKilled, EndsAsDisplayLost)
{
    Program& run = *run_;
    x_->killClient(shown_);
    const std::optional<int> status = run.waitForEnd(Clock::now() + std::chrono::seconds(90));
    ASSERT_TRUE(status) << "the program kept running without its display: " << seen() << run.stacks();
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << (WIFSIGNALED(*status) ? WTERMSIG(*status) : 0) << ": "
                                    << seen();
    EXPECT_EQ(WEXITSTATUS(*status), 3) << seen();
    EXPECT_EQ(run.errors().find("X connection to"), std::string::npos) << seen();
    EXPECT_NE(run.errors().find("the connection to the display was lost"), std::string::npos) << seen();
    EXPECT_NE(testsupport::readFile(run.store()).find("\"FullScreen\""), std::string::npos) << seen();
}

INSTANTIATE_TEST_SUITE_P(ProgramRun, DisplayConnectionKilled,
                         ::testing::Values(WindowLostCase{"Bare", false, ""},
                                           WindowLostCase{"BareOpenGL", false, "-opengl"},
                                           WindowLostCase{"WindowManager", true, ""}),
                         [](const ::testing::TestParamInfo<WindowLostCase>& info) { return info.param.name; });

// A /proc file's text, or "" when its process has gone meanwhile (reading
// then fails with ESRCH, which a stream would throw on).
std::string readProcFile(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string text;
    char buf[512];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

// The processes whose parent is `parent`.
std::vector<pid_t> childrenOf(pid_t parent)
{
    std::vector<pid_t> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string stat = readProcFile(entry.path() / "stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent)
            out.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return out;
}

// While the "Load Error" box shows, SIGTERM, SIGINT and a hangup close it and the run
// ends with the load error's code, as a click on the box does; before, the
// signal waited for a click that no one may ever give. The box is shown by
// a process of its own, the program's child.
class SignalDuringLoadErrorBox : public ::testing::TestWithParam<int> {};

TEST_P(SignalDuringLoadErrorBox, ClosesTheBoxAndEndsWith2)
{
    XServer x;
    if (!x.running())
        NO_SERVER_HERE(x.why());
    Program run({"SDL_VIDEODRIVER", "WAYLAND_DISPLAY", "DISPLAY=" + x.name()}, {}, false);
    if (!run.started())
        GTEST_SKIP() << "pelnora2 is not built";
    // The box is the child that stays: the program's short-lived children
    // while it starts are not it.
    std::vector<pid_t> box;
    std::map<pid_t, Clock::time_point> seen;
    ASSERT_TRUE(run.waitUntil(
        [&] {
            box.clear();
            for (pid_t p : childrenOf(run.pid()))
                if (seen.emplace(p, Clock::now()).first->second + std::chrono::milliseconds(300) <= Clock::now())
                    box.push_back(p);
            return !box.empty();
        },
        Clock::now() + std::chrono::seconds(150)))
        << "no box showed:\n"
        << run.errors();
    ASSERT_EQ(kill(run.pid(), GetParam()), 0);
    const std::optional<int> status = run.waitForEnd(Clock::now() + std::chrono::seconds(90));
    ASSERT_TRUE(status) << "the box stayed and the program with it:\n" << run.errors();
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << (WIFSIGNALED(*status) ? WTERMSIG(*status) : 0);
    EXPECT_EQ(WEXITSTATUS(*status), 2) << run.errors();
    for (pid_t p : box)
        EXPECT_NE(kill(p, 0), 0) << "the box's process " << p << " was left running";
    EXPECT_NE(run.errors().find("Load Error"), std::string::npos) << run.errors();
}

INSTANTIATE_TEST_SUITE_P(ProgramRun, SignalDuringLoadErrorBox, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM  ? "Term"
                                                : info.param == SIGINT ? "Interrupt"
                                                                       : "Hangup");
                         });

} // namespace
