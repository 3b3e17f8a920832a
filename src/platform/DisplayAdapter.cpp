/*
 * Answers questions about display 0's modes through SDL and switches the mode of the full-screen
 * window. switchTo always stores the chosen mode as pending, for pendingMode to hand out, and
 * applies it at once if setFullScreenWindow has named a window. The pending mode and the window
 * pointer share one mutex, which is released before the SDL calls that change the window.
 */
#include "platform/DisplayAdapter.h"

#include <SDL.h>

#include <atomic>
#include <mutex>

#include "platform/detail/SdlAccess.h"
#include "platform/detail/SdlDisplay.h"
#include "platform/detail/X11Watch.h"

namespace {

// Built on first use, so it does not depend on the order in which static objects are initialised.
std::mutex& stateMutex()
{
    static std::mutex m;
    return m;
}

// g_pending means something only while this is true; both are read and written under stateMutex.
bool g_hasPending = false;
SDL_DisplayMode g_pending{};
SDL_Window* g_fullScreenWindow = nullptr;

DisplayMode fromSdl(const SDL_DisplayMode& m)
{
    DisplayMode mode;
    mode.width = m.w;
    mode.height = m.h;
    mode.bitsPerPixel = static_cast<int>(SDL_BITSPERPIXEL(m.format));
    mode.refresh = m.refresh_rate;
    return mode;
}

bool same(const DisplayMode& a, const DisplayMode& b)
{
    return a.width == b.width && a.height == b.height && a.bitsPerPixel == b.bitsPerPixel && a.refresh == b.refresh;
}

// The system's own description of one of its modes.
bool findSdlMode(const DisplayMode& wanted, SDL_DisplayMode& out)
{
    // SDL returns a negative count on failure; the loop is then skipped and the mode is reported
    // as not found.
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode m{};
        // Formats are compared by bit depth only, so of two modes differing just in pixel layout
        // the first one listed is taken.
        if (SDL_GetDisplayMode(0, i, &m) == 0 && same(fromSdl(m), wanted)) {
            out = m;
            return true;
        }
    }
    return false;
}

class SdlDisplayAdapter final : public DisplayAdapter {
public:
    bool currentMode(DisplayMode& mode) override
    {
        SDL_DisplayMode m{};
        if (!sdl::ensureVideo() || SDL_GetDesktopDisplayMode(0, &m) != 0)
            return false;
        mode = fromSdl(m);
        return true;
    }

    bool enumMode(int n, DisplayMode& mode) override
    {
        SDL_DisplayMode m{};
        if (n < 0 || !sdl::ensureVideo() || SDL_GetDisplayMode(0, n, &m) != 0)
            return false;
        mode = fromSdl(m);
        return true;
    }

    bool testMode(const DisplayMode& mode) override
    {
        SDL_DisplayMode m{};
        return sdl::ensureVideo() && findSdlMode(mode, m);
    }

    bool switchTo(const DisplayMode& mode) override
    {
        SDL_DisplayMode m{};
        if (x11::connectionLost() || !sdl::ensureVideo() || !findSdlMode(mode, m))
            return false;
        SDL_Window* window = nullptr;
        {
            std::lock_guard<std::mutex> lock(stateMutex());
            g_pending = m;
            g_hasPending = true;
            window = g_fullScreenWindow;
        }
        if (!window)
            return true; // applied, or refused, when the window is made
        // The mode is set before the window goes full screen, so that it enters in that mode. If
        // the first call fails, the second is not made.
        return SDL_SetWindowDisplayMode(window, &m) == 0 && SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) == 0;
    }

    bool restoreDesktop() override
    {
        SDL_Window* window = nullptr;
        {
            std::lock_guard<std::mutex> lock(stateMutex());
            // Dropped even when there is no window, so that one created later does not pick up the
            // abandoned mode.
            g_hasPending = false;
            window = g_fullScreenWindow;
        }
        // On a broken display connection there is no mode left to restore.
        if (!window || x11::connectionLost())
            return true;
        return SDL_SetWindowFullscreen(window, 0) == 0;
    }
};

} // namespace

namespace sdl {

// Leaves mode untouched when nothing is pending.
bool pendingMode(SDL_DisplayMode& mode)
{
    std::lock_guard<std::mutex> lock(stateMutex());
    if (g_hasPending)
        mode = g_pending;
    return g_hasPending;
}

// Stores the pointer without owning it. After null, switchTo only remembers modes again.
void setFullScreenWindow(SDL_Window* window)
{
    std::lock_guard<std::mutex> lock(stateMutex());
    g_fullScreenWindow = window;
}

SDL_Window* fullScreenWindow()
{
    std::lock_guard<std::mutex> lock(stateMutex());
    return g_fullScreenWindow;
}

namespace {
std::atomic<SDL_threadID> g_videoThread{0};
}

void noteVideoThread() { g_videoThread.store(SDL_ThreadID()); }

bool onVideoThread()
{
    const SDL_threadID id = g_videoThread.load();
    // Zero means that noteVideoThread has not run yet, and then no thread counts as the video
    // thread.
    return id != 0 && id == SDL_ThreadID();
}

} // namespace sdl

DisplayAdapter& systemDisplayAdapter()
{
    static SdlDisplayAdapter adapter;
    return adapter;
}
