// The campaign map headless: the scroll target, the view clamps, the arrows,
// choosing a level, the unlock steps driven by fake button values, the hint
// timer, the ambient sounds by set kind, and the tiki map's water.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "UiBinary.h"
#include "audio/QMWave.h"
#include "engine/QMByteBuffer.h"
#include "OwnSign.h"
#include "audio/QMActiveWave.h"
#include "engine/QMInput.h"
#include "fx/Fireworks.h"
#include "fx/FxGlobals.h"
#include "fx/FxHooks.h"
#include "fx/FxHub.h"
#include "fx/Particles.h"
#include "fx/Scenery.h"
#include "platform/CrtRand.h"
#include "shell/MapMode.h"
#include "shell/ShellGlobals.h"
#include "state/Ambient.h"
#include "state/GameState.h"
#include "state/PelnoraProfile.h"
#include "state/Profile.h"
#include "support/FakeInput.h"
#include "support/RecordingRenderer.h"
#include "support/TestRegistry.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UISequence.h"
#include "ui/UIwidgetI.h"
#include "ui/UIwidgetS.h"
#include "ui/UIwidgetT.h"
#include "widgets/LevelButtonW.h"
#include "widgets/WidgetSlots.h"
#include "support/ProjectLayout.h"

namespace {

float fakeGlow[20];
float fakeRise[20];
bool particlesDone = true;

class MapModeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetShellState();
        for (int i = 0; i < 20; ++i)
            fakeGlow[i] = fakeRise[i] = 0;
        particlesDone = true;
        MapMode::buttonGlow = [](int i) { return fakeGlow[i]; };
        MapMode::buttonRise = [](int i) { return fakeRise[i]; };
        MapMode::burstsDone = [] { return particlesDone; };
        MapMode::sparklesDone = [] { return particlesDone; };
        MapMode::replayKeepsSelection = false;
        set = std::make_unique<LevelSetProgress>(1);
        map = std::make_unique<MapMode>();
    }
    void TearDown() override
    {
        map.reset();
        MapMode::buttonGlow = nullptr;
        MapMode::buttonRise = nullptr;
        MapMode::burstsDone = nullptr;
        MapMode::sparklesDone = nullptr;
        currentLevelSet = nullptr;
        resetShellState();
    }
    // The first n levels completed and the next one unlocked.
    void progress(int n)
    {
        for (int i = 0; i < n; ++i) {
            set->unlock(i);
            set->setCompleted(i);
        }
        if (n < 20)
            set->unlock(n);
    }
    void steps(int n)
    {
        for (int i = 0; i < n; ++i)
            map->update(16);
    }

    FakeInput input;
    std::unique_ptr<LevelSetProgress> set;
    std::unique_ptr<MapMode> map;
};

