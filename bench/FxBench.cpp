// A frame of effects with every particle manager full (about 3,100
// particles, mostly large additive textured quads) and all layers busy:
// coins, debris, firework fragments and their reflection, a wipe over the
// snapshot, the sky and its critters. The update and the draw are timed
// apart, on the software device and on GL (Mesa's llvmpipe headless), in the
// same run, and set against the 16 ms step.
//
// BM_FxFrameShares reports, per renderer, update_ms, draw_ms and the share of
// the 16 ms step that the whole effects frame takes (share_soft, share_gl),
// with the frame's particle quad area in megapixels (quad_mpx): the software
// device's cost is its fill of that area, blended and textured.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "engine/WinShell.h"
#include "fx/BusyScene.h"
#include "platform/Window.h"
#include "platform/d3d/SoftDevice.h"
#include "render/QMGraphicsDX.h"
#include "render/QMGraphicsGL.h"

namespace {

constexpr int kW = 800, kH = 600;
constexpr double kStepMs = 16.0;

struct NullPresenter : SoftPresenter {
    bool present(const SoftFrame&, SoftWindowHandle) override { return true; }
};

void frameStart(QMGraphics& g)
{
    g.reset(kW, kH);
    g.resetView();
    g.clear(0xFF000000u, 3);
    g.setDepth(100);
    g.resetState(0, 0);
}

// The scene topped up after each step so every manager stays full.
struct Scene {
    busy::Kit kit;
    void start(QMGraphics& g)
    {
        QMGraphics::rememberedBlendMode = 0;
        resetFxHooks();
        busy::makeKit(kit);
        frameStart(g);
        busy::startScene(g, kit, true);
    }
};

struct Timing {
    double updateMs = 0, drawMs = 0;
    int particles = 0;
    double megapixels = 0; // area of the particle quads of one frame
};

double quadMegapixels()
{
    double area = 0;
    for (ParticleMgr* m : std::initializer_list<ParticleMgr*>{puffParticles, lavaParticles, gameParticles, mapParticles,
                                                              sparkleParticles, ringParticles, wipeParticles})
        for (uint32_t i = 0; i < m->count; ++i) {
            const PARTICLE* p = m->particles[i];
            double s = p->deathSize - (p->deathSize - p->birthSize) * p->life;
            area += 4 * s * s;
        }
    return area / 1e6;
}

int liveParticles()
{
    int n = 0;
    for (ParticleMgr* m : std::initializer_list<ParticleMgr*>{puffParticles, lavaParticles, gameParticles, mapParticles,
                                                              sparkleParticles, ringParticles, textParticles,
                                                              screenShards, imageShards, wipeParticles})
        n += static_cast<int>(m->count);
    return n;
}

// endFrame/beginFrame bracket each drawn frame; finish waits for the picture.
template <class Begin, class Finish>
Timing run(QMGraphics& g, Begin begin, Finish finish, int frames)
{
    using Clock = std::chrono::steady_clock;
    Scene scene;
    begin();
    scene.start(g);
    finish();
    Timing t;
    for (int i = 0; i < frames + 2; ++i) {
        auto t0 = Clock::now();
        busy::stepScene();
        auto t1 = Clock::now();
        begin();
        frameStart(g);
        busy::drawScene(g);
        finish();
        auto t2 = Clock::now();
        if (i < 2)
            continue; // textures made, caches warm
        t.updateMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
        t.drawMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    t.updateMs /= frames;
    t.drawMs /= frames;
    t.particles = liveParticles();
    t.megapixels = quadMegapixels();
    return t;
}

Window* glWindow()
{
    static std::unique_ptr<Window>* keep = nullptr;
    if (!keep) {
        WindowDesc d;
        d.title = "fx bench";
        d.width = kW;
        d.height = kH;
        d.openGL = true;
        keep = new std::unique_ptr<Window>(createWindow(d));
    }
    return keep->get();
}

bool softTiming(Timing& out, int frames)
{
    softSeams().clear();
    WinShell::resetState();
    WinShell::state().fullScreen = false;
    WinShell::state().colourDepth = 32;
    softSeams().overrideModes = true;
    softSeams().desktopMode = SoftDisplayMode{1024, 768, 60, SoftFormat::X8R8G8B8};
    softSeams().modes = {SoftDisplayMode{800, 600, 60, SoftFormat::X8R8G8B8}};
    softSeams().presenter = std::make_shared<NullPresenter>();
    bool ok = false;
    {
        auto g = std::make_unique<QMGraphicsDX>(kW, kH);
        if (g->initApi() && g->createDevice()) {
            g->beginFrame(nullptr, 0, 0);
            QMGraphicsDX* p = g.get();
            out = run(
                *g,
                [p] {
                    p->endFrame();
                    p->beginFrame(nullptr, 0, 0);
                },
                [p] { p->endPass(); }, frames);
            ok = true;
        }
    }
    softSeams().clear();
    return ok;
}

bool glTiming(Timing& out, int frames)
{
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
    Window* w = glWindow();
    if (!w)
        return false;
    WinShell::state().mainWindow = w;
    bool ok = false;
    {
        auto g = std::make_unique<QMGraphicsGL>(kW, kH);
        if (g->createDevice() && g->beginFrame(w, 0, 0)) {
            QMGraphicsGL* p = g.get();
            out = run(
                *g,
                [p, w] {
                    p->endFrame();
                    p->beginFrame(w, 0, 0);
                },
                [] { glFinish(); }, frames);
            ok = true;
        }
    }
    WinShell::state().mainWindow = nullptr;
    return ok;
}

void report(benchmark::State& state, const char* tag, const Timing& t)
{
    std::string s(tag);
    state.counters["update_ms"] = t.updateMs;
    state.counters["draw_ms_" + s] = t.drawMs;
    state.counters["share_" + s] = (t.updateMs + t.drawMs) / kStepMs;
    state.counters["particles"] = t.particles;
    state.counters["quad_mpx"] = t.megapixels;
}

void BM_FxFrameShares(benchmark::State& state)
{
    for (auto _ : state) {
        Timing soft, gl;
        if (!softTiming(soft, 20)) {
            state.SkipWithError("the software device did not start");
            return;
        }
        report(state, "soft", soft);
        if (glTiming(gl, 20))
            report(state, "gl", gl);
    }
}
BENCHMARK(BM_FxFrameShares)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
