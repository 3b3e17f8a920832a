// The sprite workload of a busy frame at 800 x 600: three full-screen
// translucent layers, 2,000 alpha-blended 32 x 32 sprites and a full-screen
// translucent fill, drawn by our software device (one locked vertex-buffer
// quad per draw, as the Direct3D renderer sends them) and by SDL's own
// software renderer on a surface, in the same run.
//
// BM_SpriteWorkloadRatio reports fps_soft, fps_sdl and ratio (soft / sdl).
#include <SDL.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/d3d/SoftDevice.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kSprites = 2000;
constexpr int kLayers = 3;

std::uint32_t nextRandom(std::uint32_t& seed)
{
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
}

// A soft disc: opaque centre, translucent rim, clear corners.
std::vector<std::uint32_t> spritePixels(std::uint32_t tint)
{
    std::vector<std::uint32_t> p(32 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const int dx = 2 * x - 31, dy = 2 * y - 31;
            const int d2 = dx * dx + dy * dy;
            std::uint32_t a = d2 < 500 ? 255u : (d2 < 1000 ? static_cast<std::uint32_t>(255 - (d2 - 500) / 2) : 0u);
            p[static_cast<std::size_t>(y * 32 + x)] = (a << 24) | (tint & 0xFFFFFFu);
        }
    return p;
}

