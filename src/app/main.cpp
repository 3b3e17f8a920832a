// Entry point of the game.
#include "app/WinShellMain.h"
#include "shell/Loader.h"

#if defined(__SANITIZE_ADDRESS__)
// Sanitizer builds only: system libraries that SDL loads (D-Bus, X11, Mesa)
// keep allocations until the process ends, which is not the game's leak.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus\nleak:libX11\nleak:libGLX\nleak:libGL.so\nleak:libEGL\nleak:libgallium\n"
           "leak:swrast_dri\nleak:libLLVM\nleak:_dl_init\nleak:libfontconfig\n";
}
#endif

int main(int argc, char** argv)
{
    ShellServices services;
    services.loadFailed = loadFailed;
    return runApplication(joinCommandLine(argc, argv), services);
}
