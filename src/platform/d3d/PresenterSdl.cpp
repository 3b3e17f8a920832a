// Presents the software device's back buffer into one of our SDL windows.
//
// The frame goes into the window's own surface, which SDL keeps with the
// window and remakes on resize, so a window rebuilt by a mode switch needs
// nothing from us. A client area of the frame's size gets a plain copy;
// any other size gets the frame scaled (bilinear) to the largest rectangle
// of the frame's shape, centred, with black bars around it.
//
// Where the surface has the frame's size, the device's pixel format and a
// pitch of the frame's width, the device draws its frames straight into it
// (lend), and presenting shows them without copying. SDL frees a surface
// only when it is asked for again after the window's size changed, or with
// the window: the size events (seen by an event watch as they are pumped)
// and our window's destructor (sdl::windowSurfaceGoing) give each frame
// back to its device before that.
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/Window.h"
#include "platform/d3d/SoftDevice.h"
#include "platform/detail/SdlAccess.h"

namespace {

struct Fit {
    int x = 0, y = 0, w = 0, h = 0;
};

Fit fitInto(int fw, int fh, int cw, int ch)
{
    Fit f;
    // Compare aspect ratios in integers: fw / fh against cw / ch.
    if (static_cast<long long>(cw) * fh <= static_cast<long long>(ch) * fw) {
        f.w = cw;
        f.h = static_cast<int>(static_cast<long long>(cw) * fh / fw);
    } else {
        f.h = ch;
        f.w = static_cast<int>(static_cast<long long>(ch) * fw / fh);
    }
    f.w = std::max(1, f.w);
    f.h = std::max(1, f.h);
    f.x = (cw - f.w) / 2;
    f.y = (ch - f.h) / 2;
    return f;
}

std::uint32_t lerpPixel(std::uint32_t a, std::uint32_t b, std::uint32_t f)
{
    const std::uint32_t inv = 256 - f;
    const std::uint32_t rb = (((a & 0xFF00FFu) * inv + (b & 0xFF00FFu) * f) >> 8) & 0xFF00FFu;
    const std::uint32_t g = (((a & 0x00FF00u) * inv + (b & 0x00FF00u) * f) >> 8) & 0x00FF00u;
    return rb | g | 0xFF000000u;
}

// Bilinear scale of the frame into w x h pixels at dst (pitch in pixels).
void scale(const SoftFrame& frame, std::uint32_t* dst, int pitch, int w, int h, std::vector<int>& xs,
           std::vector<std::uint32_t>& fxs)
{
    xs.resize(static_cast<std::size_t>(w));
    fxs.resize(static_cast<std::size_t>(w));
    const long long stepX = (static_cast<long long>(frame.width) << 16) / w;
    const long long stepY = (static_cast<long long>(frame.height) << 16) / h;
    for (int x = 0; x < w; ++x) {
        const long long sx = std::max(0LL, (x * stepX) + stepX / 2 - 0x8000);
        xs[x] = std::min(static_cast<int>(sx >> 16), frame.width - 1);
        fxs[x] = xs[x] + 1 < frame.width ? static_cast<std::uint32_t>((sx >> 8) & 0xFF) : 0;
    }
    for (int y = 0; y < h; ++y) {
        const long long sy = std::max(0LL, (y * stepY) + stepY / 2 - 0x8000);
        const int y0 = std::min(static_cast<int>(sy >> 16), frame.height - 1);
        const int y1 = std::min(y0 + 1, frame.height - 1);
        const std::uint32_t fy = static_cast<std::uint32_t>((sy >> 8) & 0xFF);
        const std::uint32_t* r0 = frame.pixels + static_cast<std::size_t>(y0) * frame.pitch;
        const std::uint32_t* r1 = frame.pixels + static_cast<std::size_t>(y1) * frame.pitch;
        std::uint32_t* out = dst + static_cast<std::size_t>(y) * pitch;
        for (int x = 0; x < w; ++x) {
            const int x0 = xs[x];
            const int x1 = fxs[x] ? x0 + 1 : x0;
            out[x] = lerpPixel(lerpPixel(r0[x0], r0[x1], fxs[x]), lerpPixel(r1[x0], r1[x1], fxs[x]), fy);
        }
    }
}

// A frame drawn straight into a window's surface.
struct Lend {
    const void* owner = nullptr;
    SDL_Window* window = nullptr;
    std::uint32_t* pixels = nullptr;
    int width = 0, height = 0;
    std::function<void()> takeBack;
};

std::mutex& lendMutex()
{
    static std::mutex m;
    return m;
}

std::vector<Lend>& lends()
{
    static std::vector<Lend> l;
    return l;
}

// Takes the lends that match out of the list; their takeBack is called
// outside the lock.
template <class Match>
std::vector<Lend> takeLends(Match match)
{
    std::lock_guard<std::mutex> lock(lendMutex());
    std::vector<Lend> out;
    auto& l = lends();
    for (auto it = l.begin(); it != l.end();) {
        if (match(*it)) {
            out.push_back(std::move(*it));
            it = l.erase(it);
        } else {
            ++it;
        }
    }
    return out;
}

void giveBack(std::vector<Lend> gone)
{
    for (Lend& g : gone)
        if (g.takeBack)
            g.takeBack();
}

// The window's surface is about to be remade: every frame drawn into it
// goes back to its device while the memory still holds it.
int SDLCALL watchSizes(void*, SDL_Event* e)
{
    if (e->type == SDL_WINDOWEVENT &&
        (e->window.event == SDL_WINDOWEVENT_RESIZED || e->window.event == SDL_WINDOWEVENT_SIZE_CHANGED))
        if (SDL_Window* w = SDL_GetWindowFromID(e->window.windowID))
            giveBack(takeLends([w](const Lend& l) { return l.window == w; }));
    return 0;
}

// The surface takes frames of its own size as they are.
bool takesAsItIs(const SDL_Surface* s, int width, int height)
{
    const SDL_PixelFormat* f = s->format;
    return s->w == width && s->h == height && s->pitch == width * 4 && s->pixels && f->BytesPerPixel == 4 &&
           f->Rmask == 0x00FF0000u && f->Gmask == 0x0000FF00u && f->Bmask == 0x000000FFu;
}

class WindowPresenter final : public SoftPresenter {
public:
    std::uint32_t* lend(const void* owner, SoftWindowHandle window, int width, int height,
                        std::function<void()> takeBack) override
    {
        SDL_Window* sdlWindow = window ? sdl::windowHandle(*window) : nullptr;
        // A lend of another window, or of a surface of another size than
        // the window has now (a change no event told of), goes back first:
        // asking for the surface may free it.
        int w = 0, h = 0;
        if (sdlWindow)
            SDL_GetWindowSize(sdlWindow, &w, &h);
        giveBack(takeLends([&](const Lend& l) {
            return l.owner == owner &&
                   (l.window != sdlWindow || l.width != w || l.height != h || l.width != width || l.height != height);
        }));
        if (!sdlWindow || width <= 0 || height <= 0)
            return nullptr;
        SDL_Surface* surface = SDL_GetWindowSurface(sdlWindow);
        if (!surface || !takesAsItIs(surface, width, height)) {
            giveBack(takeLends([owner](const Lend& l) { return l.owner == owner; }));
            return nullptr;
        }
        auto* pixels = static_cast<std::uint32_t*>(surface->pixels);
        std::lock_guard<std::mutex> lock(lendMutex());
        auto& l = lends();
        for (Lend& k : l)
            if (k.owner == owner && k.pixels == pixels)
                return pixels;
        // A surface SDL remade without a size event would have freed the
        // memory of a lend still held: none is, by the check above.
        l.erase(std::remove_if(l.begin(), l.end(), [owner](const Lend& k) { return k.owner == owner; }), l.end());
        l.push_back(Lend{owner, sdlWindow, pixels, width, height, std::move(takeBack)});
        // SDL drops its event watches when its events stop; added again
        // (once) for each new lend.
        SDL_DelEventWatch(watchSizes, nullptr);
        SDL_AddEventWatch(watchSizes, nullptr);
        return pixels;
    }

