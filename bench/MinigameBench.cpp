// The minigames at their busiest, on the sample pack's own art and layout:
//  - popping stacks: both rows of six columns in play, every wave rising,
//    bouncing and sinking, coin boxes, coins flying to the counter, targets
//    shattering and now and then a missed column blowing up;
//  - memory pairs: a full board of cards turning, pairs bursting and new
//    cards dropping in, played by the memory player without pause.
// Each runs as the level screen runs it (the controller's step with its pops
// and effects, then its drawing with the pops and effect layers), timed apart,
// on the threaded software device and on GL (Mesa's llvmpipe headless) in the
// same run, against the 16 ms step. The figure of each second is kept and the
// busiest one reported: the goal is the step and the frame together in under
// a quarter of the step on the software device.
//
// BM_PoppingStacksBusiestSecond and BM_MemoryPairsTurningCards report, for
// soft and gl, step_ms_*, draw_ms_* and share_* (step plus draw over 16 ms,
// in the busiest second) with the mean of the run beside them, and moving_*
// (columns in motion or cards turning and falling, per step) and
// scored_per_s_* (hits or pairs a second) to show how busy the scene was.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "engine/QMInput.h"
#include "engine/WinShell.h"
#include "fx/Effect.h"
#include "fx/FxHooks.h"
#include "fx/FxHub.h"
#include "games/BashPlayer.h"
#include "games/SnapPlayer.h"
#include "games/bash/BashGame.h"
#include "games/snap/SnapGame.h"
#include "platform/CrtRand.h"
#include "platform/Window.h"
#include "platform/d3d/SoftDevice.h"
#include "puzzle/BoardFx.h"
#include "puzzle/Pop.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Stack.h"
#include "puzzle/TilePicture.h"
#include "render/QMGraphicsDX.h"
#include "render/QMGraphicsGL.h"
#include "shell/Loader.h"
#include "state/Campaign.h"
#include "state/GameState.h"
#include "state/LevelDef.h"
#include "state/PelnoraProfile.h"

namespace {

constexpr int kW = 800, kH = 600;
constexpr double kStepMs = 16.0;
constexpr float kDt = 0.016f;
constexpr int kSecond = 62; // steps of 16 ms in a second
constexpr int kWarmUp = 240;
constexpr int kMeasured = 6 * kSecond;

struct NullPresenter : SoftPresenter {
    bool present(const SoftFrame&, SoftWindowHandle) override { return true; }
};

// One level of a minigame, played as the level screen plays it.
class Scene {
public:
    virtual ~Scene() = default;
    virtual void step() = 0;
    // What is moving this step (columns in motion, cards turning), to show
    // the scene is as busy as it is meant to be.
    virtual int moving() = 0;
    // Hits and pairs so far.
    virtual int scored() const = 0;
    void draw(QMGraphics& g)
    {
        drawPopsBehind(&g);
        game().draw(&g);
        drawPopsFront(&g);
        game().drawOverlay(&g);
        drawEffectLayer(&g, 2);
        game().drawLate(&g);
        drawEffectLayer(&g, 4);
        drawEffectLayer(&g, 6);
        drawEffectLayer(&g, 7);
    }

protected:
    virtual GameManager& game() = 0;
    // The level's own step, its pops and its effects.
    void advance()
    {
        game().update(kDt);
        game().tickClock(kDt);
        game().checkLevelEnd();
        updatePops(kDt);
        updateFx(kDt);
        input.pressed = 0;
    }
    // The campaign's level of the set, with a clock that never runs out.
    LevelDef* campaignLevel(int index)
    {
        buildCampaignSet(set);
        set.current = index;
        currentLevelSet = &set;
        LevelDef* def = set.level(index);
        if (def)
            def->timeLimit = 100000;
        return def;
    }
    void begin(LevelDef* def)
    {
        uiInput = &input;
        currentGameManager = &game();
        game().setup(def);
        game().startClock(def ? def->timeLimit : 100000);
        for (int i = 0; i < 400 && (LevelState::countdown > 0 || LevelState::startDelay > 0); ++i)
            advance();
    }
    void end()
    {
        game().clearLevel();
        clearPops();
        clearFx();
        currentGameManager = nullptr;
        currentLevelSet = nullptr;
        uiInput = nullptr;
        LevelState::level = nullptr;
    }
    void clickAt(int x, int y)
    {
        input.cursorX = x;
        input.cursorY = y;
        input.pressed |= MouseLeft;
    }

