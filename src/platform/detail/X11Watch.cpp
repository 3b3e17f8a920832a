#include "platform/detail/X11Watch.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <atomic>
#include <csignal>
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
std::atomic<bool> g_lost{false};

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

#if defined(PELNORA_HAVE_XIO_EXIT_HANDLER)

// Xlib calls this when the connection breaks, then the exit handler below;
// both only record the loss. Once they return, Xlib marks the connection
// dead and fails every later request on it without blocking, so the run can
// end in order on its own thread.
int onConnectionBroken(Display*)
{
    if (!g_lost.exchange(true))
        std::fprintf(stderr, "pelnora: the connection to the display was lost\n");
    return 0;
}

std::atomic<bool> g_pumping{false};
std::atomic<void (*)()> g_lostWhilePumping{nullptr};

// Returning lets the run end in order, except inside SDL's event handling:
// it goes on reading replies there, which the library refuses with an
// assertion on a broken connection, so the run is ended from here instead.
void afterConnectionBroken(Display*, void*)
{
    if (g_pumping.load())
        if (void (*endRun)() = g_lostWhilePumping.load())
            endRun();
}

#endif

} // namespace

void watchConnection(SDL_Window* window)
{
#if defined(PELNORA_HAVE_XIO_EXIT_HANDLER)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11 ||
        !info.info.x11.display)
        return;
    Display* display = info.info.x11.display;
    static std::once_flag once;
    std::call_once(once, [display] {
        // A request written to a connection the server has closed would end
        // the process by SIGPIPE before Xlib could report the loss; ignored,
        // the write fails and the handlers below end the run in order.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, nullptr);
        XSetIOErrorHandler(onConnectionBroken);
        XSetIOErrorExitHandler(display, afterConnectionBroken, nullptr);
    });
#else
    (void)window;
#endif
}

void ignoreRootProperties(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11 ||
        !info.info.x11.display)
        return;
    Display* display = info.info.x11.display;
    const ::Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, root, &attributes) && (attributes.your_event_mask & PropertyChangeMask))
        XSelectInput(display, root, attributes.your_event_mask & ~PropertyChangeMask);
}

bool connectionLost() { return g_lost.load(std::memory_order_acquire); }

#if defined(PELNORA_HAVE_XIO_EXIT_HANDLER)
void setPumping(bool pumping) { g_pumping.store(pumping); }
void setLostWhilePumpingExit(void (*endRun)()) { g_lostWhilePumping.store(endRun); }
#else
void setPumping(bool) {}
void setLostWhilePumpingExit(void (*)()) {}
#endif

bool setMapped(SDL_Window* window, bool mapped, int timeoutMs)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11 ||
        !info.info.x11.display || connectionLost())
        return connectionLost();
    Display* display = info.info.x11.display;
    const ::Window w = info.info.x11.window;
    if (mapped)
        XMapRaised(display, w);
    else
        XWithdrawWindow(display, w, DefaultScreen(display));
    const Uint64 end = SDL_GetTicks64() + static_cast<Uint64>(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        XSync(display, False);
        if (connectionLost())
            return true;
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, w, &attributes) && (attributes.map_state != IsUnmapped) == mapped)
            return true;
        if (connectionLost())
            return true;
        if (SDL_GetTicks64() >= end)
            return false;
        SDL_Delay(5);
    }
}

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

void releaseStaleButtons(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11 ||
        !info.info.x11.display || connectionLost())
        return;
    const Uint32 counted = SDL_GetMouseState(nullptr, nullptr);
    if (!counted)
        return;
    Display* display = info.info.x11.display;
    const ::Window w = info.info.x11.window;
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int held = 0;
    if (!XQueryPointer(display, w, &root, &child, &rootX, &rootY, &x, &y, &held))
        return;
    static const struct {
        Uint32 sdl;
        unsigned int mask;
        unsigned int button;
    } kButtons[] = {{SDL_BUTTON_LMASK, Button1Mask, Button1},
                    {SDL_BUTTON_MMASK, Button2Mask, Button2},
                    {SDL_BUTTON_RMASK, Button3Mask, Button3}};
    bool sent = false;
    for (const auto& b : kButtons) {
        if (!(counted & b.sdl) || (held & b.mask))
            continue;
        XEvent release{};
        release.xbutton.type = ButtonRelease;
        release.xbutton.display = display;
        release.xbutton.window = w;
        release.xbutton.root = root;
        release.xbutton.time = CurrentTime;
        release.xbutton.x = x;
        release.xbutton.y = y;
        release.xbutton.x_root = rootX;
        release.xbutton.y_root = rootY;
        release.xbutton.state = held | b.mask;
        release.xbutton.button = b.button;
        release.xbutton.same_screen = True;
        XSendEvent(display, w, False, ButtonReleaseMask, &release);
        sent = true;
    }
    if (sent)
        XFlush(display);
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
void watchConnection(SDL_Window*) {}
void ignoreRootProperties(SDL_Window*) {}
bool connectionLost() { return false; }
void setPumping(bool) {}
void setLostWhilePumpingExit(void (*)()) {}
bool setMapped(SDL_Window*, bool, int) { return false; }
void releaseStaleButtons(SDL_Window*) {}
unsigned long nativeWindow(SDL_Window*) { return 0; }
unsigned long destroyedWindow(const SDL_Event&) { return 0; }

#endif

} // namespace x11
