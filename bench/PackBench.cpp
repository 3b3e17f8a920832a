// Opening the data pack and serving every file, against bare inflate of the
// same gzip file (what `gzip -dc pack > /dev/null` does), in the same run.
// The pack is made here: 240 files over four folders, an image of about
// 38 MB (the exact size is printed first) gzipped to a temporary file.
// The goal is to stay within 1.3x of bare inflate in every round;
// PackVsInflate reports the median and the worst of its nine rounds, by the
// wall clock and by the thread's CPU time. Most of the difference is the
// image's fresh pages (the pack has the kernel give them at once, zeroed):
// bare inflate writes into one small buffer that stays in cache, the pack
// must keep the whole image.
// A round counts only when it did the whole work: the pack opened and
// served every file at its size, and bare inflate gave the image's bytes.
// A pack that was not written (no room in the temporary folder, say) or a
// round that fell short fails the benchmark with a NOT MET line, never a
// fast success.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/QMPack.h"
#include "engine/QMPackWriter.h"
#include "BenchReport.h"

namespace {

struct BenchPack {
    std::string path;
    std::vector<std::string> files;
    std::vector<size_t> sizes; // each file's bytes, as `files`
    size_t imageSize = 0;
    std::string error; // why the pack could not be made; empty when it was

    ~BenchPack()
    {
        std::error_code ec;
        if (!path.empty())
            std::filesystem::remove(path, ec);
    }
};

// 240 files of 20 to 320 KB over four folders, about 38 MB in all:
// text-like, pixel-like and noise-like contents, so inflate works as it
// would on real assets.
const BenchPack& benchPack()
{
    static BenchPack pack = [] {
        BenchPack p;
        uint32_t seed = 12345;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        QMPackNode root = QMPackNode::folder("");
        const char* folders[] = {"images", "sfx", "ogg", "ui"};
        for (const char* f : folders) {
            QMPackNode folder = QMPackNode::folder(f);
            for (int i = 0; i < 60; ++i) {
                std::vector<uint8_t> data(static_cast<size_t>(20000 + next() % 300000));
                int style = i % 3;
                for (size_t k = 0; k < data.size(); ++k) {
                    if (style == 0)
                        data[k] = static_cast<uint8_t>("the quick brown fox jumps over the lazy dog "[(k + i) % 44]);
                    else if (style == 1)
                        data[k] = static_cast<uint8_t>((k / 4) % 251 + (next() & 3));
                    else
                        data[k] = static_cast<uint8_t>(next());
                }
                std::string name = "file" + std::to_string(i) + ".bin";
                p.files.push_back(std::string(f) + "\\" + name);
                p.sizes.push_back(data.size());
                folder.children.push_back(QMPackNode::file(name, std::move(data)));
            }
            root.children.push_back(std::move(folder));
        }
        std::vector<uint8_t> image;
        if (!QMPackWriter::buildImage(root, &image, &p.error))
            return p;
        p.imageSize = image.size();
        std::error_code ec;
        const std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
        if (ec) {
            p.error = "no temporary folder: " + ec.message();
            return p;
        }
        p.path = (dir / ("pelnora-packbench-" + std::to_string(getpid()) + ".qmp")).string();
        if (!QMPackWriter::writeFile(p.path, QMPackWriter::gzip(image), &p.error))
            p.error = "the pack " + p.path + " was not written: " + p.error;
        else
            std::printf("pack bench: %zu files, image %zu bytes, in %s\n", p.files.size(), p.imageSize, p.path.c_str());
        return p;
    }();
    return pack;
}

// Fails the benchmark with a NOT MET line when the pack could not be made.
bool packMade(benchmark::State& state, const BenchPack& p)
{
    if (p.error.empty())
        return true;
    reportRatio("pack reader, pack made", 0, "a pack to read", 1, "", 0.0, 1.0);
    state.SkipWithError(p.error.c_str());
    return false;
}

// Fails the benchmark with a NOT MET line for a round that did less than
// the whole work: `done` of `whole` units.
bool didAll(benchmark::State& state, const char* what, uint64_t done, uint64_t whole)
{
    if (done == whole)
        return true;
    reportRatio(what, static_cast<double>(done), "the whole work", static_cast<double>(whole), "", 0.0, 1.0);
    const std::string why =
        std::string(what) + ": " + std::to_string(done) + " of " + std::to_string(whole) + " done in a round";
    state.SkipWithError(why.c_str());
    return false;
}

// Open the pack and open, touch and delete a stream over every file;
// answers how many files were served whole (a stream of the file's size
// whose first byte reads).
uint64_t openAndServe(const BenchPack& p)
{
    QMPack pack;
    if (!pack.open(p.path.c_str()))
        return 0;
    uint64_t served = 0;
    for (size_t i = 0; i < p.files.size(); ++i) {
        std::unique_ptr<QMBuffer> s(pack.openFile(p.files[i].c_str()));
        uint8_t b = 0;
        if (s && static_cast<size_t>(s->end) == p.sizes[i] && s->tryReadU8(&b))
            ++served;
    }
    return served;
}

// Bare inflate of the same file into a small reused buffer; answers the
// bytes it gave.
uint64_t inflateOnly(const BenchPack& p)
{
    gzFile gz = gzopen(p.path.c_str(), "rb");
    if (!gz)
        return 0;
    gzbuffer(gz, 256u << 10);
    static std::vector<uint8_t> buf(256u << 10);
    uint64_t total = 0;
    int got;
    while ((got = gzread(gz, buf.data(), static_cast<unsigned>(buf.size()))) > 0)
        total += static_cast<uint64_t>(got);
    gzclose(gz);
    return got < 0 ? 0 : total;
}

void BM_PackOpenAndServeAll(benchmark::State& state)
{
    const BenchPack& p = benchPack();
    if (!packMade(state, p))
        return;
    for (auto _ : state)
        if (!didAll(state, "pack reader, files served", openAndServe(p), p.files.size()))
            return;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(p.imageSize));
}
BENCHMARK(BM_PackOpenAndServeAll)->Unit(benchmark::kMillisecond);