TEST_F(MapModeTest, ScrollTargetIsFlatAtBothEnds)
{
    const struct {
        int v;
        float target;
    } cases[] = {{0, 0}, {3, 0}, {4, 1 / 13.0f}, {10, 7 / 13.0f}, {15, 12 / 13.0f}, {16, 1}, {19, 1}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(MapMode::scrollTarget(c.v), c.target) << c.v;
}

TEST_F(MapModeTest, ViewClampsSkipTheSharedEnds)
{
    const struct {
        int v, completed, out;
    } cases[] = {{2, 0, 4}, {2, 5, 2}, {0, 0, 0}, {17, 3, 15}, {16, 3, 15}, {17, 18, 17}, {19, 3, 19}};
    for (const auto& c : cases)
        EXPECT_EQ(MapMode::clampView(c.v, c.completed, 20), c.out) << c.v << " " << c.completed;
}

TEST_F(MapModeTest, ArrowsMoveTheViewAndTheCurrentLevel)
{
    progress(6);
    map->enter(set.get());
    EXPECT_EQ(set->current, 6);
    MapMode::viewIndex = 6;
    map->onEvent(uires::evl::EVL_MAP_PREV);
    EXPECT_EQ(MapMode::viewIndex, 5);
    EXPECT_EQ(set->current, 5); // a completed level becomes current
    map->onEvent(uires::evl::EVL_MAP_NEXT);
    EXPECT_EQ(MapMode::viewIndex, 6);
    EXPECT_EQ(set->current, 6);
    map->onEvent(uires::evl::EVL_MAP_NEXT);
    EXPECT_EQ(MapMode::viewIndex, 7);
    EXPECT_EQ(set->current, 6); // locked: only the view moves

    // No level completed: back from 4 lands on 0 and leaves the current level alone.
    set = std::make_unique<LevelSetProgress>(1);
    progress(0);
    map->enter(set.get());
    MapMode::viewIndex = 4;
    map->onEvent(uires::evl::EVL_MAP_PREV);
    EXPECT_EQ(MapMode::viewIndex, 0);
    EXPECT_EQ(set->current, 0);
    // From the last completed stretch the next arrow jumps to the end.
    MapMode::viewIndex = 15;
    map->onEvent(uires::evl::EVL_MAP_NEXT);
    EXPECT_EQ(MapMode::viewIndex, 19);
}

TEST_F(MapModeTest, ChoosingALevelMovesTheSelectionAndTheScrollOnRelease)
{
    progress(8);
    map->enter(set.get());
    ASSERT_EQ(set->current, 8);
    map->onEvent(uires::evl::EVL_MAP_LEVEL_0 + 12); // locked
    map->onEvent(uires::evl::EVL_MAP_LEVEL_0 + 8);  // current
    EXPECT_EQ(MapMode::pendingClick, -1);
    map->onEvent(uires::evl::EVL_MAP_LEVEL_0 + 2);
    EXPECT_EQ(set->current, 2);
    EXPECT_EQ(MapMode::pendingClick, 2);
    steps(1);
    EXPECT_EQ(MapMode::viewIndex, 8); // still pressed
    input.pressAt(100, 100);
    input.releaseAt(100, 100);
    steps(1);
    EXPECT_EQ(MapMode::pendingClick, -1);
    EXPECT_EQ(MapMode::viewIndex, 2);
}

// Play! starts the level as it is; event 116 starts it with the alternate
// start, whatever the set and however far it is played.
TEST_F(MapModeTest, PlayStartsTheLevelAndOnlyEvent116StartsItWithTheAlternate)
{
    const struct {
        int kind, completed, event;
        bool alternate;
    } cases[] = {
        {1, 3, uires::evl::EVL_MAP_PLAY, false},    {2, 3, uires::evl::EVL_MAP_PLAY, false},
        {1, 0, uires::evl::EVL_MAP_PLAY_ALT, true}, {2, 5, uires::evl::EVL_MAP_PLAY_ALT, true},
        {0, 3, uires::evl::EVL_MAP_PLAY_ALT, true},
    };
    initFx(); // the way out shatters the map
    for (const auto& c : cases) {
        set = std::make_unique<LevelSetProgress>(c.kind);
        progress(c.completed);
        map->enter(set.get());
        ASSERT_FALSE(MapMode::startedWithAlternate);
        map->onEvent(c.event);
        EXPECT_EQ(MapMode::startedWithAlternate, c.alternate) << c.kind << " " << c.completed;
    }
    shutdownFx();
}

TEST_F(MapModeTest, UnlockRunsItsStepsOnTheButtonsValues)
{
    progress(2);
    set->setCompleted(2); // level 2 just won, level 3 still locked
    map->enter(set.get());
    ASSERT_EQ(set->current, 2);
    EXPECT_EQ(MapMode::hintTimer, -1.0f); // the map's script asks for the unlock
    map->onEvent(uires::evl::EVL_MAP_UNLOCK_CHECK);
    EXPECT_EQ(MapMode::unlockStep, 1);
    fakeGlow[2] = 0.5f;
    steps(2);
    EXPECT_EQ(MapMode::unlockFrom, 2);
    EXPECT_EQ(MapMode::unlockTo, 3);
    EXPECT_EQ(MapMode::unlockStep, 2); // the glow has to fade first
    fakeGlow[2] = 0;
    particlesDone = false;
    steps(1);
    EXPECT_EQ(MapMode::unlockStep, 3);
    steps(5);
    EXPECT_EQ(MapMode::unlockStep, 3); // the burst still flies
    particlesDone = true;
    steps(200); // the scroll settles on the new level
    EXPECT_EQ(MapMode::unlockStep, 4);
    EXPECT_FALSE(set->isLocked(3));
    fakeRise[3] = 1;
    steps(1);
    EXPECT_EQ(MapMode::unlockStep, 5);
    fakeGlow[3] = 1;
    steps(1);
    EXPECT_EQ(MapMode::unlockStep, 6);
    steps(1);
    EXPECT_EQ(MapMode::unlockStep, 0);
    EXPECT_EQ(set->current, 3);
    EXPECT_EQ(MapMode::viewIndex, 3);
}

// The unlock's last step waits for the sparks the rising button threw (the
// spark manager); the falling sparkles of the map's own manager do not
// hold it.
TEST_F(MapModeTest, TheUnlockEndsOnceTheRisingButtonsSparksHaveDiedAway)
{
    initFx();
    MapMode::sparklesDone = nullptr;
    progress(2);
    set->setCompleted(2);
    map->enter(set.get());
    map->onEvent(uires::evl::EVL_MAP_UNLOCK_CHECK);
    steps(200);
    ASSERT_EQ(MapMode::unlockStep, 4);
    fakeRise[3] = fakeGlow[3] = 1;
    ASSERT_NE(puffParticles->take(), nullptr);
    ASSERT_NE(mapParticles->take(), nullptr);
    puffParticles->particles[0]->life = mapParticles->particles[0]->life = 1;
    steps(2);
    ASSERT_EQ(MapMode::unlockStep, 6);
    steps(1);
    EXPECT_EQ(MapMode::unlockStep, 6) << "a spark still flies";
    puffParticles->count = 0;
    steps(1);
    EXPECT_EQ(MapMode::unlockStep, 0) << "the sparkles on the map's own manager hold nothing";
    EXPECT_EQ(set->current, 3);
    shutdownFx();
}

TEST_F(MapModeTest, AShownPopupHoldsTheNextUnlockOfTheVisit)
{
    progress(2);
    set->setCompleted(2);
    map->enter(set.get());
    MapMode::awardPopupState = 0; // a popup was shown and closed
    map->onEvent(uires::evl::EVL_MAP_UNLOCK_CHECK);
    steps(50);
    EXPECT_EQ(MapMode::unlockStep, 2);
}

TEST_F(MapModeTest, FirstUnlockOpensLevelOne)
{
    map->enter(set.get());
    map->onEvent(uires::evl::EVL_MAP_UNLOCK_CHECK);
    EXPECT_FALSE(set->isLocked(0));
    EXPECT_TRUE(MapMode::firstUnlockPending);
    fakeRise[0] = 1;
    steps(1);
    EXPECT_FALSE(MapMode::firstUnlockPending);
}

// The map's firework is the level screen's burst with the map's own values:
// its pop and crackle start as late, and each sparkle draws a velocity of
// its own from the fragments' ranges.
TEST_F(MapModeTest, TheMapFireworkSoundsFarOffAndItsSparklesFlyTheirOwnWay)
{
    initFx();
    QMWave pop, crackleA, crackleB;
    QMWave* const before[3] = {distantPopSample, crackleSamples[0], crackleSamples[1]};
    distantPopSample = &pop;
    crackleSamples[0] = &crackleA;
    crackleSamples[1] = &crackleB;
    static std::vector<std::unique_ptr<QMActiveWave>> voices;
    static std::vector<QMWave*> samples;
    static std::vector<float> pitches;
    fxHooks().playVoice = [](QMWave* w, bool, float, float pitch) {
        voices.push_back(std::make_unique<QMActiveWave>());
        samples.push_back(w);
        pitches.push_back(pitch);
        return voices.back().get();
    };
    bool crackled = false;
    for (int burst = 0; burst < 20; ++burst) {
        fireworkFragments->count = fireworkSparkles->count = 0;
        voices.clear();
        samples.clear();
        pitches.clear();
        map->mapFirework();
        ASSERT_FALSE(voices.empty());
        EXPECT_EQ(samples[0], &pop);
        EXPECT_EQ(voices[0]->startDelayFrames, kFarPopDelayFrames);
        EXPECT_GE(pitches[0], 0.9f);
        EXPECT_LT(pitches[0], 1.1f);
        if (voices.size() > 1) {
            crackled = true;
            EXPECT_TRUE(samples[1] == &crackleA || samples[1] == &crackleB);
            EXPECT_EQ(voices[1]->startDelayFrames, kFarCrackleDelayFrames);
        }
        // Each plain fragment has its sparkle, pushed beside it in the same
        // order; a shell has none.
        std::vector<const Fragment2D*> plain;
        for (int i = 0; i < fireworkFragments->count; ++i) {
            const Fragment2D& f = fireworkFragments->fragments[i];
            EXPECT_EQ(f.srcRect.x, 0);
            EXPECT_EQ(f.srcRect.y, 0);
            EXPECT_EQ(f.srcRect.w, 32);
            if (!f.burst) {
                EXPECT_GE(f.life, 1.0f);
                EXPECT_LT(f.life, 3.0f);
                plain.push_back(&f);
            }
        }
        ASSERT_EQ(static_cast<int>(plain.size()), fireworkSparkles->count);
        for (int i = 0; i < fireworkSparkles->count; ++i) {
            const Fragment2D& s = fireworkSparkles->fragments[i];
            EXPECT_EQ(s.srcRect.y, 64);
            EXPECT_GE(s.size, 10.0f);
            EXPECT_LT(s.size, 12.0f);
            EXPECT_GE(s.life, 2.0f);
            EXPECT_LT(s.life, 4.0f);
            EXPECT_GE(s.vx, -128.0f);
            EXPECT_LT(s.vx, 128.0f);
            EXPECT_LT(s.vy, 0.0f);
            EXPECT_GE(s.vy, -256.0f);
            EXPECT_FALSE(s.vx == plain[i]->vx && s.vy == plain[i]->vy) << "the sparkle took its fragment's velocity";
        }
    }
    EXPECT_TRUE(crackled) << "about half the bursts crackle";
    resetFxHooks();
    voices.clear();
    distantPopSample = before[0];
    crackleSamples[0] = before[1];
    crackleSamples[1] = before[2];
    shutdownFx();
}

// The burst takes its values from the generator in the order it lists them,
// each range half open: the pop's pitch, the crackle's chance (and sample),
// the burst point and colour from fresh values in [0, 1), then per fragment
// its alpha and its kind, a shell's velocity, size and burst time, or a
// plain fragment's velocity, size and life and its sparkle's own.
TEST_F(MapModeTest, TheMapFireworkDrawsItsValuesInOrderFromHalfOpenRanges)
{
    initFx();
    QMWave pop, crackleA, crackleB;
    QMWave* const before[3] = {distantPopSample, crackleSamples[0], crackleSamples[1]};
    distantPopSample = &pop;
    crackleSamples[0] = &crackleA;
    crackleSamples[1] = &crackleB;
    static std::vector<std::unique_ptr<QMActiveWave>> voices;
    static std::vector<float> pitches;
    fxHooks().playVoice = [](QMWave*, bool, float, float pitch) {
        voices.push_back(std::make_unique<QMActiveWave>());
        pitches.push_back(pitch);
        return voices.back().get();
    };
    static const uint32_t kColours[] = {0xFFFF8080u, 0xFF80FF80u, 0xFF8080FFu, 0xFFFFFF80u, 0xFF80FFFFu, 0xFFFF80FFu};
    for (unsigned seed : {3u, 11u, 29u}) {
        fireworkFragments->count = fireworkSparkles->count = 0;
        pitches.clear();
        qmSrand(seed);
        std::vector<int> raw(600);
        for (int& r : raw)
            r = qmRand();
        qmSrand(seed);
        map->mapFirework();
        size_t k = 0;
        auto unit = [&] { return static_cast<float>(raw.at(k++)) / 32768.0f; };
        auto chance = [&] { return static_cast<float>(raw.at(k++)) / 32767.0f; };
        ASSERT_FALSE(pitches.empty());
        EXPECT_FLOAT_EQ(pitches[0], 0.9f + 0.2f * unit()) << seed;
        if (chance() < 0.5f)
            ++k; // the crackle's sample
        const float x = 300 + 400 * unit(), y = 200 * unit();
        const uint32_t colour = kColours[static_cast<int>(6 * unit())];
        int fragment = 0, sparkle = 0;
        for (int i = 0; i < 32; ++i) {
            const uint32_t c =
                (colour & 0xFFFFFFu) | (static_cast<uint32_t>(128 + static_cast<int>(unit() * 128)) << 24);
            if (chance() < 0.1f) {
                const Fragment2D& f = fireworkFragments->fragments[fragment++];
                EXPECT_EQ(f.burst, 1);
                EXPECT_EQ(f.colour, c);
                EXPECT_FLOAT_EQ(f.x, x);
                EXPECT_FLOAT_EQ(f.y, y);
                EXPECT_FLOAT_EQ(f.vx, 1.5f * (unit() * 192 - 96)) << seed << " shell " << i;
                EXPECT_FLOAT_EQ(f.vy, 1.5f * (unit() * 128 - 128)) << seed << " shell " << i;
                EXPECT_FLOAT_EQ(f.size, 8 + unit() * 2);
                EXPECT_FLOAT_EQ(f.burstTime, 0.5f + 0.25f * unit()) << seed << " shell " << i;
                continue;
            }
            const Fragment2D& f = fireworkFragments->fragments[fragment++];
            EXPECT_EQ(f.colour, c);
            EXPECT_FLOAT_EQ(f.vx, unit() * 256 - 128) << seed << " fragment " << i;
            EXPECT_FLOAT_EQ(f.vy, unit() * 256 - 256) << seed << " fragment " << i;
            EXPECT_FLOAT_EQ(f.size, 8 + unit() * 2);
            EXPECT_FLOAT_EQ(f.life, 1 + unit() * 2);
            const Fragment2D& s = fireworkSparkles->fragments[sparkle++];
            EXPECT_FLOAT_EQ(s.vx, unit() * 256 - 128) << seed << " sparkle " << i;
            EXPECT_FLOAT_EQ(s.vy, unit() * 256 - 256) << seed << " sparkle " << i;
            EXPECT_FLOAT_EQ(s.size, 10 + unit() * 2);
            EXPECT_FLOAT_EQ(s.life, 2 + unit() * 2);
        }
        EXPECT_EQ(fragment, fireworkFragments->count);
        EXPECT_EQ(sparkle, fireworkSparkles->count);
        EXPECT_EQ(qmRand(), raw.at(k)) << seed << ": the burst took " << k << " values";
    }
    resetFxHooks();
    voices.clear();
    distantPopSample = before[0];
    crackleSamples[0] = before[1];
    crackleSamples[1] = before[2];
    shutdownFx();
}

// Which ambient samples a map of each kind plays: every emitter sounds on the
// first tick when the random source answers 0.
TEST_F(MapModeTest, AmbientSoundsFollowTheSetKind)
{
    const char* names[] = {"sfx\\beach\\beachWaves.wav", "sfx\\beach\\seagull.wav", "sfx\\jungle\\chirp1.wav",
                           "sfx\\jungle\\chirp2.wav",    "sfx\\jungle\\chirp3.wav", "sfx\\jungle\\chirp_short2.wav",
                           "sfx\\jungle\\tweet1.wav"};
    std::map<QMWave*, std::string> byWave;
    std::vector<std::unique_ptr<QMWave>> waves;
    for (const char* n : names) {
        waves.push_back(std::make_unique<QMWave>());
        GameAssets::setSample(n, waves.back().get());
        byWave[waves.back().get()] = n;
    }
    static std::vector<QMWave*> played;
    ambientSeams.play = [](QMWave* w, bool, float, float) {
        played.push_back(w);
        return VoiceHandle{};
    };
    ambientSeams.uniform = [] { return 0.0f; };
    const struct {
        int kind;
        int emitters;
        std::set<std::string> heard;
    } cases[] = {
        {0, 5, {names[2], names[3], names[4], names[5], names[6]}},
        {1, 7, {names[0], names[1], names[3], names[4], names[5], names[6]}},
        {2, 5, {names[1], names[3], names[4], names[5], names[6]}},
    };
    for (const auto& c : cases) {
        set = std::make_unique<LevelSetProgress>(c.kind);
        map->enter(set.get());
        EXPECT_EQ(activeAmbientEmitters(), c.emitters) << c.kind;
        played.clear();
        updateAmbientEmitters(0.001f);
        std::set<std::string> heard;
        for (QMWave* w : played)
            heard.insert(byWave[w]);
        EXPECT_EQ(heard, c.heard) << c.kind;
    }
    // Entering again replaces the emitters instead of adding to them.
    map->enter(set.get());
    EXPECT_EQ(activeAmbientEmitters(), 5);
    stopAmbientEmitters();
    ambientSeams = AmbientSeams{};
    for (const char* n : names)
        GameAssets::setSample(n, nullptr);
}

// Whatever event the map handles, every level button's celebration ends;
// only the award popups' closing clears the buttons' hover too.
TEST_F(MapModeTest, EveryEventEndsTheButtonsCelebration)
{
    currentLevelSet = set.get();
    progress(3);
    UIwidget placeholders[2] = {UIwidget(UIrect{0, 0, 64, 64}), UIwidget(UIrect{0, 0, 64, 64})};
    LevelButtonW* buttons[2] = {new LevelButtonW(&placeholders[0], 0), new LevelButtonW(&placeholders[1], 1)};
    const struct {
        int event;
        bool hoverCleared;
    } cases[] = {{uires::evl::EVL_MAP_RELEASE, false},
                 {uires::evl::EVL_MAP_PREV, false},
                 {uires::evl::EVL_MAP_LEVEL_0 + 1, false},
                 {uires::evl::EVL_MAP_TROPHY_CLOSED, true},
                 {uires::evl::EVL_MAP_MILESTONE_CLOSED, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        for (LevelButtonW* b : buttons)
            b->celebrated = b->hovered = true;
        map->onEvent(c.event);
        for (LevelButtonW* b : buttons) {
            EXPECT_FALSE(b->celebrated);
            EXPECT_EQ(b->hovered, !c.hoverCleared);
        }
    }
}

TEST_F(MapModeTest, HintTimerRunsDownOnceAndWaitsWhileAnUnlockIsDue)
{
    const struct {
        int completed;
        bool replay;
        float start;
    } cases[] = {
        {3, true, 2.0f},  // back from a replay
        {3, false, -1},   // level 3 won and level 4 still locked: the unlock comes first
        {0, false, 2.0f}, // nothing won yet, not from the front screen
    };
    for (const auto& c : cases) {
        set = std::make_unique<LevelSetProgress>(1);
        progress(c.completed);
        if (c.completed > 0) {
            set->resetLevel(c.completed);
            set->setCompleted(c.completed - 1);
        }
        MapMode::replayKeepsSelection = c.replay;
        map->enter(set.get());
        EXPECT_FLOAT_EQ(MapMode::hintTimer, c.start) << c.completed << c.replay;
        steps(130);
        if (c.start < 0)
            EXPECT_FLOAT_EQ(MapMode::hintTimer, -1) << "no hint runs while the unlock is due";
        else
            EXPECT_LT(MapMode::hintTimer, 0) << "the hint ran after two seconds";
        const float after = MapMode::hintTimer;
        steps(10);
        EXPECT_FLOAT_EQ(MapMode::hintTimer, after) << "it runs only once";
    }
    map->onEvent(uires::evl::EVL_MAP_RELEASE);
    EXPECT_FLOAT_EQ(MapMode::hintTimer, 0.5f);
    EXPECT_EQ(MapMode::unlockStep, 0);
    MapMode::replayKeepsSelection = false;
}

// The map on the project's own layout, with the bobbing tree of the tiki
// water made longer than the map keeps phases for.
class MapModeOnLayout : public MapModeTest {
protected:
    void SetUp() override
    {
        uic::UiFile ui = uic::parseUiFile(projectUiBytes());
        ASSERT_GT(ui.trees.size(), static_cast<size_t>(uires::tree::TREE_TIKI_BOBBERS))
            << "the sample layout is not built";
        uic::Widget& bobbers = ui.trees[uires::tree::TREE_TIKI_BOBBERS].root;
        bobbers.children.clear();
        for (int i = 0; i < kChildren; ++i) {
            uic::Widget c;
            c.id = static_cast<uint16_t>(20000 + i);
            c.x = static_cast<int16_t>(40 * i);
            c.y = static_cast<int16_t>(3 * i);
            c.w = c.h = 32;
            bobbers.children.push_back(c);
        }
        std::vector<uint8_t> file = uic::writeUiFile(ui);
        QMByteBuffer stream(file.data(), 0, static_cast<int32_t>(file.size()));
        uiResources = new UIResourceSet();
        ASSERT_TRUE(uiResources->load(stream));
        MapModeTest::SetUp();
    }
    void TearDown() override
    {
        MapModeTest::TearDown();
        delete uiResources;
        uiResources = nullptr;
    }
    static constexpr int kChildren = 20;
    RecordingRenderer g;
};

// The shake's offsets come from the step: a frame drawn while the map
// shakes takes no number from the generator, so how often a run is drawn
// leaves it the same.
TEST_F(MapModeOnLayout, AShakingMapDrawsTheStepsOffsetAndLeavesTheGeneratorAlone)
{
    map->enter(set.get());
    steps(2);
    map->shake(6, 0.5f);
    steps(1);
    EXPECT_NE(map->shakeX, 0.0f);
    EXPECT_LE(std::fabs(map->shakeX), map->shakeStrength);
    EXPECT_LE(std::fabs(map->shakeY), map->shakeStrength);
    qmSrand(7);
    const int first = qmRand();
    qmSrand(7);
    map->draw(&g);
    map->draw(&g);
    EXPECT_EQ(qmRand(), first);
    steps(40);
    EXPECT_EQ(map->shakeX, 0.0f);
    EXPECT_EQ(map->shakeY, 0.0f);
}

// The map draws its three particle managers, the rising buttons' sparks
// among them: a spark on the spark manager is one more quad in the frame.
TEST_F(MapModeOnLayout, TheMapDrawsTheSparksOfARisingButton)
{
    initFx();
    map->enter(set.get());
    steps(2);
    for (ParticleMgrI* m : {puffParticles, gameParticles, mapParticles}) {
        puffParticles->count = gameParticles->count = mapParticles->count = 0;
        g.clearCalls();
        map->draw(&g);
        const int before = g.count("drawSpritePointsSubColour");
        PARTICLE* p = m->take();
        ASSERT_NE(p, nullptr);
        p->x = 400;
        p->y = 300;
        p->life = 1;
        p->birthSize = p->deathSize = 8;
        g.clearCalls();
        map->draw(&g);
        EXPECT_EQ(g.count("drawSpritePointsSubColour"), before + 1) << (m == puffParticles ? "sparks" : "sparkles");
    }
    shutdownFx();
}

// The firework bay's sun stands over the sea and its reflection lies on the
// water under the horizon: 22 upside-down strips of the sun's picture,
// clipped to the band between the horizon and the shore.
TEST_F(MapModeOnLayout, TheBaysSunIsMirroredOnTheWaterBelowTheHorizon)
{
    set = std::make_unique<LevelSetProgress>(0);
    map->enter(set.get());
    steps(2);
    g.clearCalls();
    map->draw(&g);
    QMSprite* sun = uiResources->images.get(uires::img::IMG_SUN);
    ASSERT_NE(sun, nullptr);
    int mirrored = 0, onWater = 0;
    for (const RecordedCall& c : g.callsOf("drawSpriteCoordsColour"))
        if (c.sprite == sun && c.args[5] > c.args[7]) { // v0 below v1: upside down
            ++mirrored;
            onWater += c.args[3] > 300.0f && c.args[1] < 350.0f;
        }
    EXPECT_EQ(mirrored, 22);
    EXPECT_GT(onWater, 0);
    bool clippedToTheWater = false;
    for (const RecordedCall& c : g.callsOf("setClipRect"))
        clippedToTheWater |= c.args[1] == 300.0f && c.args[3] == 50.0f;
    EXPECT_TRUE(clippedToTheWater);
}

TEST_F(MapModeOnLayout, TikiWaterDrawsItsStripsAndBobsOnlyTheChildrenItKeeps)
{
    set = std::make_unique<LevelSetProgress>(2);
    map->enter(set.get());
    steps(40);
    g.clearCalls();
    map->draw(&g);
    QMSprite* water = uiResources->images.get(uires::img::IMG_TIKI_WATER);
    UIwidget* area = uiResources->widgetTrees.findWidget(uires::wid::W_MAP_WATER);
    ASSERT_TRUE(water && area);
    std::vector<RecordedCall> strips;
    for (const RecordedCall& c : g.callsOf("drawSpriteCoords"))
        if (c.sprite == water)
            strips.push_back(c);
    ASSERT_EQ(strips.size(), 37u);
    for (size_t i = 0; i < strips.size(); ++i) {
        const std::vector<float>& a = strips[i].args; // x0, y0, x1, y1, u0, v0, u1, v1
        EXPECT_FLOAT_EQ(a[1], 396.0f + 2 * i);
        EXPECT_FLOAT_EQ(a[3], 398.0f + 2 * i);
        EXPECT_FLOAT_EQ(a[5], 156.0f + 2 * i);
        EXPECT_FLOAT_EQ(a[7], 158.0f + 2 * i);
        EXPECT_FLOAT_EQ(a[2] - a[0], area->w);
        EXPECT_GE(a[4], -1.0f);
        EXPECT_LE(a[4], 1.0f);
        EXPECT_FLOAT_EQ(a[6] - a[4], area->w);
    }
    UIwidget* bobbers = uiResources->widgetTrees.get(uires::tree::TREE_TIKI_BOBBERS);
    int i = 0;
    for (UIwidget* c = bobbers->firstChild; c; c = c->nextSibling, ++i) {
        if (i < MapMode::kBobbers) {
            EXPECT_GE(c->y, 3.0f * i - 1) << i;
            EXPECT_LE(c->y, 3.0f * i + 1) << i;
        } else {
            EXPECT_FLOAT_EQ(c->y, 3.0f * i) << "beyond the kept phases a child stays put";
        }
    }
    EXPECT_EQ(i, kChildren);
}

// The hint the timer starts is the played one on a beach or jungle map where
// any level is done, wherever it lies in the set; the first hint otherwise,
// and always on the bay.
TEST_F(MapModeOnLayout, TheHintIsThePlayedOneWhereverALevelOfTheSetIsDone)
{
    UIcontext context{map.get(), nullptr, uiResources};
    UISequencePlayer player(&context);
    context.sequencePlayer = &player;
    UISequencePlayer* const saved = std::exchange(uiSequencePlayer, &player);
    const UISequence* first = uiResources->sequences.get(uires::seq::SEQ_MAP_HINT);
    const UISequence* played = uiResources->sequences.get(uires::seq::SEQ_MAP_HINT_PLAYED);
    ASSERT_TRUE(first && played);
    const struct {
        int kind, completed;
        bool played;
    } cases[] = {
        {1, -1, false}, {1, 0, true},  {1, 3, true}, // level 3 done before level 1
        {2, 7, true},   {0, 0, false},
    };
    for (const auto& c : cases) {
        set = std::make_unique<LevelSetProgress>(c.kind);
        set->unlock(0);
        if (c.completed >= 0) {
            set->unlock(c.completed);
            set->setCompleted(c.completed);
        }
        map->enter(set.get());
        player.stopAll();
        MapMode::hintTimer = 0.01f;
        steps(1);
        EXPECT_EQ(player.isRunning(played), c.played) << c.kind << " " << c.completed;
        EXPECT_EQ(player.isRunning(first), !c.played) << c.kind << " " << c.completed;
    }
    player.stopAll();
    uiSequencePlayer = saved;
}

// The map on a profile's own set: the help bit of the set and the other
// campaigns are the profile's.
class MapModeOnProfile : public MapModeOnLayout {
protected:
    void SetUp() override
    {
        MapModeOnLayout::SetUp();
        setProfileFactory(&createPelnoraProfile);
        ASSERT_TRUE(selectProfile(u"Ann"));
        profile = currentProfile();
        ASSERT_NE(profile, nullptr);
    }
    void TearDown() override
    {
        shutdownProfiles();
        setProfileFactory(nullptr);
        MapModeOnLayout::TearDown();
    }
    // The first n levels of the profile's set completed, the next one locked.
    LevelSetProgress& played(int kind, int n)
    {
        LevelSetProgress& s = profile->set(kind);
        for (int i = 0; i < n; ++i) {
            s.unlock(i);
            s.setCompleted(i);
        }
        return s;
    }
    // Event 114 and the unlock steps up to the scroll, with the buttons' values
    // faked; a trophy or milestone popup the level brings is closed.
    void unlockFrom(LevelSetProgress& s)
    {
        map->enter(&s);
        map->onEvent(uires::evl::EVL_MAP_UNLOCK_CHECK);
        ASSERT_EQ(MapMode::unlockStep, 1);
        steps(2);
        if (MapMode::awardPopupState > 0)
            map->onEvent(uires::evl::EVL_MAP_TROPHY_CLOSED);
        steps(300);
    }

    testsupport::ScopedRegistryHome home{"mapmode"};
    PelnoraProfile* profile = nullptr;
};

TEST_F(MapModeOnProfile, CompletingTheLastLevelMarksTheHelpSeenInsteadOfUnlocking)
{
    LevelSetProgress& s = played(0, 20);
    ASSERT_TRUE(profile->isHelpUnseen(MapMode::helpBit(0)));
    unlockFrom(s);
    EXPECT_EQ(MapMode::unlockStep, 0);
    EXPECT_FALSE(profile->isHelpUnseen(MapMode::helpBit(0)));
    EXPECT_EQ(s.current, 19);
    // The view went on to the level after the last, as every unlock's does:
    // one "<" brings it back onto the last level.
    EXPECT_EQ(MapMode::viewIndex, 20);
    map->onEvent(uires::evl::EVL_MAP_PREV);
    EXPECT_EQ(MapMode::viewIndex, 19);
    EXPECT_EQ(s.current, 19);
}

TEST_F(MapModeOnProfile, UnlockPastTheFourthLevelPointsAtTheUntouchedCampaigns)
{
    UIwidget* hints = uiResources->widgetTrees.get(uires::tree::TREE_MAP_CAMPAIGN_HINTS);
    ASSERT_TRUE(hints && hints->firstChild);
    const struct {
        int kind, completed;
        bool shown;
        int iconA, iconB, imageB;
    } cases[] = {
        {0, 2, false, 0, 0, 0}, // too early in the set
        {0, 4, true, uires::rect::RECT_SIGN_TIKI, uires::rect::RECT_SIGN_SMOOTHIE, uires::img::IMG_SIGNS_B},
        {1, 5, true, uires::rect::RECT_SIGN_FIREWORK, uires::rect::RECT_SIGN_TIKI, uires::img::IMG_SIGNS_A},
        {2, 6, true, uires::rect::RECT_SIGN_FIREWORK, uires::rect::RECT_SIGN_SMOOTHIE, uires::img::IMG_SIGNS_B},
    };
    for (const auto& c : cases) {
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < LevelSetProgress::kCount; ++i)
                profile->set(k).resetLevel(i);
        LevelSetProgress& s = played(c.kind, c.completed);
        unlockFrom(s);
        EXPECT_EQ(MapMode::unlockStep, 4) << c.kind;
        EXPECT_EQ(hints->firstChild->isVisible(), c.shown) << c.kind << " " << c.completed;
        if (!c.shown)
            continue;
        auto* a = dynamic_cast<UIwidgetI*>(uiResources->widgetTrees.findWidget(uires::wid::W_MAP_OTHER_ICON_A));
        auto* b = dynamic_cast<UIwidgetI*>(uiResources->widgetTrees.findWidget(uires::wid::W_MAP_OTHER_ICON_B));
        ASSERT_TRUE(a && b);
        const UIrect* ra = uiResources->rects.get(c.iconA);
        EXPECT_EQ(a->sourceRect.x, ra->x) << c.kind;
        EXPECT_EQ(a->sourceRect.y, ra->y) << c.kind;
        EXPECT_FLOAT_EQ(a->w, 0.7f * ra->w);
        EXPECT_EQ(b->sourceRect.x, uiResources->rects.get(c.iconB)->x) << c.kind;
        EXPECT_EQ(b->sprite, uiResources->images.get(c.imageB)) << c.kind;
    }
}

} // namespace

