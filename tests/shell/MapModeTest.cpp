// The campaign map headless: the scroll target, the view clamps, the arrows,
// choosing a level, and the unlock steps driven by fake button values.
#include <gtest/gtest.h>

#include <memory>

#include "engine/QMInput.h"
#include "shell/MapMode.h"
#include "shell/ShellGlobals.h"
#include "state/GameState.h"
#include "state/PelnoraProfile.h"
#include "support/FakeInput.h"
#include "ui/UINames.h"
#include "widgets/LevelButtonW.h"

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

TEST_F(MapModeTest, UnlockRunsItsStepsOnTheButtonsValues)
{
    progress(2);
    set->setCompleted(2); // level 2 just won, level 3 still locked
    map->enter(set.get());
    ASSERT_EQ(set->current, 2);
    EXPECT_EQ(MapMode::hintTimer, -1.0f); // the map's script asks for the unlock
    map->onEvent(uires::evl::EVL_MAP_UNLOCK_CHECK);
    EXPECT_EQ(MapMode::unlockStep, 2);
    fakeGlow[2] = 0.5f;
    steps(1);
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

} // namespace
