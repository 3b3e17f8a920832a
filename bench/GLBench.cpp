// The sprite workload of a busy frame at 800 x 600 through the renderer
// interface: three full-screen translucent layers, 2,000 alpha-blended
// 32 x 32 sprites and a full-screen translucent fill. Drawn by the GL
// renderer (Mesa's llvmpipe when run headless) and by the Direct3D renderer
// on the software device, in the same run.
//
// SDL's own GL renderer draws the same workload on the same GL as the peer.
//
// BM_GLSpriteWorkloadRatio reports fps_gl, fps_soft, fps_sdl_gl and the
// ratios against the peer. Without a display the offscreen video driver is used.
#include <GL/gl.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "BenchDevice.h"
#include "BenchReport.h"
#include "SdlSpriteScene.h"
#include "engine/WinShell.h"
#include "platform/Window.h"
#include "platform/d3d/SoftDevice.h"
#include "render/ImageDecode.h"
#include "render/QMGraphicsDX.h"
#include "render/QMGraphicsGL.h"
#include "render/QMSprite.h"
#include "render/UIrect.h"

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

QMSprite* picture(int w, int h, const std::vector<std::uint32_t>& rgba)
{
    PngImage image;
    image.width = w;
    image.height = h;
    image.flags = PngImage::kTranslucent;
    image.pixels = new std::uint32_t[rgba.size()];
    std::copy(rgba.begin(), rgba.end(), image.pixels);
    QMSprite* s = newSprite();
    if (s)
        s->adoptPngImage(image);
    return s;
}

// A soft disc: opaque centre, translucent rim, clear corners (bytes R, G, B, A).
std::vector<std::uint32_t> discPixels(std::uint32_t rgb)
{
    std::vector<std::uint32_t> p(32 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            int dx = 2 * x - 31, dy = 2 * y - 31, d2 = dx * dx + dy * dy;
            std::uint32_t a = d2 < 500 ? 255u : (d2 < 1000 ? static_cast<std::uint32_t>(255 - (d2 - 500) / 2) : 0u);
            p[static_cast<std::size_t>(y * 32 + x)] = (a << 24) | rgb;
        }
    return p;
}

std::vector<std::uint32_t> layerPixels(int which)
{
    std::vector<std::uint32_t> p(static_cast<std::size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            int band = ((x + which * 97) / 50 + (y + which * 31) / 40) % 4;
            std::uint32_t a = band == 0 ? 0u : (band == 1 ? 255u : (band == 2 ? 96u : 180u));
            std::uint32_t c = ((x * 3 + which * 60) & 0xFF) | ((y * 2) & 0xFF) << 8 | ((x + y) & 0xFF) << 16;
            p[static_cast<std::size_t>(y) * kWidth + x] = (a << 24) | c;
        }
    return p;
}

struct Workload {
    std::vector<QMSprite*> layers, discs;
    struct Pos {
        float x, y;
        int tex;
    };
    std::vector<Pos> positions;

    Workload()
    {
        for (int i = 0; i < kLayers; ++i)
            layers.push_back(picture(kWidth, kHeight, layerPixels(i)));
        const std::uint32_t tints[4] = {0x2040E0u, 0x40E020u, 0xE02040u, 0xE0E0E0u};
        for (std::uint32_t t : tints)
            discs.push_back(picture(32, 32, discPixels(t)));
        std::uint32_t seed = 7;
        for (int i = 0; i < kSprites; ++i)
            positions.push_back({static_cast<float>(nextRandom(seed) % (kWidth - 32)),
                                 static_cast<float>(nextRandom(seed) % (kHeight - 32)),
                                 static_cast<int>(nextRandom(seed) % 4)});
    }
    ~Workload()
    {
        for (QMSprite* s : layers)
            delete s;
        for (QMSprite* s : discs)
            delete s;
    }

    // What the workload can leave out, to measure what bounds a frame; each
    // changes the picture, and the real workload is Variant::AsIs.
    enum class Variant {
        AsIs,
        OneTexturePerRun, // the sprites sorted by picture: 4 texture changes instead of about 1,500
        NoDepthTest,      // depth test and depth writes off
        NoAlphaTest,      // every texel passes the alpha test
    };