// The beach map walks the scenery's last two crossers from its far right
// edge; the title screen's five keep their own.
TEST_F(MapModeTest, TheBeachMapWalksTheSceneryLastTwoCrossers)
{
    resetCrossers();
    map->enter(set.get());
    for (int i = 0; i < 7; ++i)
        EXPECT_FLOAT_EQ(crossers[i].rightLimit, i >= 5 ? 2420.0f : 820.0f) << i;
    resetCrossers();
}

TEST_F(MapModeTest, TheExtrasSignCallsWhileAnUnlockIsToBeAnnounced)
{
    testsupport::ScopedRegistryHome home{"mapsign"};
    setProfileFactory(&createPelnoraProfile);
    ASSERT_TRUE(selectProfile(u"Reef"));
    OwnSign extras;
    signButtons[7] = extras.sign;
    progress(3);
    currentProfile()->tikiSet.announced = 0x40; // announced beyond what is earned
    map->enter(set.get());
    EXPECT_TRUE(extras.sign->attention);
    map->enter(set.get());
    EXPECT_FALSE(extras.sign->attention) << "the announcement was cut to what is earned";
    signButtons[7] = nullptr;
    shutdownProfiles();
    setProfileFactory(nullptr);
}

// A trophy or milestone is told once: after the program ends and starts
// again on the same store, the unlock after it plays without its popup.
TEST_F(MapModeOnProfile, ATrophyOrMilestoneToldOnceIsNotToldAgainAfterARestart)
{
    const struct {
        int completed;
        const char* what;
    } cases[] = {{4, "milestone"}, {5, "trophy"}};
    for (const auto& c : cases) {
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < LevelSetProgress::kCount; ++i)
                profile->set(k).resetLevel(i);
        profile->set(0).seenAwards = 0;
        LevelSetProgress& s = played(0, c.completed);
        profile->save();
        map->enter(&s);
        map->onEvent(uires::evl::EVL_MAP_UNLOCK_CHECK);
        steps(2);
        EXPECT_EQ(MapMode::awardPopupState, 1) << c.what << " told the first time";
        map->onEvent(uires::evl::EVL_MAP_TROPHY_CLOSED);
        steps(300);

        // The program again: the profile read back from the store, where
        // only the completed levels are unlocked.
        shutdownProfiles();
        ASSERT_TRUE(selectProfile(u"Ann"));
        profile = currentProfile();
        LevelSetProgress& again = profile->set(0);
        ASSERT_TRUE(again.isLocked(c.completed)) << "the map unlocks the next level again";
        map->enter(&again);
        map->onEvent(uires::evl::EVL_MAP_UNLOCK_CHECK);
        ASSERT_EQ(MapMode::unlockStep, 1) << c.what;
        steps(2);
        EXPECT_EQ(MapMode::awardPopupState, -1) << c.what << " told again";
        steps(300);
        EXPECT_FALSE(again.isLocked(c.completed)) << c.what;
    }
}