    LevelSetProgress set;
    QMInput input;

public:
    explicit Scene(int setKind) : set(setKind) {}
};

// Tiki Jungle's first popping-stacks level with both rows in play from the
// start and every wave rising its whole row together. The player clicks a
// target in sight ten times a second; one click in thirty-one goes to a bare
// totem instead, which blows up.
class PoppingStacks : public Scene {
public:
    PoppingStacks() : Scene(2), player(bash, input)
    {
        BashGame::resetState();
        begin(campaignLevel(3));
        BashGame::progress = 0.5f;
        BashGame::progressRate = 0;
        bash.waves[0].state = bash.waves[1].state = 0;
    }
    ~PoppingStacks() override { end(); }
    void step() override
    {
        ++steps;
        if (steps % 6 == 0) {
            if (steps % 186 == 0)
                missABareTotem();
            else
                player.step();
        }
        advance();
        input.buttons = 0;
        // Every wave rises all six columns of its row at once, so that both
        // rows often stand up together: the twelve columns moving.
        for (int k = 0; k < 2; ++k)
            if (bash.waves[k].lastPattern != lastPattern[k]) {
                lastPattern[k] = bash.waves[k].lastPattern;
                BashGame::applyPattern(bash.waves[k].frame, kAllAtOnce);
            }
    }

    int moving() override
    {
        int n = 0;
        for (BashFrame* f : {bash.front, bash.back})
            for (Stack* c = f ? f->firstColumn : nullptr; c; c = c->rightColumn)
                if (const BashData* d = bashData(c); d && d->active && d->delay <= 0)
                    ++n;
        return n;
    }
    int scored() const override { return BashGame::targetsHit + BashGame::clocksHit + BashGame::misses; }

private:
    GameManager& game() override { return bash; }
    void missABareTotem()
    {
        for (BashFrame* f : {bash.front, bash.back})
            for (Stack* c = f ? f->firstColumn : nullptr; c; c = c->rightColumn)
                if (c->bottom && c->yOffset == 0 && !columnMarked(c)) {
                    clickAt(static_cast<int>(c->bottom->x),
                            static_cast<int>(c->bottom->y - LevelState::tileHeight * c->scale / 2));
                    return;
                }
    }
    static constexpr int kAllAtOnce = 7;
    BashGame bash;
    BashPlayer player;
    int steps = 0;
    int lastPattern[2] = {-1, -1};
};

// Smoothie Beach's first memory-pairs level with pairs enough never to run
// out, played by the memory player at a click every fifth step.
class MemoryPairs : public Scene {
public:
    MemoryPairs() : Scene(1)
    {
        SnapGame::resetState();
        LevelDef* def = campaignLevel(3);
        if (def)
            def->goal = 100000;
        begin(def);
    }
    ~MemoryPairs() override { end(); }
    void step() override
    {
        SnapClick c;
        if (++steps % 5 == 0 && player.next(snap, c))
            clickAt(c.x, c.y);
        advance();
    }

