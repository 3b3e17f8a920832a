// Entry point of the game.
#include <cerrno>
#include <csignal>

#include "app/WinShellMain.h"
#include "shell/Loader.h"

#if defined(__SANITIZE_ADDRESS__)
#include "platform/LeakSuppressions.h"

extern "C" const char* __lsan_default_suppressions() { return systemLeakSuppressions(); }
#endif

namespace {

void hangUp(int)
{
    const int saved = errno;
    std::raise(SIGTERM);
    errno = saved;
}

// A hangup (the terminal closed, the session ended) ends the run as SIGTERM
// does: in order, with the settings written back. It is handed on as
// SIGTERM to whatever holds that signal at the moment (the event pump's
// quit, the store's first read, an error box), so each of them takes the two
// alike, and a hangup that comes while the run already ends (often right
// after a SIGTERM) only asks again. A hangup ignored from the start (nohup)
// stays ignored.
void endOnHangUpAsOnTerm()
{
    struct sigaction old {};
    if (sigaction(SIGHUP, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
        return;
    struct sigaction action {};
    action.sa_handler = hangUp;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGHUP, &action, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    endOnHangUpAsOnTerm();
    ShellServices services;
    services.loadFailed = loadFailed;
    return runApplication(joinCommandLine(argc, argv), services);
}
