// A firework level's busiest second: six columns full, a rocket completed
// every half second so that several are always crouching, flying or bursting
// into shapes with their reflections on the water, and the crowd meter
// rising. The controller's step (board, pops, fragments, effects) and the
// frame's drawing are timed apart, on the threaded software device and on GL
// (Mesa's llvmpipe headless) in the same run, and set against the 16 ms step.
// The peer is the same frame with only the sky drawn, so the firework game's
// own cost (the board, its pops and the effects they start) is the difference.
//
// BM_FireworkBusiestSecond reports step_ms, draw_ms_soft, draw_ms_gl and
// share_soft, share_gl (step plus draw over 16 ms), with peer_* beside them,
// and cpu_ms_* (step plus draw, CPU time summed over every thread of the
// process): the goal is under 4 ms of it on the software device.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "BenchDevice.h"
#include "BenchReport.h"
#include "fx/BusyScene.h"
#include "games/firework/RocketFrame.h"
#include "games/firework/RocketGame.h"
#include "puzzle/Pop.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Stack.h"
#include "puzzle/TilePicture.h"
#include "state/LevelDef.h"
#include "state/TileKinds.h"
#include "ui/UIwidget.h"
#include "ui/UIwidgetI.h"

namespace {

using benchdev::kStepMs;
constexpr int kKinds = 6;

// One 72 x 108 rocket per kind, in its own colour, nose, body and fins.
QMSprite* rocketSheet()
{
    const uint32_t hues[kKinds] = {busy::rgba(220, 50, 40, 255),  busy::rgba(40, 90, 220, 255),
                                   busy::rgba(40, 170, 60, 255),  busy::rgba(230, 200, 40, 255),
                                   busy::rgba(150, 60, 190, 255), busy::rgba(170, 170, 180, 255)};
    return busy::picture(
        72 * kKinds, 108,
        [=](int x, int y) {
            const int kind = x / 72, cx = x % 72;
            const bool edge = cx < 3 || cx > 68 || y % 36 < 2 || y % 36 > 33;
            return edge ? busy::rgba(20, 20, 30, 255) : hues[kind];
        },
        1);
}

// The firework pictures as the loader registers them: three cells stacked,
// the middle joining itself so rockets of any length build.
void registerRockets(QMSprite* sheet)
{
    for (int k = 0; k < kKinds; ++k) {
        UIwidget root(UIrect{0, 0, 72, 108});
        auto* column = new UIwidget(UIrect{0, 0, 72, 108});
        root.addChild(column);
        for (int j = 0; j < 3; ++j) {
            auto* box = new UIwidget(UIrect{0, 0, 72, 36});
            box->addChild(new UIwidgetI(UIrect{0, 0, 72, 36}, sheet,
                                        UIrect{72.0f * static_cast<float>(k), 36.0f * static_cast<float>(j), 72, 36}));
            column->addChild(box);
        }
        TilePicture* p = registerTilePicture(TileKind::kFireworkRed + k, 1, 3, "rocket", sheet, &root, UIrect{});
        if (p && p->cell(1)) {
            p->cell(1)->altPrevRow = p->cell(1);
            p->cell(1)->altNextRow = p->cell(1);
        }
    }
}

// Sets up the level on the game: the six kinds, no clock pressure, full columns.
struct Level {
    std::unique_ptr<LevelDef> def;
    RocketGame game;
    int steps = 0;

