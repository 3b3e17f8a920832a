#pragma once
// A game's level at its busiest, on the sample pack's own art and layout,
// run as the level screen runs it (the controller's step with its pops and
// effects, then its drawing with the pops and effect layers), timed apart, on
// the threaded software device and on GL (Mesa's llvmpipe headless) in the
// same run, against the 16 ms step. The figure of each second is kept and the
// busiest one reported: the goal is the step and the frame together in under
// a quarter of the step of CPU time (summed over every thread of the
// process, the device's raster threads and Mesa's included), on the software
// device and on GL alike.
//
// measure<Scene> reports, for soft and gl, step_ms_*, draw_ms_* and share_*
// (step plus draw over 16 ms, in the busiest second) with the mean of the run
// beside them, cpu_ms_* (step plus draw of CPU time, in the second that
// costs the most of it), and moving_* (what the scene counts as in motion, per step)
// and scored_per_s_* (what it counts as scored, a second) to show how busy
// the scene was.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchDevice.h"
#include "BenchReport.h"
#include "engine/QMInput.h"
#include "fx/Effect.h"
#include "fx/FxHooks.h"
#include "fx/FxHub.h"
#include "games/GameFactory.h"
#include "platform/CrtRand.h"
#include "puzzle/BoardFx.h"
#include "puzzle/GameManager.h"
#include "puzzle/Pop.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/TilePicture.h"
#include "shell/Loader.h"
#include "state/Campaign.h"
#include "state/GameState.h"
#include "state/LevelDef.h"
#include "state/PelnoraProfile.h"