// A 1024 x 1024 layer whose top-left 800 x 600 hold a translucent pattern
// with clear and opaque patches.
std::vector<std::uint32_t> layerPixels(int which)
{
    std::vector<std::uint32_t> p(1024 * 1024, 0);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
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

std::vector<SpritePos> spritePositions()
{
    std::vector<SpritePos> s(kSprites);
    std::uint32_t seed = 7;
    for (auto& p : s) {
        p.x = static_cast<int>(nextRandom(seed) % (kWidth - 32));
        p.y = static_cast<int>(nextRandom(seed) % (kHeight - 32));
        p.tex = static_cast<int>(nextRandom(seed) % 4);
    }
    return s;
}

const std::uint32_t kTints[4] = {0xFFE04020u, 0xFF20E040u, 0xFF4020E0u, 0xFFE0E0E0u};

// ------------------------------------------------------------ our device

struct Vertex {
    float x, y, z, rhw;
    std::uint32_t colour;
    float u, v;
};
constexpr std::uint32_t kFvf = kSoftFvfXyzRhw | kSoftFvfDiffuse | kSoftFvfTex1;

class SoftScene {
public:
    explicit SoftScene(bool depth)
    {
        softSeams().clear();
        softSeams().presenter = std::make_shared<NullPresenter>();
        system_ = SoftSystem::create();
        SoftPresentParams p;
        p.backBufferWidth = kWidth;
        p.backBufferHeight = kHeight;
        p.backBufferFormat = SoftFormat::X8R8G8B8;
        p.windowed = true;
        // Without depth the device does what SDL's renderer does; with it,
        // what the renderer's 2D state asks for (test and write at one depth).
        p.enableAutoDepthStencil = depth;
        p.autoDepthStencilFormat = depth ? SoftFormat::D24S8 : SoftFormat::Unknown;
        system_->createDevice(0, nullptr, kSoftCreateSoftwareVertexProcessing, p, device_);
        SoftDevice& d = *device_;
        // The renderer's 2D defaults: blending, alpha test at 8, and (when
        // asked) the depth test with writes at one depth.
        d.setRenderState(SoftRenderState::Lighting, 0);
        d.setRenderState(SoftRenderState::CullMode, kSoftCullNone);
        d.setRenderState(SoftRenderState::ZEnable, depth ? 1 : 0);
        d.setRenderState(SoftRenderState::ZFunc, kSoftCmpLessEqual);
        d.setRenderState(SoftRenderState::AlphaBlendEnable, 1);
        d.setRenderState(SoftRenderState::SrcBlend, kSoftBlendSrcAlpha);
        d.setRenderState(SoftRenderState::DestBlend, kSoftBlendInvSrcAlpha);
        d.setRenderState(SoftRenderState::AlphaTestEnable, 1);
        d.setRenderState(SoftRenderState::AlphaRef, 8);
        d.setRenderState(SoftRenderState::AlphaFunc, kSoftCmpGreaterEqual);
        d.setTextureStageState(0, SoftStageState::AlphaOp, kSoftTopModulate);
        d.setTextureStageState(0, SoftStageState::MinFilter, kSoftFilterLinear);
        d.setTextureStageState(0, SoftStageState::MagFilter, kSoftFilterLinear);
        for (int i = 0; i < 4; ++i)
            sprites_[i] = texture(32, 32, spritePixels(kTints[i]));
        for (int i = 0; i < kLayers; ++i)
            layers_[i] = texture(1024, 1024, layerPixels(i));
        d.createVertexBuffer(65536 * sizeof(Vertex), kSoftUsageWriteOnly | kSoftUsageDynamic, kFvf,
                             SoftPool::Default, vb_);
        d.setStreamSource(0, vb_, sizeof(Vertex));
        d.setVertexFormat(kFvf);
        positions_ = spritePositions();
        z_ = depth ? 1.0f - 1.0f / 101.0f : 0.0f;
        depth_ = depth;
    }
    ~SoftScene() { softSeams().clear(); }

    void frame()
    {
        SoftDevice& d = *device_;
        d.beginScene();
        d.clear(kSoftClearTarget | (depth_ ? kSoftClearZBuffer : 0u), 0xFF204060u, 1.0f, 0);
        for (int i = 0; i < kLayers; ++i) {
            d.setTexture(0, layers_[i]);
            quad(0, 0, kWidth, kHeight, kWidth / 1024.0f, kHeight / 1024.0f, 0xFFFFFFFFu);
        }
        for (const SpritePos& s : positions_) {
            d.setTexture(0, sprites_[s.tex]);
            quad(static_cast<float>(s.x), static_cast<float>(s.y), 32, 32, 1, 1, 0xFFFFFFFFu);
        }
        d.setTexture(0, nullptr);
        quad(0, 0, kWidth, kHeight, 0, 0, 0x80000000u);
        d.endScene();
        d.present();
    }

private:
    struct NullPresenter : SoftPresenter {
        bool present(const SoftFrame&, SoftWindowHandle) override { return true; }
    };

    std::shared_ptr<SoftTexture> texture(int w, int h, const std::vector<std::uint32_t>& px)
    {
        std::shared_ptr<SoftTexture> t;
        device_->createTexture(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), 1, 0,
                               SoftFormat::A8R8G8B8, SoftPool::Managed, t);
        SoftLockedRect lr;
        t->lockRect(0, lr, nullptr, 0);
        for (int y = 0; y < h; ++y)
            std::memcpy(static_cast<std::uint8_t*>(lr.bits) + static_cast<std::size_t>(y) * lr.pitch,
                        px.data() + static_cast<std::size_t>(y) * w, static_cast<std::size_t>(w) * 4);
        t->unlockRect(0);
        return t;
    }

    // One quad with the sprite half-pixel shift, through the dynamic buffer.
    void quad(float x, float y, float w, float h, float u1, float v1, std::uint32_t colour)
    {
        std::uint32_t flags = kSoftLockNoOverwrite;
        if (writeIndex_ + 4 > 65536) {
            writeIndex_ = 0;
            flags = kSoftLockDiscard;
        }
        void* p = nullptr;
        vb_->lock(writeIndex_ * sizeof(Vertex), 4 * sizeof(Vertex), &p, flags);
        const float x0 = x - 0.5f, y0 = y - 0.5f, x1 = x0 + w, y1 = y0 + h;
        Vertex* v = static_cast<Vertex*>(p);
        v[0] = {x0, y0, z_, 1, colour, 0, 0};
        v[1] = {x1, y0, z_, 1, colour, u1, 0};
        v[2] = {x0, y1, z_, 1, colour, 0, v1};
        v[3] = {x1, y1, z_, 1, colour, u1, v1};
        vb_->unlock();
        device_->drawPrimitive(SoftPrimitive::TriangleStrip, writeIndex_, 2);
        writeIndex_ += 4;
    }

    std::unique_ptr<SoftSystem> system_;
    std::unique_ptr<SoftDevice> device_;
    std::shared_ptr<SoftTexture> sprites_[4];
    std::shared_ptr<SoftTexture> layers_[kLayers];
    std::shared_ptr<SoftVertexBuffer> vb_;
    std::vector<SpritePos> positions_;
    std::uint32_t writeIndex_ = 0;
    float z_ = 0;
    bool depth_ = false;
};

