// The start-up load of the full sample pack, split into its phases, beside
// the same pack read the way `qmpack verify` reads it (open, inflate, and
// every file served once), in the same run. The goal is the whole load in
// under a second; the counters say where the time goes.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "engine/QMPack.h"
#include "engine/WinShell.h"
#include "puzzle/TilePicture.h"
#include "render/QMGraphicsDX.h"
#include "shell/Loader.h"
#include "shell/ShellGlobals.h"

namespace {

const std::string& samplePack()
{
    static const std::string path = PELNORA_SAMPLE_PACK;
    return path;
}

// The pictures become sprites of the renderer in force; the software
// renderer makes them without a device.
QMGraphicsDX& renderer()
{
    static QMGraphicsDX g(800, 600);
    g.setCurrent();
    return g;
}

void BM_StartUpLoad(benchmark::State& state)
{
    if (!std::filesystem::exists(samplePack())) {
        state.SkipWithError("the sample pack is not built");
        return;
    }
    renderer();
    loaderPackPath = samplePack();
    LoaderTimings sum;
    for (auto _ : state) {
        runLoader();
        if (!loaderFinished.load()) {
            state.SkipWithError(loaderError().c_str());
            break;
        }
        const LoaderTimings& t = lastLoaderTimings();
        sum.pack += t.pack;
        sum.ui += t.ui;
        sum.tiles += t.tiles;
        sum.pictures += t.pictures;
        sum.wav += t.wav;
        sum.ogg += t.ogg;
        sum.music += t.music;
        sum.shapes += t.shapes;
        state.PauseTiming();
        freeTilePictureRegistry();
        releaseLoadedResources();
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["pack_ms"] = sum.pack / n;
    state.counters["ui_and_its_pictures_ms"] = sum.ui / n;
    state.counters["tile_kinds_ms"] = sum.tiles / n;
    state.counters["pictures_ms"] = sum.pictures / n;
    state.counters["wav_ms"] = sum.wav / n;
    state.counters["ogg_ms"] = sum.ogg / n;
    state.counters["music_ms"] = sum.music / n;
    state.counters["shapes_ms"] = sum.shapes / n;
    state.counters["total_ms"] = sum.total() / n;
}
BENCHMARK(BM_StartUpLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

// What `qmpack verify` does with the same file.
void serveAll(QMPack& pack, QMFILE* dir, int64_t& bytes)
{
    for (QMFILE* f = dir->firstChild; f; f = f->nextSibling) {
        if (f->isDirectory()) {
            serveAll(pack, f, bytes);
            continue;
        }
        QMBuffer* b = pack.openFile(f->name.c_str(), dir);
        if (b)
            bytes += b->end - b->origin;
        delete b;
    }
}

void BM_PackReadAsVerify(benchmark::State& state)
{
    if (!std::filesystem::exists(samplePack())) {
        state.SkipWithError("the sample pack is not built");
        return;
    }
    int64_t bytes = 0;
    for (auto _ : state) {
        QMPack pack;
        if (!pack.open(samplePack().c_str())) {
            state.SkipWithError("the sample pack does not open");
            break;
        }
        serveAll(pack, pack.root(), bytes);
    }
    state.counters["bytes_served"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PackReadAsVerify)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
