#include "platform/Window.h"

#include <SDL.h>

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/detail/SdlAccess.h"
#include "platform/detail/SdlDisplay.h"
#include "platform/detail/X11Watch.h"

namespace {

std::string sdlError()
{
    const char* e = SDL_GetError();
    return e && *e ? e : "unknown system error";
}

void setError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

SDL_Surface* surfaceOf(const PixelImage& image)
{
    if (!image.pixels || image.width <= 0 || image.height <= 0)
        return nullptr;
    return SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(image.pixels), image.width, image.height, 32,
                                              image.width * 4, SDL_PIXELFORMAT_ARGB8888);
}

// Whether the system reports the pointer while it is outside our windows.
bool hasGlobalPointer()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "windows") == 0 ||
                      std::strcmp(driver, "cocoa") == 0);
}

class SdlWindow;

// Our live main windows by their system window, so that the event pump can
// tell which one another program destroyed. A window we destroy ourselves
// leaves first, so its own destruction is never taken for that.
struct NativeEntry {
    std::uint32_t id = 0;
    SdlWindow* window = nullptr;
};

std::mutex& nativeMutex()
{
    static std::mutex m;
    return m;
}

std::map<unsigned long, NativeEntry>& nativeWindows()
{
    static std::map<unsigned long, NativeEntry> windows;
    return windows;
}

constexpr const char* kWindowData = "pelnora.window";

class SdlWindow final : public Window {
public:
    SdlWindow(SDL_Window* window, bool fullScreen, bool holdsSize)
        : window_(window), fullScreen_(fullScreen), holdsSize_(holdsSize), native_(x11::nativeWindow(window))
    {
        SDL_GetWindowSize(window_, &keepW_, &keepH_);
        SDL_SetWindowData(window_, kWindowData, this);
        if (fullScreen_)
            sdl::setFullScreenWindow(window_);
        if (native_) {
            std::lock_guard<std::mutex> lock(nativeMutex());
            nativeWindows()[native_] = NativeEntry{SDL_GetWindowID(window_), this};
        }
    }
    ~SdlWindow() override
    {
        if (native_) {
            std::lock_guard<std::mutex> lock(nativeMutex());
            nativeWindows().erase(native_);
        }
        if (sdl::fullScreenWindow() == window_)
            sdl::setFullScreenWindow(nullptr);
        SDL_SetWindowData(window_, kWindowData, nullptr);
        sdl::windowSurfaceGoing(window_);
        // SDL hides a window before destroying it and then waits for the
        // system to report it unmapped, which never happens to a window that
        // is gone: under a window manager the run hung there for good. On a
        // broken display connection that wait never ends either. A lost
        // window stays in SDL's records until the process ends.
        if (!gone())
            SDL_DestroyWindow(window_);
    }

    SDL_Window* handle() const { return window_; }

    // Another program destroyed the system window: from now on nothing is
    // asked of it.
    void markLost() { lost_ = true; }

    std::uint32_t id() const override { return SDL_GetWindowID(window_); }
    bool isFullScreen() const override { return fullScreen_; }
    void show() override
    {
        // Showing waits for the system to map the window: mapped first with a
        // bounded wait, so SDL's own unbounded one is skipped, and not asked
        // of SDL at all once the display is gone.
        if (gone())
            return;
        x11::setMapped(window_, true, 2000);
        if (!x11::connectionLost())
            SDL_ShowWindow(window_);
        // A window shown anew holds no button it never saw pressed.
        x11::releaseStaleButtons(window_);
    }
    void hide() override
    {
        // Hiding waits for the system to unmap it (see the destructor):
        // withdrawn first with a bounded wait, as in show().
        if (gone())
            return;
        x11::setMapped(window_, false, 2000);
        if (!x11::connectionLost())
            SDL_HideWindow(window_);
    }
    void minimise() override
    {
        if (!gone())
            SDL_MinimizeWindow(window_);
    }
    void restore() override
    {
        if (!gone())
            SDL_RestoreWindow(window_);
    }
    void raise() override
    {
        if (!gone())
            SDL_RaiseWindow(window_);
    }
    bool isMinimised() const override { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0; }
    bool isVisible() const override { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN) != 0; }
    bool offersMaximise() const override { return holdsSize_; }

    void place(int x, int y, int width, int height) override
    {
        if (gone())
            return;
        keepW_ = width;
        keepH_ = height;
        SDL_SetWindowPosition(window_, x, y);
        SDL_SetWindowSize(window_, width, height);
    }

    // A drag of the frame is undone; maximising is the shell's to answer.
    void holdSize()
    {
        if (gone() || !holdsSize_)
            return;
        const Uint32 flags = SDL_GetWindowFlags(window_);
        if (flags & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED | SDL_WINDOW_FULLSCREEN))
            return;
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        if (w != keepW_ || h != keepH_)
            SDL_SetWindowSize(window_, keepW_, keepH_);
    }

    void clientSize(int& width, int& height) const override { SDL_GetWindowSize(window_, &width, &height); }

    void cursorPosition(int& x, int& y) const override
    {
        // Over our window, and while we hold the mouse during a drag, the
        // window's own motion events are the truth: the cached global
        // position is not refreshed while the pointer is captured, which
        // froze the pointer for as long as a button was held.
        if (SDL_GetMouseFocus() == window_) {
            SDL_GetMouseState(&lastX_, &lastY_);
            x = lastX_;
            y = lastY_;
            return;
        }
        if (hasGlobalPointer()) {
            int gx = 0, gy = 0, wx = 0, wy = 0;
            SDL_GetGlobalMouseState(&gx, &gy);
            SDL_GetWindowPosition(window_, &wx, &wy);
            x = gx - wx;
            y = gy - wy;
            return;
        }
        // Elsewhere only positions over a window of ours are known.
        x = lastX_;
        y = lastY_;
    }