void BM_GzipInflateOnly(benchmark::State& state)
{
    const BenchPack& p = benchPack();
    if (!packMade(state, p))
        return;
    for (auto _ : state)
        if (!didAll(state, "bare inflate, image bytes", inflateOnly(p), p.imageSize))
            return;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(p.imageSize));
}
BENCHMARK(BM_GzipInflateOnly)->Unit(benchmark::kMillisecond);

// Both, alternating in each iteration so that they see the same machine
// state; the counters give each time and their ratio. The goal (the pack
// reader at most 1.3x bare inflate) is to hold in every round, so the worst
// round's line is reported beside the median round's.
// The CPU time this thread has used, page faults' kernel time included.
double threadCpuSeconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The rounds every figure of BM_PackVsInflate is taken over: fixed, so that
// "every round" is the same count in every run (the framework would pick
// how many).
constexpr int kRounds = 9;

void BM_PackVsInflate(benchmark::State& state)
{
    const BenchPack& p = benchPack();
    if (!packMade(state, p))
        return;
    using Clock = std::chrono::steady_clock;
    double packSeconds = 0, inflateSeconds = 0;
    std::vector<double> packRounds, inflateRounds, packCpu, inflateCpu;
    for (auto _ : state) {
        const double c0 = threadCpuSeconds();
        auto t0 = Clock::now();
        const uint64_t served = openAndServe(p);
        auto t1 = Clock::now();
        const double c1 = threadCpuSeconds();
        const uint64_t inflated = inflateOnly(p);
        auto t2 = Clock::now();
        const double c2 = threadCpuSeconds();
        if (!didAll(state, "pack reader, files served", served, p.files.size()) ||
            !didAll(state, "bare inflate, image bytes", inflated, p.imageSize))
            return;
        packRounds.push_back(std::chrono::duration<double>(t1 - t0).count());
        inflateRounds.push_back(std::chrono::duration<double>(t2 - t1).count());
        packCpu.push_back(c1 - c0);
        inflateCpu.push_back(c2 - c1);
        packSeconds += packRounds.back();
        inflateSeconds += inflateRounds.back();
    }
    double n = static_cast<double>(state.iterations());
    state.counters["pack_ms"] = packSeconds / n * 1e3;
    state.counters["inflate_ms"] = inflateSeconds / n * 1e3;
    state.counters["ratio"] = inflateSeconds > 0 ? packSeconds / inflateSeconds : 0;
    state.counters["rounds"] = static_cast<double>(packRounds.size());
    if (packRounds.size() != static_cast<size_t>(kRounds)) {
        state.SkipWithError("the pack bench ran another count of rounds than its figures are taken over");
        return;
    }
    if (packRounds.empty())
        return;
    constexpr double kGoal = 1.3;
    // Rounds ordered by how much longer the pack reader took than inflate,
    // by the wall clock and by the thread's CPU time (which a busy machine
    // does not stretch).
    auto report = [&](const std::vector<double>& pack, const std::vector<double>& inflate, const char* median,
                      const char* worst, const char* counter) {
        std::vector<size_t> order(pack.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(),
                  [&](size_t a, size_t b) { return pack[a] * inflate[b] < pack[b] * inflate[a]; });
        auto line = [&](const char* name, size_t round) {
            const double packMs = pack[round] * 1e3, inflateMs = inflate[round] * 1e3;
            // Above 1.0 when the pack reader is within the goal's share of inflate.
            reportRatio(name, packMs, "bare inflate x 1.3", inflateMs * kGoal, "ms",
                        packMs > 0 ? inflateMs * kGoal / packMs : 0, 1.0);
        };
        line(median, order[order.size() / 2]);
        line(worst, order.back());
        state.counters[counter] = pack[order.back()] / inflate[order.back()];
    };
    report(packRounds, inflateRounds, "pack reader (ms, median of 9)", "pack reader (ms, worst of 9)", "worst_ratio");
    report(packCpu, inflateCpu, "pack reader (CPU ms, median of 9)", "pack reader (CPU ms, worst of 9)",
           "worst_cpu_ratio");
}
static_assert(kRounds == 9, "the lines name the count of rounds");
BENCHMARK(BM_PackVsInflate)->Unit(benchmark::kMillisecond)->Iterations(kRounds);

} // namespace