    void draw(QMGraphics& g, Variant variant = Variant::AsIs) const
    {
        g.reset(kWidth, kHeight);
        g.resetView();
        g.clear(0xFF000000u, 3);
        g.setDepth(100);
        g.resetState(0, 0);
        if (variant == Variant::NoDepthTest)
            g.setDepthMode(DepthTestOff | DepthWriteOff);
        if (variant == Variant::NoAlphaTest)
            g.setAlphaTest(0, 0);
        for (QMSprite* l : layers)
            g.drawSpriteRect(l, UIrect{0, 0, kWidth, kHeight});
        for (int tex = 0; tex < 4; ++tex)
            for (const Pos& p : positions)
                if (variant != Variant::OneTexturePerRun ? tex == 0 : p.tex == tex)
                    g.drawSpriteCoords(discs[static_cast<std::size_t>(p.tex)], p.x, p.y, p.x + 32, p.y + 32, 0, 0, 32,
                                       32);
        g.fillRectColour(0x60000000u, 0, 0, kWidth, kHeight);
        g.endPass();
        if (variant == Variant::NoDepthTest)
            g.setDepthMode(DepthLessEqual);
    }
};

// One renderer with its device and the workload's sprites.
struct SoftSide {
    std::unique_ptr<QMGraphicsDX> g;
    std::unique_ptr<Workload> work;

    bool start()
    {
        softSeams().clear();
        softSeams().presenter = std::make_shared<benchdev::NullPresenter>();
        WinShell::state().fullScreen = false;
        g = std::make_unique<QMGraphicsDX>(kWidth, kHeight);
        if (!g->initApi() || !g->createDevice())
            return false;
        work = std::make_unique<Workload>();
        return true;
    }
    void frame()
    {
        g->endFrame();
        g->beginFrame(nullptr, 0, 0);
        work->draw(*g);
    }
    ~SoftSide()
    {
        work.reset();
        g.reset();
        softSeams().clear();
    }
};

struct GLSide {
    std::unique_ptr<QMGraphicsGL> g;
    std::unique_ptr<Workload> work;
    Window* window = nullptr;

    bool start()
    {
        g = std::make_unique<QMGraphicsGL>(kWidth, kHeight);
        window = benchdev::glWindow();
        if (!window)
            return false;
        WinShell::state().mainWindow = window;
        if (!g->createDevice())
            return false;
        if (!g->beginFrame(window, 0, 0))
            return false;
        work = std::make_unique<Workload>();
        return true;
    }
    void frame(Workload::Variant variant = Workload::Variant::AsIs)
    {
        work->draw(*g, variant);
        // The frame counts when it is finished, not when it is queued: its
        // kept calls go to GL here (as a frame unlike the one on screen goes at
        // endFrame) so that it can be finished before it is shown.
        g->sendKeptCalls();
        glFinish();
        g->endFrame();
        g->beginFrame(window, 0, 0);
    }
    ~GLSide()
    {
        work.reset();
        g.reset(); // gives the textures and the context back
        WinShell::state().mainWindow = nullptr;
    }
};

// SDL's GL renderer on a window of its own.
struct SdlGLSide {
    SDL_Window* window = nullptr;
    std::unique_ptr<sdlpeer::SdlScene> scene;

    bool start()
    {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
        // Naming a driver turns SDL's render batching off unless this hint
        // asks for it; the peer is measured as it runs by default, batched.
        SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
        window = SDL_CreateWindow("sdl gl peer", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window)
            return false;
        SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
        if (!r)
            return false;
        SDL_RendererInfo info{};
        if (SDL_GetRendererInfo(r, &info) != 0 || !info.name || std::strcmp(info.name, "opengl") != 0) {
            SDL_DestroyRenderer(r);
            return false;
        }
        scene = std::make_unique<sdlpeer::SdlScene>(r);
        return scene->ok();
    }
    void frame()
    {
        scene->frame();
        glFinish();
        SDL_RenderPresent(scene->renderer());
    }
    ~SdlGLSide()
    {
        scene.reset();
        if (window)
            SDL_DestroyWindow(window);
    }
};