// ------------------------------------------------- SDL's software renderer

class SdlScene {
public:
    SdlScene()
    {
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
        renderer_ = surface_ ? SDL_CreateSoftwareRenderer(surface_) : nullptr;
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

    void frame()
    {
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer_, 0x20, 0x40, 0x60, 0xFF);
        SDL_RenderClear(renderer_);
        const SDL_Rect screen{0, 0, kWidth, kHeight};
        for (SDL_Texture* t : layers_)
            SDL_RenderCopy(renderer_, t, &screen, &screen);
        for (const SpritePos& s : positions_) {
            const SDL_Rect dst{s.x, s.y, 32, 32};
            SDL_RenderCopy(renderer_, sprites_[s.tex], nullptr, &dst);
        }
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0x80);
        SDL_RenderFillRect(renderer_, &screen);
        SDL_RenderFlush(renderer_);
    }

private:
    SDL_Texture* texture(int w, int h, const std::vector<std::uint32_t>& px)
    {
        SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
        if (!t)
            return nullptr;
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

void BM_SoftDeviceFrame(benchmark::State& state)
{
    SoftScene scene(state.range(0) != 0);
    for (auto _ : state)
        scene.frame();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SoftDeviceFrame)->ArgName("depth")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SdlSoftwareFrame(benchmark::State& state)
{
    SdlScene scene;
    if (!scene.ok()) {
        state.SkipWithError("SDL's software renderer is not available");
        return;
    }
    for (auto _ : state)
        scene.frame();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SdlSoftwareFrame)->Unit(benchmark::kMillisecond);

// Both renderers frame for frame in one loop, so machine load affects both.
void BM_SpriteWorkloadRatio(benchmark::State& state)
{
    SoftScene soft(false);
    SdlScene sdl;
    if (!sdl.ok()) {
        state.SkipWithError("SDL's software renderer is not available");
        return;
    }
    using Clock = std::chrono::steady_clock;
    double softSeconds = 0, sdlSeconds = 0;
    double softBest = 1e9, sdlBest = 1e9;
    std::int64_t frames = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        soft.frame();
        const auto t1 = Clock::now();
        sdl.frame();
        const auto t2 = Clock::now();
        const double a = std::chrono::duration<double>(t1 - t0).count();
        const double b = std::chrono::duration<double>(t2 - t1).count();
        softSeconds += a;
        sdlSeconds += b;
        softBest = std::min(softBest, a);
        sdlBest = std::min(sdlBest, b);
        ++frames;
    }
    if (frames > 0 && softSeconds > 0 && sdlSeconds > 0) {
        state.counters["fps_soft"] = static_cast<double>(frames) / softSeconds;
        state.counters["fps_sdl"] = static_cast<double>(frames) / sdlSeconds;
        state.counters["ratio"] = sdlSeconds / softSeconds;
        // On a shared machine the fastest frame of each is the least disturbed.
        state.counters["ratio_best"] = sdlBest / softBest;
    }
}
BENCHMARK(BM_SpriteWorkloadRatio)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
