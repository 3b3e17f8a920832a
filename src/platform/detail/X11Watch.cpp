#include "platform/detail/X11Watch.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#endif

namespace x11 {

#if defined(SDL_VIDEO_DRIVER_X11)

namespace {

XErrorHandler g_previous = nullptr;
std::atomic<bool> g_noted{false};

int onError(Display* display, XErrorEvent* error)
{
    // Requests on a window another program destroyed fail with these: the
    // window itself, its drawable, or the graphics context SDL freed with it.
    if (error->error_code == BadWindow || error->error_code == BadDrawable || error->error_code == BadGC) {
        if (!g_noted.exchange(true))
            std::fprintf(stderr, "pelnora: the window system refused a request on a window that is gone\n");
        return 0;
    }
    return g_previous ? g_previous(display, error) : 0;
}

} // namespace

void tolerateVanishedWindows()
{
    static std::once_flag once;
    std::call_once(once, [] { g_previous = XSetErrorHandler(onError); });
}

unsigned long nativeWindow(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return 0;
    return info.info.x11.window;
}

unsigned long destroyedWindow(const SDL_Event& event)
{
    if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return 0;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    return x.type == DestroyNotify ? x.xdestroywindow.window : 0;
}

#else

void tolerateVanishedWindows() {}
unsigned long nativeWindow(SDL_Window*) { return 0; }
unsigned long destroyedWindow(const SDL_Event&) { return 0; }

#endif

} // namespace x11
