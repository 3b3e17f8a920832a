/*
 * Builds the benchmark's pixels and sprite positions by fixed arithmetic, then draws them through
 * an SDL renderer. The free functions take no outside state, so every scene built from them gets
 * identical textures and positions. SdlScene sets up its renderer first, uploads the textures once
 * in start(), and from then on frame() only issues draws, in back-to-front order.
 */
#pragma once
// The sprite workload of the renderer benchmarks drawn through SDL's own
// renderers, the peers ours are measured against: three full-screen
// translucent layers, 2,000 alpha-blended 32 x 32 sprites and a full-screen
// translucent fill at 800 x 600.
#include <SDL.h>

#include <cstdint>
#include <algorithm>
#include <vector>

namespace sdlpeer {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kSprites = 2000;
constexpr int kLayers = 3;

// A linear congruential step that wraps modulo 2^32. The low 8 bits are dropped because they
// repeat with short periods, which would show in the small remainders taken from the result.
inline std::uint32_t nextRandom(std::uint32_t& seed)
{
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
}

// A soft disc: opaque centre, translucent rim, clear corners.
inline std::vector<std::uint32_t> spritePixels(std::uint32_t tint)
{
    std::vector<std::uint32_t> p(32 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Doubling keeps the centre, which lies between pixels 15 and 16, in whole numbers: dx
            // runs over the odd values from -31 to 31.
            const int dx = 2 * x - 31, dy = 2 * y - 31;
            const int d2 = dx * dx + dy * dy;
            // Alpha falls from 255 at d2 = 500 to 6 at 999; a corner has 31 * 31 * 2 = 1922 and is
            // clear.
            std::uint32_t a = d2 < 500 ? 255u : (d2 < 1000 ? static_cast<std::uint32_t>(255 - (d2 - 500) / 2) : 0u);
            p[static_cast<std::size_t>(y * 32 + x)] = (a << 24) | (tint & 0xFFFFFFu);
        }
    return p;
}

// A 1024 x 1024 layer whose top-left 800 x 600 hold a translucent pattern
// with clear and opaque patches.
inline std::vector<std::uint32_t> layerPixels(int which)
{
    std::vector<std::uint32_t> p(1024 * 1024, 0);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // The factors 97 and 31 shift the patches from layer to layer: pixel (0, 0) is band 0,
            // clear, in layer 0, but 97 / 50 + 31 / 40 = 1, opaque, in layer 1.
            const int band = ((x + which * 97) / 50 + (y + which * 31) / 40) % 4;
            const std::uint32_t a = band == 0 ? 0u : (band == 1 ? 255u : (band == 2 ? 96u : 180u));
            const std::uint32_t c = ((x * 3 + which * 60) & 0xFF) << 16 | ((y * 2) & 0xFF) << 8 | ((x + y) & 0xFF);
            p[static_cast<std::size_t>(y) * 1024 + x] = (a << 24) | c;
        }
    return p;
}

struct SpritePos {
    int x, y, tex;
};

inline std::vector<SpritePos> spritePositions()
{
    std::vector<SpritePos> s(kSprites);
    std::uint32_t seed = 7;
    for (auto& p : s) {
        // x stays within 0 to 767 and y within 0 to 567, so no sprite is clipped at an edge.
        p.x = static_cast<int>(nextRandom(seed) % (kWidth - 32));
        p.y = static_cast<int>(nextRandom(seed) % (kHeight - 32));
        p.tex = static_cast<int>(nextRandom(seed) % 4);
    }
    return s;
}

inline constexpr std::uint32_t kTints[4] = {0xFFE04020u, 0xFF20E040u, 0xFF4020E0u, 0xFFE0E0E0u};

class SdlScene {
public:
    // SDL's software renderer on a surface.
    SdlScene()
    {
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
        renderer_ = surface_ ? SDL_CreateSoftwareRenderer(surface_) : nullptr;
        start();
    }
    // A renderer made by the caller (SDL's GL renderer on a window); owned from here on.
    explicit SdlScene(SDL_Renderer* renderer)
    {
        renderer_ = renderer;
        start();
    }
    // The destructor frees raw SDL handles, so a copy would free them twice.
    SdlScene(const SdlScene&) = delete;
    SdlScene& operator=(const SdlScene&) = delete;
    void start()
    {
        if (!renderer_)
            return;
        for (int i = 0; i < 4; ++i)
            sprites_[i] = texture(32, 32, spritePixels(kTints[i]));
        for (int i = 0; i < kLayers; ++i)
            layers_[i] = texture(1024, 1024, layerPixels(i));
        positions_ = spritePositions();
    }
    ~SdlScene()
    {
        // Textures go before their renderer, which would otherwise free them itself, and the
        // surface goes last because the software renderer draws into it.
        for (SDL_Texture* t : sprites_)
            if (t)
                SDL_DestroyTexture(t);
        for (SDL_Texture* t : layers_)
            if (t)
                SDL_DestroyTexture(t);
        if (renderer_)
            SDL_DestroyRenderer(renderer_);
        if (surface_)
            SDL_FreeSurface(surface_);
    }
    bool ok() const { return renderer_ != nullptr; }
    SDL_Renderer* renderer() const { return renderer_; }

    void frame()
    {
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer_, 0x20, 0x40, 0x60, 0xFF);
        SDL_RenderClear(renderer_);
        // Serves as source and destination alike, so the used part of each layer is copied
        // unscaled.
        const SDL_Rect screen{0, 0, kWidth, kHeight};
        for (SDL_Texture* t : layers_)
            SDL_RenderCopy(renderer_, t, &screen, &screen);
        for (const SpritePos& s : positions_) {
            const SDL_Rect dst{s.x, s.y, 32, 32};
            SDL_RenderCopy(renderer_, sprites_[s.tex], nullptr, &dst);
        }
        // Without blending the fill would replace the picture with black instead of darkening it
        // by about half.
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0x80);
        SDL_RenderFillRect(renderer_, &screen);
        // SDL may queue draws; flushing makes their work fall inside the frame being timed.
        SDL_RenderFlush(renderer_);
    }

private:
    SDL_Texture* texture(int w, int h, const std::vector<std::uint32_t>& px)
    {
        SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
        if (!t)
            return nullptr;
        // The pitch is in bytes, four to a pixel.
        SDL_UpdateTexture(t, nullptr, px.data(), w * 4);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        return t;
    }

    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* sprites_[4] = {};
    SDL_Texture* layers_[kLayers] = {};
    std::vector<SpritePos> positions_;
};

} // namespace sdlpeer