private:
    // Nothing more can be asked of the system window.
    bool gone() const { return lost_ || x11::connectionLost(); }

    SDL_Window* window_;
    bool fullScreen_;
    bool holdsSize_; // offers maximising, and keeps its client size otherwise
    unsigned long native_;
    int keepW_ = 0;
    int keepH_ = 0;
    bool lost_ = false;
    mutable int lastX_ = 0;
    mutable int lastY_ = 0;
};

class SdlSplash final : public SplashWindow {
public:
    SdlSplash(SDL_Window* window, const PixelImage& picture)
        : window_(window), width_(picture.width), height_(picture.height),
          pixels_(picture.pixels, picture.pixels + static_cast<size_t>(picture.width) * picture.height)
    {
    }
    ~SdlSplash() override
    {
        // As for the main window: on a broken connection SDL would wait for
        // ever for the system's answer.
        if (!x11::connectionLost())
            SDL_DestroyWindow(window_);
    }

    std::uint32_t id() const override { return SDL_GetWindowID(window_); }

    void centreOn(int areaWidth, int areaHeight) override
    {
        SDL_SetWindowPosition(window_, (areaWidth - width_) >> 1, (areaHeight - height_) >> 1);
    }

    void show() override
    {
        if (x11::connectionLost())
            return;
        SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "1");
        SDL_ShowWindow(window_);
        SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "0");
        draw();
    }

    void hide() override
    {
        // Withdrawn first with a bounded wait, as the main window is shown.
        x11::setMapped(window_, false, 2000);
        if (!x11::connectionLost())
            SDL_HideWindow(window_);
    }
    bool isVisible() const override { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN) != 0; }

private:
    void draw()
    {
        SDL_Surface* target = SDL_GetWindowSurface(window_);
        PixelImage image{width_, height_, pixels_.data()};
        SDL_Surface* source = surfaceOf(image);
        if (target && source) {
            SDL_BlitSurface(source, nullptr, target, nullptr);
            SDL_UpdateWindowSurface(window_);
        }
        if (source)
            SDL_FreeSurface(source);
    }

    SDL_Window* window_;
    int width_;
    int height_;
    std::vector<std::uint32_t> pixels_;
};

} // namespace

namespace sdl {

bool ensureVideo(std::string* error)
{
    static std::once_flag once;
    static bool ok = false;
    static std::string failure;
    std::call_once(once, [] {
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        // Closing the main window is a request the game may refuse; SDL must
        // not turn it into a quit of its own.
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "1");
        // The software device's frames go into the window's own surface
        // through the system's shared-memory images. SDL would otherwise try
        // an OpenGL test context for it first (and keep the driver and its
        // threads for the whole run), then stream each frame as a texture.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        // With no display named and no driver asked for, SDL would only probe
        // the system's display libraries (which print their own complaints)
        // and fall back to drivers that show nothing.
        const char* x11 = SDL_getenv("DISPLAY");
        const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
        const char* asked = SDL_getenv("SDL_VIDEODRIVER");
        if (!(x11 && *x11) && !(wayland && *wayland) && !(asked && *asked)) {
            failure = "no display could be opened (DISPLAY and WAYLAND_DISPLAY are not set)";
            return;
        }
        // An X display alone is tried alone: probing Wayland too only adds its
        // library's complaints to stderr when the X display cannot be reached.
        if (!(asked && *asked) && !(wayland && *wayland))
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        ok = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
        if (ok)
            sdl::noteVideoThread();
        if (!ok) {
            failure = std::string("no display could be opened (") +
                      (x11 && *x11 ? "\"" + std::string(x11) + "\": " : "") + sdlError() + ")";
            return;
        }
        // Without a display SDL falls back to drivers that show nothing; a
        // game nobody can see or close would run for ever. Only a run that
        // asks for one by name (the tests) gets it.
        const char* driver = SDL_GetCurrentVideoDriver();
        const char* wanted = SDL_getenv("SDL_VIDEODRIVER");
        if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
            !(wanted && SDL_strcasecmp(wanted, driver) == 0)) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
            ok = false;
            failure = "no display could be opened (";
            if (x11 && *x11)
                failure += std::string("the display \"") + x11 + "\" cannot be reached";
            if (wayland && *wayland)
                failure +=
                    std::string(x11 && *x11 ? ", " : "") + "the Wayland display \"" + wayland + "\" cannot be reached";
            if (!(x11 && *x11) && !(wayland && *wayland))
                failure += "DISPLAY and WAYLAND_DISPLAY are not set";
            failure += ")";
            return;
        }
        // A window another program destroys is reported only among the
        // system's own events.
        if (driver && std::strcmp(driver, "x11") == 0) {
            x11::tolerateVanishedWindows();
            SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
        }
    });
    if (!ok)
        setError(error, failure);
    return ok;
}

