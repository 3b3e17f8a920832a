// The span kernels of the software rasteriser, each instruction set against
// the others in the same run.
//
// BM_EffectsFrameKernels ranks them on the frame's own spans: the effects
// frame of FxBench (every particle manager full) drawn on the software
// device with each kernel set in turn in place of the best one, the same
// frame for all of them in each round (the scene steps between rounds, not
// between sets) and the set that goes first changing from round to round,
// so that they see the same spans and the same machine load. It reports, per
// set, the frame's CPU time (every thread's) at min / median / max over the
// rounds, and which set is the fastest by the median; the device's choice
// (kernels(true)) is held against that.
//
// BM_BilinearSpan and BM_GouraudSpan time synthetic rows (a 64 x 64 texture
// scaled and rotated, from the texels and from the bilinear blocks; gouraud
// colour steps), in megapixels a second: a kernel's own speed, cache-hot, not
// a ranking of the sets in a frame, where the spans are short and the rows
// written around them dominate.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchDevice.h"
#include "BenchReport.h"
#include "fx/BusyScene.h"
#include "platform/d3d/SoftRaster.h"

namespace {

struct SetFigures {
    const char* name;
    const softspan::KernelSet* set;
    std::vector<double> cpuMs;
    double median() const
    {
        std::vector<double> v = cpuMs;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
};

void BM_EffectsFrameKernels(benchmark::State& state)
{
    constexpr int kRounds = 15;
    std::vector<SetFigures> sets;
    for (const softspan::NamedKernels& k : softspan::availableKernels())
        if (std::string(k.name) != "plain")
            sets.push_back({k.name, k.set, {}});
    if (sets.empty()) {
        state.SkipWithError("no SIMD kernel set on this processor");
        return;
    }
    const softspan::KernelSet* chosen = &softspan::kernels(true);
    for (auto _ : state) {
        const bool ok = benchdev::onSoftDevice([&](QMGraphicsDX& g) {
            busy::Kit kit;
            QMGraphics::rememberedBlendMode = 0;
            resetFxHooks();
            busy::makeKit(kit);
            auto frameStart = [&g] {
                benchdev::clearFrame(g);
                g.setDepth(100);
                g.resetState(0, 0);
            };
            benchdev::nextSoftFrame(g);
            frameStart();
            busy::startScene(g, kit, true);
            g.endPass();
            for (int round = -2; round < kRounds; ++round) {
                busy::stepScene();
                for (std::size_t k = 0; k < sets.size(); ++k) {
                    SetFigures& f = sets[(k + static_cast<std::size_t>(round + 2)) % sets.size()];
                    softspan::forceKernels(f.set);
                    const double c0 = processCpuMs();
                    benchdev::nextSoftFrame(g);
                    frameStart();
                    busy::drawScene(g);
                    g.endPass();
                    const double c1 = processCpuMs();
                    if (round >= 0) // the first two: textures made, caches warm
                        f.cpuMs.push_back(c1 - c0);
                }
            }
            softspan::forceKernels(nullptr);
            return true;
        });
        if (!ok) {
            softspan::forceKernels(nullptr);
            state.SkipWithError("the software device did not start");
            return;
        }
    }
    const SetFigures* fastest = &sets.front();
    for (const SetFigures& f : sets) {
        std::vector<double> v = f.cpuMs;
        std::sort(v.begin(), v.end());
        std::printf("effects frame, %-7s kernels       %6.2f / %6.2f / %6.2f ms of CPU (min / median / max of %zu)\n",
                    f.name, v.front(), v[v.size() / 2], v.back(), v.size());
        state.counters[std::string("cpu_ms_") + f.name] = v[v.size() / 2];
        if (f.median() < fastest->median())
            fastest = &f;
    }
    const SetFigures* device = nullptr;
    for (const SetFigures& f : sets)
        if (f.set == chosen)
            device = &f;
    std::printf("effects frame: fastest kernels by the median %s, the device's choice %s\n", fastest->name,
                device ? device->name : "none of these");
    std::fflush(stdout);
    if (device)
        reportRatio((std::string("frame kernels, ") + device->name + " (CPU ms)").c_str(), device->median(),
                    (std::string("fastest, ") + fastest->name).c_str(), fastest->median(), "ms",
                    fastest->median() / device->median(), 0.97);
}
BENCHMARK(BM_EffectsFrameKernels)->Unit(benchmark::kMillisecond)->Iterations(1);

constexpr int kSpan = 256;

const softspan::KernelSet* kernelSet(int index)
{
    static const std::vector<softspan::NamedKernels> sets = softspan::availableKernels();
    return index < static_cast<int>(sets.size()) ? sets[static_cast<std::size_t>(index)].set : nullptr;
}

const char* kernelName(int index)
{
    static const std::vector<softspan::NamedKernels> sets = softspan::availableKernels();
    return index < static_cast<int>(sets.size()) ? sets[static_cast<std::size_t>(index)].name : "none";
}

// arg 0: the kernel set; arg 1: 0 scaled up (a particle), 1 rotated; arg 2:
// 1 with the texture's bilinear blocks.
void BM_BilinearSpan(benchmark::State& state)
{
    const softspan::KernelSet* set = kernelSet(static_cast<int>(state.range(0)));
    if (!set) {
        state.SkipWithError("no such kernel set");
        return;
    }
    state.SetLabel(kernelName(static_cast<int>(state.range(0))));
    std::vector<std::uint32_t> texels(64 * 64);
    std::uint32_t seed = 7;
    for (auto& t : texels) {
        seed = seed * 1103515245u + 12345u;
        t = seed;
    }
    RasterTexture tx;
    tx.texels = texels.data();
    tx.width = tx.height = 64;
    tx.widthMask = tx.heightMask = 63;
    tx.pow2 = true;
    std::vector<std::uint32_t> blocks(texels.size() * 4);
    rasterBilinearBlocks(texels.data(), 64, 64, blocks.data());
    if (state.range(2) != 0)
        tx.blocks = blocks.data();
    const bool rotated = state.range(1) != 0;
    const std::int32_t ds = rotated ? 0x3B20 : 0x4000, dt = rotated ? 0x1880 : 0;
    std::vector<std::uint32_t> out(kSpan);
    std::uint32_t t = 0;
    for (auto _ : state) {
        set->bilinear(tx, 0x12345, t, ds, dt, kSpan, out.data());
        t += 0x4000;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["Mpx/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kSpan / 1e6, benchmark::Counter::kIsRate);
}

void BM_GouraudSpan(benchmark::State& state)
{
    const softspan::KernelSet* set = kernelSet(static_cast<int>(state.range(0)));
    if (!set) {
        state.SkipWithError("no such kernel set");
        return;
    }
    state.SetLabel(kernelName(static_cast<int>(state.range(0))));
    std::vector<std::uint32_t> out(kSpan);
    for (auto _ : state) {
        set->gouraud(out.data(), kSpan, 10 << 16, 200 << 16, 0, 255 << 16, 0x8000, -0x9000, 0x10000, -0x4000);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["Mpx/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kSpan / 1e6, benchmark::Counter::kIsRate);
}
// One run per kernel set this processor has, the plain one first.
const int registered = [] {
    const int sets = static_cast<int>(softspan::availableKernels().size());
    for (int i = 0; i < sets; ++i) {
        benchmark::RegisterBenchmark("BM_BilinearSpan", BM_BilinearSpan)
            ->Args({i, 0, 0})
            ->Args({i, 1, 0})
            ->Args({i, 0, 1})
            ->Args({i, 1, 1});
        benchmark::RegisterBenchmark("BM_GouraudSpan", BM_GouraudSpan)->Arg(i);
    }
    return sets;
}();

} // namespace