    void unlend(const void* owner) override
    {
        // Dropped without a take back: the owner has its pixels already, or
        // no longer wants them.
        takeLends([owner](const Lend& l) { return l.owner == owner; });
    }

    bool present(const SoftFrame& frame, SoftWindowHandle window) override
    {
        if (!window || !frame.pixels || frame.width <= 0 || frame.height <= 0)
            return false;
        SDL_Window* sdlWindow = sdl::windowHandle(*window);
        if (!sdlWindow)
            return false;
        const Uint32 flags = SDL_GetWindowFlags(sdlWindow);
        if (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN))
            return true; // nothing to show
        // Asking for the surface frees it when the window's size changed: a
        // frame drawn into it goes back first (when no event told of the
        // change), and this one is not shown; the next one is.
        int w = 0, h = 0;
        SDL_GetWindowSize(sdlWindow, &w, &h);
        std::vector<Lend> moved =
            takeLends([&](const Lend& l) { return l.window == sdlWindow && (l.width != w || l.height != h); });
        const bool gone =
            std::any_of(moved.begin(), moved.end(), [&frame](const Lend& l) { return l.pixels == frame.pixels; });
        giveBack(std::move(moved));
        if (gone)
            return false;
        SDL_Surface* surface = SDL_GetWindowSurface(sdlWindow);
        if (!surface || surface->w <= 0 || surface->h <= 0)
            return false;
        const SDL_PixelFormat* f = surface->format;
        const bool direct =
            f->BytesPerPixel == 4 && f->Rmask == 0x00FF0000u && f->Gmask == 0x0000FF00u && f->Bmask == 0x000000FFu;
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
            return false;

