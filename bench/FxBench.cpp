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
// device's cost is its fill of that area, blended and textured. cpu_ms_* is
// the frame's CPU time summed over every thread of the process (the raster
// threads and Mesa's included), the goal's figure: under 16 ms on the
// software device, and the frame's wall time under a quarter of the step.
#include <benchmark/benchmark.h>

#include <chrono>

#include "BenchDevice.h"
#include "BenchReport.h"
#include "fx/BusyScene.h"

namespace {

using benchdev::kStepMs;

void frameStart(QMGraphics& g)
{
    benchdev::clearFrame(g);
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
    double cpuMs = 0; // update and draw, every thread
    int particles = 0;
    double megapixels = 0;        // area of the particle quads of one frame
    Spread cpuSpread, wallSpread; // the same over the frames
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
    std::vector<double> cpu, wall;
    for (int i = 0; i < frames + 2; ++i) {
        const double c0 = processCpuMs();
        auto t0 = Clock::now();
        busy::stepScene();
        auto t1 = Clock::now();
        begin();
        frameStart(g);
        busy::drawScene(g);
        finish();
        auto t2 = Clock::now();
        const double c1 = processCpuMs();
        if (i < 2)
            continue; // textures made, caches warm
        t.cpuMs += c1 - c0;
        t.updateMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
        t.drawMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
        cpu.push_back(c1 - c0);
        wall.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
    }
    t.cpuSpread = spreadOf(cpu);
    t.wallSpread = spreadOf(wall);
    t.updateMs /= frames;
    t.drawMs /= frames;
    t.cpuMs /= frames;
    t.particles = liveParticles();
    t.megapixels = quadMegapixels();
    return t;
}

bool softTiming(Timing& out, int frames)
{
    return benchdev::onSoftDevice([&](QMGraphicsDX& g) {
        out = run(
            g, [&g] { benchdev::nextSoftFrame(g); }, [&g] { g.endPass(); }, frames);
        return true;
    });
}

bool glTiming(Timing& out, int frames)
{
    return benchdev::onGLDevice([&](QMGraphicsGL& g, Window* w) {
        out = run(
            g, [&g, w] { benchdev::nextGLFrame(g, w); }, [] { glFinish(); }, frames);
        return true;
    });
}

void report(benchmark::State& state, const char* tag, const Timing& t)
{
    std::string s(tag);
    state.counters["update_ms"] = t.updateMs;
    state.counters["draw_ms_" + s] = t.drawMs;
    state.counters["share_" + s] = (t.updateMs + t.drawMs) / kStepMs;
    state.counters["cpu_ms_" + s] = t.cpuMs;
    state.counters["particles"] = t.particles;
    state.counters["quad_mpx"] = t.megapixels;
}

// Whether the frame was the busy one it is meant to be: particles alive and
// their quads covering the screen several times over.
std::string work(const Timing& t)
{
    char text[128];
    std::snprintf(text, sizeof text, "%s: %d particles, %.1f MPx of quads",
                  t.particles > 0 && t.megapixels > 0 ? "yes" : "NO", t.particles, t.megapixels);
    return text;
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
        reportRatio("effects frame, soft (CPU ms)", soft.cpuMs, "budget", kStepMs, "ms", kStepMs / soft.cpuMs, 1.0,
                    work(soft), soft.cpuSpread);
        const double wall = soft.updateMs + soft.drawMs;
        reportRatio("effects frame, soft (wall ms)", wall, "quarter of the step", kStepMs / 4, "ms", kStepMs / 4 / wall,
                    1.0, work(soft), soft.wallSpread);
        if (glTiming(gl, 20)) {
            report(state, "gl", gl);
            reportRatio("effects frame, gl (CPU ms)", gl.cpuMs, "budget", kStepMs, "ms", kStepMs / gl.cpuMs, 1.0,
                        work(gl), gl.cpuSpread);
        }
        if (soft.particles <= 0 || soft.megapixels <= 0)
            state.SkipWithError("the effects frame drew no particles");
    }
}
BENCHMARK(BM_FxFrameShares)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