void useOffscreenWithoutDisplay()
{
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
}

void BM_GLSpriteFrame(benchmark::State& state)
{
    useOffscreenWithoutDisplay();
    GLSide gl;
    if (!gl.start()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    const WallRate wall;
    for (auto _ : state)
        gl.frame();
    state.counters["fps"] = wall.perSecond(static_cast<double>(state.iterations()));
    state.counters["textures_bound"] = static_cast<double>(gl.g->texturesBoundLastFrame());
}
BENCHMARK(BM_GLSpriteFrame)->Unit(benchmark::kMillisecond);

void BM_SoftSpriteFrame(benchmark::State& state)
{
    SoftSide soft;
    if (!soft.start()) {
        state.SkipWithError("the software device did not start");
        return;
    }
    const WallRate wall;
    for (auto _ : state)
        soft.frame();
    state.counters["fps"] = wall.perSecond(static_cast<double>(state.iterations()));
}
BENCHMARK(BM_SoftSpriteFrame)->Unit(benchmark::kMillisecond);

// The renderers in turn, round by round (the first to run changes each
// round), so all see the same machine load: each round times 30 frames a
// side, in wall time and in the CPU time of the whole process (every
// thread's, Mesa's rasteriser threads included), which the machine's load
// barely moves. The ratios reported are the median round's, and the worst
// round's is given beside them: the goal is to hold in every round, on both.
void BM_GLSpriteWorkloadRatio(benchmark::State& state)
{
    useOffscreenWithoutDisplay();
    using Clock = std::chrono::steady_clock;
    constexpr int frames = 30;
    struct Timed {
        double seconds = 0, cpuMs = 0;
    };
    std::vector<double> glRatios, softRatios, glFps, softFps, peerFps, glCpuRatios, glCpu, peerCpu;
    auto timeFrames = [](auto& side) {
        side.frame(); // uploads
        const double cpu0 = processCpuMs();
        auto t0 = Clock::now();
        for (int i = 0; i < frames; ++i)
            side.frame();
        Timed t;
        t.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        t.cpuMs = (processCpuMs() - cpu0) / frames;
        return t;
    };
    for (auto _ : state) {
        for (int round = 0; round < 5; ++round) {
            Timed ourTime, softTime, peerTime;
            auto ours = [&] {
                GLSide gl;
                if (!gl.start())
                    return false;
                ourTime = timeFrames(gl);
                return true;
            };
            auto peer = [&] {
                SdlGLSide p;
                if (!p.start())
                    return false;
                peerTime = timeFrames(p);
                return true;
            };
            const bool oursFirst = round % 2 == 0;
            if (!(oursFirst ? ours() : peer()) || !(oursFirst ? peer() : ours())) {
                state.SkipWithError("no OpenGL context, or SDL's GL renderer is not available");
                return;
            }
            {
                SoftSide soft;
                if (!soft.start()) {
                    state.SkipWithError("the software device did not start");
                    return;
                }
                softTime = timeFrames(soft);
            }
            glRatios.push_back(peerTime.seconds / ourTime.seconds);
            softRatios.push_back(peerTime.seconds / softTime.seconds);
            glFps.push_back(frames / ourTime.seconds);
            softFps.push_back(frames / softTime.seconds);
            peerFps.push_back(frames / peerTime.seconds);
            glCpu.push_back(ourTime.cpuMs);
            peerCpu.push_back(peerTime.cpuMs);
            glCpuRatios.push_back(peerTime.cpuMs / ourTime.cpuMs);
        }
    }
    // The median round by its ratio, and the worst: each line gives that
    // round's own figures, not medians taken over the rounds one by one, so
    // its figures and its ratio agree.
    auto medianOf = [](const std::vector<double>& ratios) {
        std::vector<std::size_t> order(ratios.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return ratios[a] < ratios[b]; });
        return order[order.size() / 2];
    };
    auto worstOf = [](const std::vector<double>& ratios) {
        return static_cast<std::size_t>(std::min_element(ratios.begin(), ratios.end()) - ratios.begin());
    };
    const std::size_t medianAt = medianOf(glRatios), medianCpuAt = medianOf(glCpuRatios);
    const std::size_t medianSoftAt = medianOf(softRatios);
    const std::size_t worstAt = worstOf(glRatios), worstCpuAt = worstOf(glCpuRatios);
    state.counters["gl_vs_sdl_gl"] = glRatios[medianAt];
    state.counters["gl_vs_sdl_gl_worst"] = glRatios[worstAt];
    state.counters["gl_vs_sdl_gl_cpu"] = glCpuRatios[medianCpuAt];
    state.counters["gl_vs_sdl_gl_cpu_worst"] = glCpuRatios[worstCpuAt];
    state.counters["soft_vs_sdl_gl"] = softRatios[medianSoftAt];
    state.counters["rounds"] = static_cast<double>(glRatios.size());
    reportRatio("GL renderer (fps, median round)", glFps[medianAt], "SDL GL renderer", peerFps[medianAt], "fps",
                glRatios[medianAt], 1.2);
    reportRatio("GL renderer (fps, worst round)", glFps[worstAt], "SDL GL renderer", peerFps[worstAt], "fps",
                glRatios[worstAt], 1.2);
    // CPU a frame: the peer's over ours, so more is better as with the rates.
    reportRatio("GL renderer (CPU ms, median round)", glCpu[medianCpuAt], "SDL GL renderer", peerCpu[medianCpuAt], "ms",
                glCpuRatios[medianCpuAt], 1.2);
    reportRatio("GL renderer (CPU ms, worst round)", glCpu[worstCpuAt], "SDL GL renderer", peerCpu[worstCpuAt], "ms",
                glCpuRatios[worstCpuAt], 1.2);
    reportRatio("software device, threads (fps)", softFps[medianSoftAt], "SDL GL renderer", peerFps[medianSoftAt],
                "fps", softRatios[medianSoftAt], 1.0);
}
BENCHMARK(BM_GLSpriteWorkloadRatio)->Unit(benchmark::kMillisecond)->Iterations(1);