        // A frame drawn straight into this surface is shown as it is.
        if (static_cast<const void*>(frame.pixels) == surface->pixels && direct &&
            takesAsItIs(surface, frame.width, frame.height) && frame.pitch == frame.width) {
            if (SDL_MUSTLOCK(surface))
                SDL_UnlockSurface(surface);
            return SDL_UpdateWindowSurface(sdlWindow) == 0;
        }
        std::uint32_t* out;
        int pitch;
        if (direct) {
            out = static_cast<std::uint32_t*>(surface->pixels);
            pitch = surface->pitch / 4;
        } else {
            staging_.assign(static_cast<std::size_t>(surface->w) * surface->h, 0xFF000000u);
            out = staging_.data();
            pitch = surface->w;
        }
        const Fit fit = fitInto(frame.width, frame.height, surface->w, surface->h);
        // Bars first: the rows above and below and the columns beside.
        for (int y = 0; y < surface->h; ++y) {
            std::uint32_t* row = out + static_cast<std::size_t>(y) * pitch;
            if (y < fit.y || y >= fit.y + fit.h) {
                std::fill(row, row + surface->w, 0xFF000000u);
            } else {
                std::fill(row, row + fit.x, 0xFF000000u);
                std::fill(row + fit.x + fit.w, row + surface->w, 0xFF000000u);
            }
        }
        std::uint32_t* area = out + static_cast<std::size_t>(fit.y) * pitch + fit.x;
        if (fit.w == frame.width && fit.h == frame.height) {
            for (int y = 0; y < frame.height; ++y)
                std::memcpy(area + static_cast<std::size_t>(y) * pitch,
                            frame.pixels + static_cast<std::size_t>(y) * frame.pitch,
                            static_cast<std::size_t>(frame.width) * 4);
        } else {
            scale(frame, area, pitch, fit.w, fit.h, xs_, fxs_);
        }
        bool ok = true;
        if (!direct)
            ok = SDL_ConvertPixels(surface->w, surface->h, SDL_PIXELFORMAT_ARGB8888, staging_.data(), surface->w * 4,
                                   f->format, surface->pixels, surface->pitch) == 0;
        if (SDL_MUSTLOCK(surface))
            SDL_UnlockSurface(surface);
        return ok && SDL_UpdateWindowSurface(sdlWindow) == 0;
    }

private:
    std::vector<std::uint32_t> staging_;
    std::vector<int> xs_;
    std::vector<std::uint32_t> fxs_;
};

} // namespace

std::shared_ptr<SoftPresenter> softCreateWindowPresenter() { return std::make_shared<WindowPresenter>(); }

namespace sdl {

void windowSurfaceGoing(SDL_Window* window)
{
    giveBack(takeLends([window](const Lend& l) { return l.window == window; }));
}

} // namespace sdl
