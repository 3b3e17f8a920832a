// One board step and one frame of drawing of a full board on the software
// device: every column at its maximum height, a carried hand and pops in
// flight. The peer is an empty frame on the same device (clear and present),
// so the board's own cost is the difference. Each benchmark reports its time
// as a share of the 16 ms step ("share16ms").
#include <benchmark/benchmark.h>

#include <memory>

#include "BenchDevice.h"
#include "BenchReport.h"
#include "support/board/BoardHarness.h"
#include "puzzle/Pop.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Stack.h"
#include "puzzle/StackFrame.h"
#include "puzzle/StackHand.h"
#include "puzzle/TilePicture.h"
#include "render/ImageDecode.h"
#include "render/QMGraphicsDX.h"
#include "render/QMSprite.h"

namespace {

class Device {
public:
    Device()
    {
        benchdev::headlessSoftSeams();
        QMGraphicsDX::sleepFor = [](int) {};
        g = std::make_unique<QMGraphicsDX>(800, 600);
        ok = g->initApi() && g->createDevice();
    }
    ~Device()
    {
        g.reset();
        softSeams().clear();
    }
    void beginFrame()
    {
        g->endFrame();
        g->beginFrame(nullptr, 0xFF304050u, 3);
        g->clearFrame(nullptr, 0xFF304050u, 3);
        g->resetView();
        g->reset(800, 600);
        g->resetView();
    }
    std::unique_ptr<QMGraphicsDX> g;
    bool ok = false;
};

QMSprite* tileSheet()
{
    PngImage image;
    image.width = 216;
    image.height = 144;
    image.pixels = new uint32_t[216 * 144];
    for (int y = 0; y < 144; ++y)
        for (int x = 0; x < 216; ++x) {
            const bool edge = x % 72 < 3 || y % 36 < 3 || x % 72 >= 69 || y % 36 >= 33;
            image.pixels[y * 216 + x] =
                edge ? 0xFF101010u : (0xFF000000u | static_cast<uint32_t>((x * 7) << 8 | (y * 5)));
        }
    QMSprite* s = newSprite();
    if (s)
        s->adoptPngImage(image);
    return s;
}

// A board whose every column stands at the maximum, with a carried hand and
// a few pops under way.
std::unique_ptr<BoardHarness> fullBoard()
{
    BoardHarness::Options o;
    o.seed = 9;
    o.kinds = 4;
    o.goal = 1000;
    o.timeLimit = 10000;
    o.maxColumnHeight = 12;
    auto h = std::make_unique<BoardHarness>(o);
    h->idle(300);
    LevelState::feedEnabled = 0;
    LevelState::maxColumnHeight = 13; // full, but short of the overflow timer
    StackFrame* board = h->game().board;
    for (Stack* c = board->firstColumn; c; c = c->rightColumn)
        while (c->count < 12)
            if (Tile* t = makeRandomTile())
                c->insertTiles(t, c->top ? c->top->row + 1 : 0, 0, false);
    h->idle(60);
    Stack* col = board->column(3);
    const int x = static_cast<int>(col->top->x), y = static_cast<int>(col->top->y - 10);
    h->step(HarnessInput{x, y, true, false});
    h->step(HarnessInput{x - 40, y - 60, false, false});
    return h;
}

// Elapsed time over (iterations x 16 ms), shown in the time column's units
// as a fraction of the step: 0.05 reads "50m" (5 %).
void share(benchmark::State& state)
{
    state.counters["share16ms"] = benchmark::Counter(static_cast<double>(state.iterations()) * 0.016,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The harness's pictures registered and a full board made, on the device;
// null, with the benchmark skipped, when the device did not start.
std::unique_ptr<BoardHarness> fullBoardOn(const Device& dev, benchmark::State& state)
{
    if (!dev.ok) {
        state.SkipWithError("no software device");
        return nullptr;
    }
    registerHarnessPictures(tileSheet());
    return fullBoard();
}

void BoardStep(benchmark::State& state)
{
    Device dev;
    auto h = fullBoardOn(dev, state);
    if (!h)
        return;
    int n = 0;
    for (auto _ : state) {
        if (++n % 400 == 0) {
            state.PauseTiming();
            h.reset();
            h = fullBoard();
            state.ResumeTiming();
        }
        h->step(HarnessInput{360, 200, false, false});
    }
    share(state);
    h.reset();
    freeTilePictureRegistry();
}

void BoardFrame(benchmark::State& state)
{
    Device dev;
    auto h = fullBoardOn(dev, state);
    if (!h)
        return;
    for (auto _ : state) {
        dev.beginFrame();
        h->draw(dev.g.get());
        dev.g->endFrame();
    }
    share(state);
    h.reset();
    freeTilePictureRegistry();
}

// The peer: the same frame with nothing drawn.
void EmptyFrame(benchmark::State& state)
{
    Device dev;
    for (auto _ : state) {
        dev.beginFrame();
        dev.g->endFrame();
    }
    share(state);
}

BENCHMARK(BoardStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BoardFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(EmptyFrame)->Unit(benchmark::kMicrosecond);

} // namespace