std::uint32_t loseNativeWindow(unsigned long native)
{
    std::lock_guard<std::mutex> lock(nativeMutex());
    const auto it = nativeWindows().find(native);
    if (it == nativeWindows().end())
        return 0;
    it->second.window->markLost();
    return it->second.id;
}

void holdClientSize(std::uint32_t windowId)
{
    SDL_Window* window = SDL_GetWindowFromID(windowId);
    if (!window)
        return;
    if (auto* ours = static_cast<SdlWindow*>(SDL_GetWindowData(window, kWindowData)))
        ours->holdSize();
}

SDL_Window* windowHandle(const Window& window)
{
    const auto* w = dynamic_cast<const SdlWindow*>(&window);
    return w ? w->handle() : nullptr;
}

} // namespace sdl

std::unique_ptr<Window> createWindow(const WindowDesc& desc, std::string* error)
{
    if (!sdl::ensureVideo(error))
        return nullptr;
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (desc.openGL) {
        flags |= SDL_WINDOW_OPENGL;
        // Once a GL window is wanted the GL library stays loaded for the rest
        // of the run; SDL would otherwise unload and reload it with every
        // window a mode switch re-creates. A run that never draws through GL
        // never loads it.
        static std::once_flag glLoaded;
        std::call_once(glLoaded, [] { SDL_GL_LoadLibrary(nullptr); });
    }
    int x = desc.centred ? static_cast<int>(SDL_WINDOWPOS_CENTERED) : desc.x;
    int y = desc.centred ? static_cast<int>(SDL_WINDOWPOS_CENTERED) : desc.y;
    SDL_DisplayMode mode{};
    if (desc.fullScreen) {
        flags |= SDL_WINDOW_FULLSCREEN | SDL_WINDOW_BORDERLESS;
        x = 0;
        y = 0;
    }
    // A window manager offers maximising only to a window whose size hints
    // leave it sizable; a fixed size (the same least and largest size) takes
    // the box away.
    const bool maximiseBox = desc.maximiseButton && !desc.fullScreen;
    if (maximiseBox)
        flags |= SDL_WINDOW_RESIZABLE;
    SDL_Window* window = SDL_CreateWindow(desc.title.c_str(), x, y, desc.width, desc.height, flags);
    if (!window) {
        setError(error, sdlError());
        return nullptr;
    }
    if (desc.fullScreen && sdl::pendingMode(mode)) {
        SDL_DisplayMode closest{};
        if (!SDL_GetClosestDisplayMode(0, &mode, &closest) || closest.w != mode.w || closest.h != mode.h ||
            SDL_SetWindowDisplayMode(window, &mode) != 0) {
            setError(error, "the display mode " + std::to_string(mode.w) + "x" + std::to_string(mode.h) +
                                " cannot be set: " + sdlError());
            SDL_DestroyWindow(window);
            return nullptr;
        }
    }
    x11::watchConnection(window);
    x11::ignoreRootProperties(window);
    if (SDL_Surface* icon = surfaceOf(desc.icon)) {
        SDL_SetWindowIcon(window, icon);
        SDL_FreeSurface(icon);
    }
    return std::make_unique<SdlWindow>(window, desc.fullScreen, maximiseBox);
}

std::unique_ptr<SplashWindow> createSplashWindow(const PixelImage& picture, std::string* error)
{
    if (!sdl::ensureVideo(error))
        return nullptr;
    if (!picture.pixels || picture.width <= 0 || picture.height <= 0) {
        setError(error, "empty splash picture");
        return nullptr;
    }
    // A tooltip window is left alone by the window manager: no frame, no
    // task-bar entry, and it never takes the focus.
    SDL_Window* window =
        SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, picture.width, picture.height,
                         SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_TOOLTIP | SDL_WINDOW_SKIP_TASKBAR);
    if (!window) {
        setError(error, sdlError());
        return nullptr;
    }
    x11::watchConnection(window);
    x11::ignoreRootProperties(window);
    return std::make_unique<SdlSplash>(window, picture);
}

void setSystemCursorVisible(bool visible)
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void setMouseCapture(bool on)
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE);
}

void releaseMouse()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return;
    SDL_CaptureMouse(SDL_FALSE);
    SDL_SetRelativeMouseMode(SDL_FALSE);
    if (SDL_Window* grabbed = SDL_GetGrabbedWindow())
        SDL_SetWindowGrab(grabbed, SDL_FALSE);
}