// The trophy popup shows its trophy's caption, text and picture, on its own
// scaling group at full size, whatever size that group was left at.
TEST_F(MapModeOnProfile, TheTrophyPopupShowsItsTrophyAtFullSize)
{
    const struct {
        int completed, caption, text, picture;
    } cases[] = {
        {5, 1, 2, uires::rect::RECT_TROPHY_1},
        {13, 3, 4, uires::rect::RECT_TROPHY_2},
        {20, 5, 12, uires::rect::RECT_TROPHY_3},
    };
    auto text = [](int id) {
        auto* t = dynamic_cast<UIwidgetT*>(uiResources->widgetTrees.findWidget(id));
        return t && t->text ? std::u16string(t->text) : std::u16string();
    };
    auto* popup = dynamic_cast<UIwidgetS*>(uiResources->widgetTrees.get(uires::tree::TREE_AWARD_POPUP));
    auto* picture = dynamic_cast<UIwidgetI*>(uiResources->widgetTrees.findWidget(uires::wid::W_AWARD_TROPHY));
    ASSERT_TRUE(popup && picture);
    for (const auto& c : cases) {
        profile->set(0).seenAwards = 0;
        for (int i = 0; i < LevelSetProgress::kCount; ++i)
            profile->set(0).resetLevel(i);
        LevelSetProgress& s = played(0, c.completed);
        popup->scale = 0.25f;
        map->enter(&s);
        map->onEvent(uires::evl::EVL_MAP_UNLOCK_CHECK);
        steps(2);
        ASSERT_EQ(MapMode::awardPopupState, 1) << c.completed;
        EXPECT_FLOAT_EQ(popup->scale, 1.0f) << c.completed;
        EXPECT_EQ(text(uires::wid::W_AWARD_CAPTION), uiResources->strings.get(c.caption)) << c.completed;
        EXPECT_EQ(text(uires::wid::W_AWARD_TEXT), uiResources->strings.get(c.text)) << c.completed;
        EXPECT_EQ(text(uires::wid::W_AWARD_HEADING), uiResources->strings.get(uires::str::STR_TROPHY_HEADING));
        const UIrect* r = uiResources->rects.get(c.picture);
        EXPECT_EQ(picture->sourceRect.x, r->x) << c.completed;
        EXPECT_EQ(picture->sourceRect.y, r->y) << c.completed;
        map->onEvent(uires::evl::EVL_MAP_TROPHY_CLOSED);
        steps(300);
    }
}

