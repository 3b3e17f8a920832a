// The map's level buttons: the rise with its single rumble and the shake,
// hover on locked buttons, the brightness rules, the marker's squash and the
// challenge frame index.
#include <gtest/gtest.h>

#include <memory>

#include "state/GameState.h"
#include "state/PelnoraProfile.h"
#include "support/FakeInput.h"
#include "widgets/LevelButtonW.h"

namespace {

int shakes = 0;

class LevelButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shakes = 0;
        MapShared::shake = [](float, float) { ++shakes; };
        MapShared::currentButton = nullptr;
        MapShared::phase = 0;
        set = std::make_unique<LevelSetProgress>(0);
        currentLevelSet = set.get();
        placeholder = std::make_unique<UIwidget>(UIrect{100, 300, 80, 80});
        placeholder->addChild(new UIwidget(UIrect{0, 0, 80, 80}));
    }
    void TearDown() override
    {
        currentLevelSet = nullptr;
        MapShared::shake = nullptr;
        for (auto& b : MapShared::buttons)
            b = nullptr;
    }
    LevelButtonW* button(int index) { return new LevelButtonW(placeholder.get(), index); }

    FakeInput input;
    std::unique_ptr<LevelSetProgress> set;
    std::unique_ptr<UIwidget> placeholder;
};

TEST_F(LevelButtonTest, RisesInTwoSecondsWithOneRumbleAndAShakeEveryStep)
{
    LevelButtonW* b = button(0);
    for (int i = 0; i < 10; ++i)
        b->update(16);
    EXPECT_EQ(b->rise, 0.0f);
    EXPECT_EQ(shakes, 0);
    set->unlock(0);
    int steps = 0;
    while (b->rise < 1 && steps < 1000) {
        b->update(16);
        ++steps;
    }
    EXPECT_EQ(b->rumbles, 1);
    EXPECT_EQ(shakes, steps);
    EXPECT_NEAR(steps * 0.016f, 2.0f, 0.02f);
    b->update(16);
    EXPECT_EQ(shakes, steps);
}

TEST_F(LevelButtonTest, LockedButtonNeverHovers)
{
    LevelButtonW* b = button(0);
    placeholder->update(16);
    input.moveTo(static_cast<int>(b->absX + 40), static_cast<int>(b->absY + 40));
    placeholder->update(16);
    EXPECT_FALSE(b->hovered);
    EXPECT_EQ(b->hoverGlow, 0.0f);
    set->unlock(0);
    placeholder->update(16);
    EXPECT_TRUE(b->hovered);
}

TEST_F(LevelButtonTest, CompletedLevelBrightensOnlyAfterBurstOrWithItsNextOpen)
{
    const struct {
        int index;
        bool nextOpen, burst;
        float after;
    } cases[] = {
        {3, false, false, 0.5f},
        {3, true, false, 1.0f},
        {3, false, true, 1.0f},
        {19, false, false, 1.0f},
    };
    for (const auto& c : cases) {
        set = std::make_unique<LevelSetProgress>(0);
        currentLevelSet = set.get();
        set->unlock(c.index);
        set->setCompleted(c.index);
        if (c.nextOpen)
            set->unlock(c.index + 1);
        LevelButtonW* b = button(c.index);
        if (c.burst)
            b->burst();
        for (int i = 0; i < 60; ++i)
            b->update(16);
        EXPECT_FLOAT_EQ(b->brightness, c.after) << c.index;
    }
}

TEST_F(LevelButtonTest, MarkerSquashesAtTheBottomOfItsBounce)
{
    float w = 0, h = 0, lift = 0;
    LevelButtonW::markerSize(1.0f, w, h, lift);
    EXPECT_FLOAT_EQ(w, 1.25f * 48);
    EXPECT_FLOAT_EQ(h, 0.75f * 64);
    EXPECT_FLOAT_EQ(lift, 0);
    LevelButtonW::markerSize(0.0f, w, h, lift);
    EXPECT_FLOAT_EQ(w, 48);
    EXPECT_FLOAT_EQ(lift, 1);
}

TEST_F(LevelButtonTest, ChallengeFrameStaysInsideItsTable)
{
    for (float t : {0.0f, 0.124f, 0.125f, 0.5f, 0.999f, 1.0f}) {
        const int n = LevelButtonW::challengeFrame(t);
        EXPECT_GE(n, 0);
        EXPECT_LE(n, 7) << t;
    }
    EXPECT_EQ(LevelButtonW::challengeFrame(0.125f), 1);
    EXPECT_FLOAT_EQ(LevelButtonW::bobValue(0.25f), 0.0f);
    EXPECT_FLOAT_EQ(LevelButtonW::bobValue(0.75f), 1.0f);
    EXPECT_FLOAT_EQ(LevelButtonW::bobValue(0.5f), 0.5f);
}

} // namespace
