// The sprite workload of a busy frame at 800 x 600: three full-screen
// translucent layers, 2,000 alpha-blended 32 x 32 sprites and a full-screen
// translucent fill, drawn by our software device (one locked vertex-buffer
// quad per draw, as the Direct3D renderer sends them) and by SDL's own
// software renderer on a surface, in the same run.
//
// BM_SpriteWorkloadRatio reports fps_soft, fps_sdl and ratio (soft / sdl),
// and cpu_ms_soft, cpu_ms_sdl (CPU time a frame): the goal's line is the
// ratio of the CPU times, the software device on one thread, every tile
// drawn as SDL draws it.
//
// BM_TileKeysCost draws the workload with every sprite moving each frame,
// so that no tile is kept, once keying its tiles and once drawing every
// tile without keys, frame for frame: what keying costs where it keeps
// nothing.
#include <SDL.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "SdlSpriteScene.h"
#include "platform/d3d/SoftDevice.h"

namespace {

using namespace sdlpeer;

// ------------------------------------------------------------ our device

struct Vertex {
    float x, y, z, rhw;
    std::uint32_t colour;
    float u, v;
};
constexpr std::uint32_t kFvf = kSoftFvfXyzRhw | kSoftFvfDiffuse | kSoftFvfTex1;

class SoftScene {
public:
    // keyed: the tiles are keyed and kept where unchanged, as in the game.
    explicit SoftScene(bool depth, bool keyed = false)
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
        // The same frame again and again: every tile drawn, as SDL draws
        // it, not kept from the frame before.
        keyed_ = keyed;
        softSeams().drawUnchanged = !keyed;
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
        d.createVertexBuffer(65536 * sizeof(Vertex), kSoftUsageWriteOnly | kSoftUsageDynamic, kFvf, SoftPool::Default,
                             vb_);
        d.setStreamSource(0, vb_, sizeof(Vertex));
        d.setVertexFormat(kFvf);
        positions_ = spritePositions();
        z_ = depth ? 1.0f - 1.0f / 101.0f : 0.0f;
        depth_ = depth;
    }
    ~SoftScene() { softSeams().clear(); }
    // The draws a frame asks for: the layers, the sprites and the veil.
    std::uint64_t drawsAFrame() const { return kLayers + positions_.size() + 1; }
    std::uint64_t drawCalls() const { return device_->stats().drawCalls; }
    std::uint64_t tilesKept() const { return device_->stats().tilesKept; }
    std::uint64_t tilesDrawn() const { return device_->stats().tilesDrawn; }
    // Every sprite a pixel further each frame, round a few places.
    void moveSprites(bool on) { moving_ = on; }