// What bounds the GL frame: the workload with one cost left out at a time,
// each against SDL's GL renderer in the same round (best of the rounds).
void BM_GLSpriteWorkloadBounds(benchmark::State& state)
{
    useOffscreenWithoutDisplay();
    using Clock = std::chrono::steady_clock;
    using V = Workload::Variant;
    // The last is the workload as it is with its 1:1 sprites filtered, as
    // they were before they sampled nearest: the same picture.
    const V variants[] = {V::AsIs, V::OneTexturePerRun, V::NoDepthTest, V::NoAlphaTest, V::AsIs};
    const char* names[] = {"GL as is (fps)", "GL, one texture per run (fps)", "GL, no depth test (fps)",
                           "GL, no alpha test (fps)", "GL, 1:1 sprites filtered (fps)"};
    constexpr int kVariants = 5;
    double best[kVariants] = {1e9, 1e9, 1e9, 1e9, 1e9}, peerBest = 1e9;
    const int frames = 10;
    for (auto _ : state) {
        for (int v = 0; v < kVariants; ++v) {
            GLSide gl;
            if (!gl.start()) {
                state.SkipWithError("no OpenGL context");
                return;
            }
            gl.g->setNearestWhereExact(v != kVariants - 1);
            gl.frame(variants[v]); // uploads
            auto t0 = Clock::now();
            for (int i = 0; i < frames; ++i)
                gl.frame(variants[v]);
            best[v] = std::min(best[v], std::chrono::duration<double>(Clock::now() - t0).count());
        }
        SdlGLSide peer;
        if (!peer.start()) {
            state.SkipWithError("SDL's GL renderer is not available");
            return;
        }
        peer.frame();
        auto t0 = Clock::now();
        for (int i = 0; i < frames; ++i)
            peer.frame();
        peerBest = std::min(peerBest, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    // Measurements, not goals: printed, left out of the ratio table.
    for (int v = 0; v < kVariants; ++v)
        std::printf("%-34s %8.2f fps  SDL GL renderer %8.2f fps  ratio %6.2f\n", names[v], frames / best[v],
                    frames / peerBest, peerBest / best[v]);
}
BENCHMARK(BM_GLSpriteWorkloadBounds)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