namespace levelbench {

using benchdev::kStepMs;
constexpr float kDt = 0.016f;
constexpr int kSecond = 62; // steps of 16 ms in a second
constexpr int kWarmUp = 240;
constexpr int kMeasured = 6 * kSecond;

// The effects alive on the eight layers.
inline int liveEffects()
{
    int n = 0;
    for (int i = 0; i < 8; ++i)
        if (EffectLayer* layer = getEffectLayer(i))
            for (EFFECT* e = layer->head; e; e = e->next)
                ++n;
    return n;
}

// One level of a game, played as the level screen plays it.
class Scene {
public:
    virtual ~Scene() = default;
    virtual void step() = 0;
    // What is moving this step (columns in motion, cards turning, effects
    // alive), to show the scene is as busy as it is meant to be.
    virtual int moving() = 0;
    // What the play has scored so far (hits, pairs, serves, the goal lowered).
    virtual int scored() const = 0;
    // Called once the warm-up is over, before the measured steps.
    virtual void startMeasuring() {}
    // What the measured steps lacked of the busy scene the bench means to
    // measure, named; empty when it was all there.
    virtual std::string shortOf() const { return {}; }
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

struct Timing {
    double stepMs = 0, drawMs = 0;         // the busiest second's means
    double meanStepMs = 0, meanDrawMs = 0; // the whole run's
    double cpuMs = 0;                      // step plus frame, every thread, in the costliest second
    Spread cpuSpread;                      // the same over every second of the run
    double moving = 0;                     // things in motion per step, in the busiest second
    double scoredPerSecond = 0;
    std::string shortOf; // what the scene lacked (Scene::shortOf)
    bool loaded = false;
};

// The pack's pictures are made for the renderer in force: loaded again for
// each device. The games' parts of the board's tables (their pop managers,
// blasts, base pictures and sounds) are registered first, as the program
// does at its start: without them createPopMgrs makes no tower pop, and a
// completed tiki would stay on its column for ever.
inline bool loadPack()
{
    if (!std::filesystem::exists(PELNORA_SAMPLE_PACK))
        return false;
    registerGames();
    loaderPackPath = PELNORA_SAMPLE_PACK;
    runLoader();
    if (!loaderFinished.load())
        return false;
    initFx();
    installLevelFxHooks();
    createPopMgrs();
    return true;
}

inline void unloadPack()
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
    std::vector<double> steps, draws, cpu;
    std::vector<int> moving;
    // The same run on each device.
    qmSrand(1);
    {
        SceneT scene;
        finish();
        for (int i = 0; i < kWarmUp; ++i)
            scene.step();
        const int scoredBefore = scene.scored();
        scene.startMeasuring();
        for (int i = 0; i < kMeasured; ++i) {
            const double c0 = processCpuMs();
            auto t0 = Clock::now();
            scene.step();
            auto t1 = Clock::now();
            moving.push_back(scene.moving());
            benchdev::clearFrame(g);
            scene.draw(g);
            finish();
            auto t2 = Clock::now();
            cpu.push_back(processCpuMs() - c0);
            steps.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            draws.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        }
        t.scoredPerSecond = (scene.scored() - scoredBefore) * kSecond / static_cast<double>(kMeasured);
        t.shortOf = scene.shortOf();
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
    std::vector<double> seconds;
    for (size_t i = 0; i + kSecond <= cpu.size(); ++i) {
        double c = 0;
        for (size_t j = i; j < i + kSecond; ++j)
            c += cpu[j];
        t.cpuMs = std::max(t.cpuMs, c / kSecond);
        seconds.push_back(c / kSecond);
    }
    t.cpuSpread = spreadOf(seconds);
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
    return benchdev::onSoftDevice([&](QMGraphicsDX& g) {
        g.setCurrent();
        // The device draws its queue when the frame ends: each timed frame
        // is ended (and so drawn) inside its own timing.
        out = run<SceneT>(g, [&g] { benchdev::nextSoftFrame(g); });
        return out.loaded;
    });
}

template <class SceneT>
bool glTiming(Timing& out)
{
    return benchdev::onGLDevice([&](QMGraphicsGL& g, Window* w) {
        g.setCurrent();
        out = run<SceneT>(g, [&g, w] {
            benchdev::nextGLFrame(g, w);
            glFinish();
        });
        return out.loaded;
    });
}

// Whether the scene did its work: a level that scored nothing, or that never
// had what its scene counts on (a full counter, money in flight), was not at
// its busiest, and its figure says nothing; "NO" fails make bench.
inline std::string workDone(const Timing& t)
{
    char work[256];
    if (t.scoredPerSecond <= 0)
        std::snprintf(work, sizeof work, "NO: nothing scored");
    else if (!t.shortOf.empty())
        std::snprintf(work, sizeof work, "NO: never had %s", t.shortOf.c_str());
    else
        std::snprintf(work, sizeof work, "yes: %.2f scored a second, %.1f in motion a step", t.scoredPerSecond,
                      t.moving);
    return work;
}

inline void report(benchmark::State& state, const std::string& what, const char* tag, const Timing& t)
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
    state.counters["cpu_ms_" + s] = t.cpuMs;
    // Met while step and frame take at most a quarter of the step of CPU
    // time, on either renderer.
    const double budget = kStepMs / 4;
    // The busiest second is the figure; min / median / max are those of
    // every second of the run.
    reportRatio((what + ", " + s + " (CPU ms)").c_str(), t.cpuMs, "quarter of the 16 ms step", budget, "ms",
                t.cpuMs > 0 ? budget / t.cpuMs : 0, 1.0, workDone(t).c_str(), t.cpuSpread);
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
        // A scene that scores nothing does not play what it measures (its
        // pieces never complete, its pairs never match), nor one that lacks
        // a part of its busy state: its figures would pass for a busy
        // level's. The summary's line says so, and the bench fails.
        if (soft.scoredPerSecond <= 0) {
            state.SkipWithError(
                (std::string(what) + ": the scene scored nothing, so it is not the busy level it measures").c_str());
            return;
        }
        if (!soft.shortOf.empty()) {
            state.SkipWithError((std::string(what) + ": the scene never had " + soft.shortOf +
                                 ", so it is not the busy level it measures")
                                    .c_str());
            return;
        }
        // PELNORA_BENCH_SOFT_ONLY=1: the software device alone, to profile it.
        if (const char* only = std::getenv("PELNORA_BENCH_SOFT_ONLY"); only && *only && *only != '0')
            continue;
        if (glTiming<SceneT>(gl))
            report(state, what, "gl", gl);
    }
}

} // namespace levelbench