    Level()
    {
        def = std::make_unique<LevelDef>(u"bench", GameKind::kRocket, BoardMode::kFirework, 0, 10, 6, 72.0f, 36.0f);
        auto* p = new GameParams;
        p->setKindCount(kKinds);
        for (int k = 0; k < kKinds; ++k)
            p->setKind(k, TileKind::kFireworkRed + k);
        p->initialRows = 4;
        def->setParams(p);
        def->timeLimit = 100000;
        def->speed = 0.5f;
        LevelState::tileWidth = 72;
        LevelState::tileHeight = 36;
        currentGameManager = &game;
        game.setup(def.get());
        game.startClock(def->timeLimit);
        for (int i = 0; i < 400 && (LevelState::countdown > 0 || LevelState::startDelay > 0); ++i)
            step();
        // Every column stands tall, short of the overflow.
        for (Stack* c = game.board->firstColumn; c; c = c->rightColumn)
            while (c->count < 11)
                if (Tile* t = game.makeTile())
                    c->insertTiles(t, c->top ? c->top->row + 1 : 0, 0, false);
    }
    ~Level()
    {
        game.clearLevel();
        clearPops();
        currentGameManager = nullptr;
        LevelState::level = nullptr;
    }
    // A whole rocket dropped on a column every half second keeps launches,
    // flights and bursts going all the time.
    void step()
    {
        if (game.board && ++steps % 30 == 0) {
            Stack* c = game.board->column((steps / 30) % 6);
            TilePicture* p = findTilePicture(TileKind::kFireworkRed + (steps / 30) % kKinds);
            if (c && p && c->count < 11) {
                float row = c->top ? c->top->row + 1 : 0;
                for (int cell : {2, 1, 1, 0})
                    c->insertTiles(new Tile(p->cell(cell), false), row++, 0, false);
            }
        }
        game.update(0.016f);
        game.tickClock(0.016f);
        RocketGame::tickChainBurst();
        updatePops(0.016f);
        busy::stepScene();
    }
    void draw(QMGraphics& g, bool board)
    {
        if (!board) {
            // The peer: the level's sky alone, as the backdrop under the game.
            g.fillRectColours(&skyColours[0], 0, 0, 800, 200);
            g.fillRectColours(&skyColours[4], 0, 200, 800, 400);
            return;
        }
        busy::drawScene(g);
        drawPopsBehind(&g);
        game.draw(&g);
        drawPopsFront(&g);
        game.drawOverlay(&g);
    }
};

struct Timing {
    double stepMs = 0, drawMs = 0, peerDrawMs = 0;
    double cpuMs = 0; // the step and the frame with the board, every thread
};

template <class Begin, class Finish>
Timing run(QMGraphics& g, Begin begin, Finish finish, int frames)
{
    using Clock = std::chrono::steady_clock;
    busy::Kit kit;
    QMGraphics::rememberedBlendMode = 0;
    resetFxHooks();
    begin();
    busy::makeKit(kit);
    freeTilePictureRegistry();
    registerRockets(rocketSheet());
    createPopMgrs();
    Timing t;
    {
        Level level;
        finish();
        // Into the busy part: rockets in every stage.
        for (int i = 0; i < 240; ++i)
            level.step();
        for (int i = 0; i < frames + 2; ++i) {
            // Interleaved: the frame with the board, then the peer without it.
            const double c0 = processCpuMs();
            auto t0 = Clock::now();
            level.step();
            auto t1 = Clock::now();
            begin();
            benchdev::clearFrame(g);
            level.draw(g, true);
            finish();
            auto t2 = Clock::now();
            const double c1 = processCpuMs();
            begin();
            benchdev::clearFrame(g);
            level.draw(g, false);
            finish();
            auto t3 = Clock::now();
            if (i < 2)
                continue;
            t.cpuMs += c1 - c0;
            t.stepMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
            t.drawMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
            t.peerDrawMs += std::chrono::duration<double, std::milli>(t3 - t2).count();
        }
    }
    t.stepMs /= frames;
    t.drawMs /= frames;
    t.peerDrawMs /= frames;
    t.cpuMs /= frames;
    destroyPopMgrs();
    freeTilePictureRegistry();
    return t;
}

bool softTiming(Timing& out, int frames)
{
    return benchdev::onSoftDevice([&](QMGraphicsDX& g) {
        // The device draws its queue when the frame ends: each timed frame
        // is ended (and so drawn) inside its own timing.
        out = run(
            g, [] {}, [&g] { benchdev::nextSoftFrame(g); }, frames);
        return true;
    });
}

bool glTiming(Timing& out, int frames)
{
    return benchdev::onGLDevice([&](QMGraphicsGL& g, Window* w) {
        out = run(
            g, [] {},
            [&g, w] {
                benchdev::nextGLFrame(g, w);
                glFinish();
            },
            frames);
        return true;
    });
}

void report(benchmark::State& state, const char* tag, const Timing& t)
{
    const std::string s(tag);
    state.counters["step_ms"] = t.stepMs;
    state.counters["draw_ms_" + s] = t.drawMs;
    state.counters["peer_draw_ms_" + s] = t.peerDrawMs;
    state.counters["share_" + s] = (t.stepMs + t.drawMs) / kStepMs;
    state.counters["board_share_" + s] = (t.stepMs + t.drawMs - t.peerDrawMs) / kStepMs;
    state.counters["cpu_ms_" + s] = t.cpuMs;
    reportRatio(("firework level, " + s + " (CPU ms)").c_str(), t.cpuMs, "quarter of the step", kStepMs / 4, "ms",
                t.cpuMs > 0 ? kStepMs / 4 / t.cpuMs : 0, 1.0);
}

void BM_FireworkBusiestSecond(benchmark::State& state)
{
    for (auto _ : state) {
        Timing soft, gl;
        if (!softTiming(soft, 60)) {
            state.SkipWithError("the software device did not start");
            return;
        }
        report(state, "soft", soft);
        if (glTiming(gl, 60))
            report(state, "gl", gl);
    }
}
BENCHMARK(BM_FireworkBusiestSecond)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
