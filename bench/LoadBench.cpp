// The start-up load of the full sample pack, split into its phases, on the
// software renderer and on GL (Mesa's llvmpipe headless), beside the same
// pack read the way `qmpack verify` reads it (open, inflate, and every file
// served once), in the same run. The goal is the whole load in under a
// second of CPU on either renderer; the counters say where the time goes,
// and png_ms / png_share give what decoding the pack's PNG pictures alone
// costs against the whole load. The bench runs the loader on its main
// thread, where the game runs it on a thread of its own.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchDevice.h"
#include "BenchReport.h"
#include "engine/QMPack.h"
#include "engine/WinShell.h"
#include "puzzle/TilePicture.h"
#include "render/ImageDecode.h"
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

constexpr double kLoadBudgetMs = 1000.0;

// Every PNG picture in the pack decoded once, wherever it lies: a file of
// its own or embedded in another (the UI file's pictures). Answers the
// milliseconds of CPU the decoding took and counts the pictures.
void decodePngsIn(QMPack& pack, QMFILE* dir, double& ms, int& pictures)
{
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (QMFILE* f = dir->firstChild; f; f = f->nextSibling) {
        if (f->isDirectory()) {
            decodePngsIn(pack, f, ms, pictures);
            continue;
        }
        std::unique_ptr<QMBuffer> b(pack.openFile(f->name.c_str(), dir));
        if (!b)
            continue;
        const size_t length = static_cast<size_t>(b->end - b->position);
        std::vector<uint8_t> bytes(length);
        if (length == 0 || !b->tryRead(bytes.data(), 1, static_cast<int32_t>(length)))
            continue;
        const uint8_t* data = bytes.data();
        for (size_t at = 0; at + sizeof signature <= length; ++at) {
            if (data[at] != signature[0] || std::memcmp(data + at, signature, sizeof signature) != 0)
                continue;
            const size_t left = length - at < kMaxPngLength ? length - at : kMaxPngLength;
            PngImage png;
            const double t0 = processCpuMs();
            const bool decoded = png.decodeMemory(data + at, left);
            ms += processCpuMs() - t0;
            if (decoded)
                ++pictures;
        }
    }
}

// The load run state.iterations() times on the renderer in force, each
// followed by everything it made freed; between loads, afterEach() (GL ends
// its frame there and begins the next). Reports the phases, the CPU time and
// the PNG share under the renderer's name.
template <class AfterEach>
void measureLoad(benchmark::State& state, const char* side, AfterEach afterEach)
{
    loaderPackPath = samplePack();
    LoaderTimings sum;
    double cpuMs = 0;
    for (auto _ : state) {
        const double c0 = processCpuMs();
        runLoader();
        cpuMs += processCpuMs() - c0;
        if (!loaderFinished.load()) {
            state.SkipWithError(loaderError().c_str());
            return;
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
        afterEach();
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
    const double cpu = cpuMs / n;
    state.counters["cpu_ms"] = cpu;

    double pngMs = 0;
    int pictures = 0;
    QMPack pack;
    if (pack.open(samplePack().c_str()))
        decodePngsIn(pack, pack.root(), pngMs, pictures);
    state.counters["png_ms"] = pngMs;
    state.counters["png_pictures"] = pictures;
    state.counters["png_share"] = cpu > 0 ? pngMs / cpu : 0;

    const std::string name = std::string("start-up load, ") + side + " (CPU ms)";
    reportRatio(name.c_str(), cpu, "budget", kLoadBudgetMs, "ms", cpu > 0 ? kLoadBudgetMs / cpu : 0, 1.0);
    std::printf("start-up load, %s: %.1f ms of CPU, %.1f ms of it (%.0f%%) decoding %d PNG pictures\n", side, cpu,
                pngMs, cpu > 0 ? 100 * pngMs / cpu : 0.0, pictures);
}

void BM_StartUpLoad(benchmark::State& state)
{
    if (!std::filesystem::exists(samplePack())) {
        state.SkipWithError("the sample pack is not built");
        return;
    }
    renderer();
    measureLoad(state, "soft", [] {});
}
BENCHMARK(BM_StartUpLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StartUpLoadGL(benchmark::State& state)
{
    if (!std::filesystem::exists(samplePack())) {
        state.SkipWithError("the sample pack is not built");
        return;
    }
    const bool ran = benchdev::onGLDevice([&](QMGraphicsGL& g, Window* w) {
        g.setCurrent();
        measureLoad(state, "gl", [&] { benchdev::nextGLFrame(g, w); });
        return true;
    });
    if (!ran)
        state.SkipWithError("no OpenGL context");
}
BENCHMARK(BM_StartUpLoadGL)->Unit(benchmark::kMillisecond)->Iterations(5);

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
