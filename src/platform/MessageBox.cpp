#include "platform/MessageBox.h"
#include "platform/StateReset.h"

#include <SDL.h>

#include "platform/detail/SdlDisplay.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

std::mutex& boxMutex()
{
    static std::mutex m;
    return m;
}

MessageBoxSink& sink()
{
    static MessageBoxSink s;
    return s;
}

// SDL's box needs a real display; the offscreen and dummy drivers have none
// and a box there would never be seen or closed.
bool displayAvailable()
{
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0))
        return false;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

// The processes the program has started, by their pid.
std::set<pid_t> ownChildren()
{
    std::set<pid_t> out;
    const pid_t self = getpid();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(entry.path() / "stat");
        std::stringstream text;
        text << in.rdbuf();
        const std::string stat = text.str();
        // The command name in parentheses may hold anything; the fields
        // after it are the state and the parent.
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        long parent = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &parent) == 2 && parent == self)
            out.insert(static_cast<pid_t>(std::atol(name.c_str())));
    }
    return out;
}

// Written to by the signal handler while a box shows; -1 otherwise.
std::atomic<int> g_signalPipe{-1};

extern "C" void onSignalDuringBox(int signo)
{
    const int saved = errno;
    const int fd = g_signalPipe.load();
    const unsigned char byte = static_cast<unsigned char>(signo);
    if (fd >= 0 && write(fd, &byte, 1) < 0) {
        // A full pipe already holds a signal: nothing is lost.
    }
    errno = saved;
}

// While SDL's box shows, the calling thread waits inside SDL for the box's
// own process (SDL shows it from a child, or through a helper program) to
// end, and the usual SIGINT and SIGTERM handling only queues a quit that no
// one reads until someone clicks: a closed session or a script waited for
// ever. For as long as this lives, either signal ends the box's process
// instead, as its close button would, and the run goes on to end.
class SignalsCloseTheBox {
public:
    SignalsCloseTheBox() : before_(ownChildren())
    {
        if (pipe(fds_) != 0) {
            fds_[0] = fds_[1] = -1;
            return;
        }
        for (int fd : fds_)
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        fcntl(fds_[1], F_SETFL, O_NONBLOCK);
        g_signalPipe.store(fds_[1]);
        struct sigaction action {};
        action.sa_handler = onSignalDuringBox;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, &oldInt_);
        sigaction(SIGTERM, &action, &oldTerm_);
        // A signal that came just before the box, while SDL's own handlers
        // still held it, became a quit that nothing reads once the box
        // shows: it closes the box as one that comes later does.
        if (SDL_WasInit(SDL_INIT_EVENTS) && sdl::onVideoThread()) {
            SDL_PumpEvents();
            if (SDL_HasEvent(SDL_QUIT))
                signalled_.store(true);
        }
        watcher_ = std::thread([this] { watch(); });
    }
    ~SignalsCloseTheBox()
    {
        if (fds_[0] < 0)
            return;
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
        g_signalPipe.store(-1);
        done_.store(true);
        const unsigned char stop = 0;
        while (write(fds_[1], &stop, 1) < 0 && errno == EINTR) {
        }
        watcher_.join();
        close(fds_[0]);
        close(fds_[1]);
    }
    SignalsCloseTheBox(const SignalsCloseTheBox&) = delete;
    SignalsCloseTheBox& operator=(const SignalsCloseTheBox&) = delete;

    bool signalled() const { return signalled_.load(); }

private:
    void watch()
    {
        for (;;) {
            pollfd p{fds_[0], POLLIN, 0};
            // Once signalled, a box whose process did not exist yet is
            // looked for again until it shows and ends.
            const int ready = poll(&p, 1, signalled_.load() ? 50 : -1);
            if (ready > 0) {
                unsigned char byte = 0;
                if (read(fds_[0], &byte, 1) == 1 && byte != 0)
                    signalled_.store(true);
            }
            if (done_.load())
                return;
            if (!signalled_.load())
                continue;
            // The box's process may have our handler too: only SIGKILL ends it.
            for (pid_t child : ownChildren())
                if (!before_.count(child))
                    kill(child, SIGKILL);
        }
    }

    std::set<pid_t> before_;
    int fds_[2] = {-1, -1};
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
    std::atomic<bool> signalled_{false};
    std::atomic<bool> done_{false};
    std::thread watcher_;
};

} // namespace

void setMessageBoxSink(MessageBoxSink s)
{
    std::lock_guard<std::mutex> lock(boxMutex());
    sink() = std::move(s);
}

void showErrorBox(const std::string& caption, const std::string& text)
{
    // One box at a time: a second thread waits for the first to be closed.
    std::lock_guard<std::mutex> lock(boxMutex());
    if (sink()) {
        sink()(caption, text);
        return;
    }
    if (displayAvailable()) {
        SignalsCloseTheBox signals;
        if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), text.c_str(), nullptr) == 0 &&
            !signals.signalled())
            return;
        // A box closed by a signal was perhaps never read: its text goes
        // to stderr as well.
    }
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
}