    void frame()
    {
        SoftDevice& d = *device_;
        softSeams().drawUnchanged = !keyed_;
        const float shift = moving_ ? static_cast<float>(frames_++ % 5) : 0.0f;
        d.beginScene();
        d.clear(kSoftClearTarget | (depth_ ? kSoftClearZBuffer : 0u), 0xFF204060u, 1.0f, 0);
        for (int i = 0; i < kLayers; ++i) {
            d.setTexture(0, layers_[i]);
            quad(0, 0, kWidth, kHeight, kWidth / 1024.0f, kHeight / 1024.0f, 0xFFFFFFFFu);
        }
        for (const SpritePos& s : positions_) {
            d.setTexture(0, sprites_[s.tex]);
            quad(static_cast<float>(s.x) + shift, static_cast<float>(s.y), 32, 32, 1, 1, 0xFFFFFFFFu);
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
        device_->createTexture(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), 1, 0, SoftFormat::A8R8G8B8,
                               SoftPool::Managed, t);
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
    bool keyed_ = false;
    bool moving_ = false;
    std::uint64_t frames_ = 0;
};

void BM_SoftDeviceFrame(benchmark::State& state)
{
    SoftScene scene(state.range(0) != 0);
    const WallRate wall;
    for (auto _ : state)
        scene.frame();
    state.counters["fps"] = wall.perSecond(static_cast<double>(state.iterations()));
}
BENCHMARK(BM_SoftDeviceFrame)->ArgName("depth")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SdlSoftwareFrame(benchmark::State& state)
{
    SdlScene scene;
    if (!scene.ok()) {
        state.SkipWithError("SDL's software renderer is not available");
        return;
    }
    const WallRate wall;
    for (auto _ : state)
        scene.frame();
    state.counters["fps"] = wall.perSecond(static_cast<double>(state.iterations()));
}
BENCHMARK(BM_SdlSoftwareFrame)->Unit(benchmark::kMillisecond);

// Both renderers frame for frame in one loop, so machine load affects both.
// Arg 1 draws in the game's own state, with the depth test on (the goal's
// figure); arg 0 without it.
void BM_SpriteWorkloadRatio(benchmark::State& state)
{
    const bool depth = state.range(0) != 0;
    SoftScene soft(depth);
    // The one-core figure: the device's bands on one thread.
    softSeams().rasterThreads = 1;
    SdlScene sdl;
    if (!sdl.ok()) {
        state.SkipWithError("SDL's software renderer is not available");
        return;
    }
    using Clock = std::chrono::steady_clock;
    double softSeconds = 0, sdlSeconds = 0;
    double softBest = 1e9, sdlBest = 1e9;
    double softCpuMs = 0, sdlCpuMs = 0;
    std::int64_t frames = 0;
    const std::uint64_t drawsBefore = soft.drawCalls();
    const std::uint64_t keptBefore = soft.tilesKept();
    for (auto _ : state) {
        const double c0 = processCpuMs();
        const auto t0 = Clock::now();
        soft.frame();
        const auto t1 = Clock::now();
        const double c1 = processCpuMs();
        sdl.frame();
        const auto t2 = Clock::now();
        softCpuMs += c1 - c0;
        sdlCpuMs += processCpuMs() - c1;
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
        // The goal's figure: CPU time a frame, which the machine's other
        // work cannot stretch as it stretches the wall clock.
        state.counters["cpu_ms_soft"] = softCpuMs / static_cast<double>(frames);
        state.counters["cpu_ms_sdl"] = sdlCpuMs / static_cast<double>(frames);
        // The device drew every draw of every frame it was timed on, and
        // kept no tile from the frame before.
        const std::uint64_t draws = soft.drawCalls() - drawsBefore;
        const std::uint64_t kept = soft.tilesKept() - keptBefore;
        const bool whole = draws == soft.drawsAFrame() * static_cast<std::uint64_t>(frames) && kept == 0;
        char work[200];
        std::snprintf(work, sizeof work, "%s: %llu draws in %lld frames, %llu a frame asked, %llu tiles kept",
                      whole ? "yes" : "NO", static_cast<unsigned long long>(draws), static_cast<long long>(frames),
                      static_cast<unsigned long long>(soft.drawsAFrame()), static_cast<unsigned long long>(kept));
        reportRatio(depth ? "software device, 1 thread, depth" : "software device, 1 thread, no depth",
                    softCpuMs / static_cast<double>(frames), "SDL software renderer",
                    sdlCpuMs / static_cast<double>(frames), "CPU ms", softCpuMs > 0 ? sdlCpuMs / softCpuMs : 0, 4.0,
                    work);
        if (!whole)
            state.SkipWithError("the software device did not draw every draw of its frames, every tile");
    }
}
BENCHMARK(BM_SpriteWorkloadRatio)->ArgName("depth")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The moving workload keyed (as the game draws) and drawn without keys,
// frame for frame on one thread: the goal is keying costing under a
// twentieth of the frame where it keeps nothing.
void BM_TileKeysCost(benchmark::State& state)
{
    SoftScene keyed(true, true), plain(true, false);
    keyed.moveSprites(true);
    plain.moveSprites(true);
    softSeams().rasterThreads = 1;
    std::vector<double> keyedMs, plainMs;
    const std::uint64_t keptBefore = keyed.tilesKept(), drawnBefore = keyed.tilesDrawn();
    for (auto _ : state) {
        const double c0 = processCpuMs();
        keyed.frame();
        const double c1 = processCpuMs();
        plain.frame();
        keyedMs.push_back(c1 - c0);
        plainMs.push_back(processCpuMs() - c1);
    }
    const Spread k = spreadOf(keyedMs), p = spreadOf(plainMs);
    if (!k.known || k.median <= 0)
        return;
    state.counters["cpu_ms_keyed"] = k.median;
    state.counters["cpu_ms_unkeyed"] = p.median;
    // The keyed scene drew its tiles, and kept (almost) none.
    const std::uint64_t kept = keyed.tilesKept() - keptBefore, drawn = keyed.tilesDrawn() - drawnBefore;
    const bool work = drawn > 0 && kept * 20 < drawn;
    char text[160];
    std::snprintf(text, sizeof text, "%s: %llu tiles drawn, %llu kept", work ? "yes" : "NO",
                  static_cast<unsigned long long>(drawn), static_cast<unsigned long long>(kept));
    reportRatio("tile keys where nothing is kept", k.median, "the same frames unkeyed", p.median, "CPU ms",
                p.median / k.median, 0.95, text, k);
    if (!work)
        state.SkipWithError("the moving workload kept its tiles or drew none");
}
BENCHMARK(BM_TileKeysCost)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same frames drawn with 1 to 8 threads in turn, round after round, so
// every count sees the same load; the best frame of each count is kept.
void BM_SoftDeviceThreadScaling(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    constexpr int kMaxThreads = 8;
    double best[kMaxThreads + 1];
    for (auto _ : state) {
        SoftScene scene(true);
        std::fill(std::begin(best), std::end(best), 1e9);
        for (int round = 0; round < 4; ++round)
            for (int n = 1; n <= kMaxThreads; ++n) {
                softSeams().rasterThreads = n;
                scene.frame();
                for (int f = 0; f < 3; ++f) {
                    const auto t0 = Clock::now();
                    scene.frame();
                    best[n] = std::min(best[n], std::chrono::duration<double>(Clock::now() - t0).count());
                }
            }
    }
    for (int n = 1; n <= kMaxThreads; ++n) {
        state.counters["ms_" + std::to_string(n)] = best[n] * 1000.0;
        state.counters["x_" + std::to_string(n)] = best[1] / best[n];
        std::printf("software device, %d thread(s): %6.2f ms a frame, %4.2fx one thread\n", n, best[n] * 1000.0,
                    best[1] / best[n]);
    }
}
BENCHMARK(BM_SoftDeviceThreadScaling)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
