// The span kernels of the software rasteriser, each instruction set against
// the plain one in the same run: bilinear samples of a scaled and a rotated
// sprite's rows, from the texels and from the bilinear blocks, and gouraud
// colour steps. Reports megapixels a second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/d3d/SoftRaster.h"

namespace {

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
