// Entry point of the game.
#include "app/WinShellMain.h"
#include "shell/Loader.h"

#if defined(__SANITIZE_ADDRESS__)
#include "platform/LeakSuppressions.h"

extern "C" const char* __lsan_default_suppressions() { return systemLeakSuppressions(); }
#endif

int main(int argc, char** argv)
{
    ShellServices services;
    services.loadFailed = loadFailed;
    return runApplication(joinCommandLine(argc, argv), services);
}