// The milestone popup says what happened: a challenge level lights one of the
// four lights on its set's volcano door, named by its challenge, and the
// fourth says that door opens.
TEST_F(MapModeOnProfile, TheMilestonePopupNamesTheDoorItsLightsOpen)
{
    const struct {
        int kind, completed, door;
        bool opens;
    } cases[] = {
        {0, 4, uires::str::STR_TITLE_FIREWORK_FUSES, false},  {0, 16, uires::str::STR_TITLE_FIREWORK_FUSES, true},
        {1, 8, uires::str::STR_TITLE_MEMORY_PAIRS, false},    {1, 16, uires::str::STR_TITLE_MEMORY_PAIRS, true},
        {2, 12, uires::str::STR_TITLE_POPPING_STACKS, false}, {2, 16, uires::str::STR_TITLE_POPPING_STACKS, true},
    };
    auto text = [](int id) {
        auto* t = dynamic_cast<UIwidgetT*>(uiResources->widgetTrees.findWidget(id));
        return t && t->text ? std::u16string(t->text) : std::u16string();
    };
    for (const auto& c : cases) {
        for (int k = 0; k < 3; ++k) {
            profile->set(k).seenAwards = 0;
            for (int i = 0; i < LevelSetProgress::kCount; ++i)
                profile->set(k).resetLevel(i);
        }
        LevelSetProgress& s = played(c.kind, c.completed);
        map->enter(&s);
        map->onEvent(uires::evl::EVL_MAP_UNLOCK_CHECK);
        steps(2);
        ASSERT_EQ(MapMode::awardPopupState, 1) << c.kind << " " << c.completed;
        const std::u16string door = uiResources->strings.get(c.door);
        const std::u16string body = text(uires::wid::W_AWARD_TEXT);
        EXPECT_NE(body.find(door), std::u16string::npos) << c.kind << " " << c.completed;
        EXPECT_EQ(body.find(u"opens") != std::u16string::npos, c.opens) << c.kind << " " << c.completed;
        // A challenge level lost on time counts as completed too: the popup
        // that follows it must not speak of winning.
        for (const std::u16string& words : {body, text(uires::wid::W_AWARD_CAPTION)})
            for (const char16_t* win : {u"won", u"Won", u"win", u"Win"})
                EXPECT_EQ(words.find(win), std::u16string::npos) << c.kind << " " << c.completed;
        map->onEvent(uires::evl::EVL_MAP_TROPHY_CLOSED);
        steps(300);
    }
}