    int moving() override
    {
        int n = 0;
        for (Stack* c = snap.board ? snap.board->firstColumn : nullptr; c; c = c->rightColumn)
            for (Tile* t = c->bottom; t; t = t->up)
                if (auto* card = dynamic_cast<SnapTile*>(t); card && (card->flip > 0 || t->speed != 0))
                    ++n;
        return n;
    }
    int scored() const override { return SnapGame::pairsFound; }

private:
    GameManager& game() override { return snap; }
    SnapGame snap;
    SnapPlayer player;
    int steps = 0;
};

struct Timing {
    double stepMs = 0, drawMs = 0;         // the busiest second's means
    double meanStepMs = 0, meanDrawMs = 0; // the whole run's
    double moving = 0;                     // things in motion per step, in the busiest second
    double scoredPerSecond = 0;
    bool loaded = false;
};

// The pack's pictures are made for the renderer in force: loaded again for
// each device.
bool loadPack()
{
    if (!std::filesystem::exists(PELNORA_SAMPLE_PACK))
        return false;
    loaderPackPath = PELNORA_SAMPLE_PACK;
    runLoader();
    if (!loaderFinished.load())
        return false;
    initFx();
    installLevelFxHooks();
    createPopMgrs();
    return true;
}

void unloadPack()
{
    destroyPopMgrs();
    shutdownFx();
    resetFxHooks();
    freeTilePictureRegistry();
    releaseLoadedResources();
}

template <class SceneT, class Finish>
Timing run(QMGraphics& g, Finish finish)
{
    using Clock = std::chrono::steady_clock;
    Timing t;
    QMGraphics::rememberedBlendMode = 0;
    if (!loadPack()) {
        unloadPack();
        return t;
    }
    t.loaded = true;
    std::vector<double> steps, draws;
    std::vector<int> moving;
    // The same run on each device.
    qmSrand(1);
    {
        SceneT scene;
        finish();
        for (int i = 0; i < kWarmUp; ++i)
            scene.step();
        const int scoredBefore = scene.scored();
        for (int i = 0; i < kMeasured; ++i) {
            auto t0 = Clock::now();
            scene.step();
            auto t1 = Clock::now();
            moving.push_back(scene.moving());
            g.reset(kW, kH);
            g.resetView();
            g.clear(0xFF000000u, 3);
            scene.draw(g);
            finish();
            auto t2 = Clock::now();
            steps.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            draws.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        }
        t.scoredPerSecond = (scene.scored() - scoredBefore) * kSecond / static_cast<double>(kMeasured);
    }
    // The busiest second: the window of a second's steps costing the most.
    double best = -1;
    for (size_t i = 0; i + kSecond <= steps.size(); ++i) {
        double s = 0, d = 0;
        for (size_t j = i; j < i + kSecond; ++j) {
            s += steps[j];
            d += draws[j];
        }
        if (s + d > best) {
            best = s + d;
            t.stepMs = s / kSecond;
            t.drawMs = d / kSecond;
            t.moving = 0;
            for (size_t j = i; j < i + kSecond; ++j)
                t.moving += moving[j] / static_cast<double>(kSecond);
        }
    }
    for (size_t i = 0; i < steps.size(); ++i) {
        t.meanStepMs += steps[i] / static_cast<double>(steps.size());
        t.meanDrawMs += draws[i] / static_cast<double>(steps.size());
    }
    unloadPack();
    return t;
}

template <class SceneT>
bool softTiming(Timing& out)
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
            g->setCurrent();
            g->beginFrame(nullptr, 0, 0);
            QMGraphicsDX* p = g.get();
            // The device draws its queue when the frame ends: each timed
            // frame is ended (and so drawn) inside its own timing.
            out = run<SceneT>(*g, [p] {
                p->endFrame();
                p->beginFrame(nullptr, 0, 0);
            });
            ok = out.loaded;
        }
    }
    softSeams().clear();
    return ok;
}

Window* glWindow()
{
    static std::unique_ptr<Window>* keep = nullptr;
    if (!keep) {
        WindowDesc d;
        d.title = "minigame bench";
        d.width = kW;
        d.height = kH;
        d.openGL = true;
        keep = new std::unique_ptr<Window>(createWindow(d));
    }
    return keep->get();
}

template <class SceneT>
bool glTiming(Timing& out)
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
            g->setCurrent();
            QMGraphicsGL* p = g.get();
            out = run<SceneT>(*g, [p, w] {
                p->endFrame();
                p->beginFrame(w, 0, 0);
                glFinish();
            });
            ok = out.loaded;
        }
    }
    WinShell::state().mainWindow = nullptr;
    return ok;
}

void report(benchmark::State& state, const std::string& what, const char* tag, const Timing& t)
{
    const std::string s(tag);
    state.counters["step_ms_" + s] = t.stepMs;
    state.counters["draw_ms_" + s] = t.drawMs;
    state.counters["share_" + s] = (t.stepMs + t.drawMs) / kStepMs;
    state.counters["mean_step_ms_" + s] = t.meanStepMs;
    state.counters["moving_" + s] = t.moving;
    state.counters["scored_per_s_" + s] = t.scoredPerSecond;
    state.counters["mean_draw_ms_" + s] = t.meanDrawMs;
    state.counters["mean_share_" + s] = (t.meanStepMs + t.meanDrawMs) / kStepMs;
    // On the software device, met while step and frame take at most a
    // quarter of the step; on GL, set against the whole step.
    const double ms = t.stepMs + t.drawMs;
    const bool soft = s == "soft";
    const double budget = soft ? kStepMs / 4 : kStepMs;
    reportRatio((what + ", " + s + " (ms)").c_str(), ms, soft ? "quarter of the 16 ms step" : "the 16 ms step", budget,
                "ms", ms > 0 ? budget / ms : 0, 1.0);
}

template <class SceneT>
void measure(benchmark::State& state, const char* what)
{
    for (auto _ : state) {
        Timing soft, gl;
        if (!softTiming<SceneT>(soft)) {
            state.SkipWithError("the software device or the sample pack did not start");
            return;
        }
        report(state, what, "soft", soft);
        if (glTiming<SceneT>(gl))
            report(state, what, "gl", gl);
    }
}

void BM_PoppingStacksBusiestSecond(benchmark::State& state) { measure<PoppingStacks>(state, "popping stacks"); }
BENCHMARK(BM_PoppingStacksBusiestSecond)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MemoryPairsTurningCards(benchmark::State& state) { measure<MemoryPairs>(state, "memory pairs"); }
BENCHMARK(BM_MemoryPairsTurningCards)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
