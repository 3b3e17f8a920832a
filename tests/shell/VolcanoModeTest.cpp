// The volcano area's rules: which doors the earned unlocks open, the order in
// which new unlocks are announced, builder runs as one permutation of the
// three builders, the run queue's bounds and leaving once.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/Random.h"
#include "platform/CrtRand.h"
#include "state/GameState.h"
#include "shell/PlaceholderScreen.h"
#include "shell/ScreenSwitch.h"
#include "shell/ShellGlobals.h"
#include "shell/VolcanoMode.h"
#include "state/HighScores.h"
#include "state/LevelDef.h"
#include "state/PelnoraProfile.h"
#include "support/TestRegistry.h"

namespace {

class Volcano : public ::testing::Test {
protected:
    void SetUp() override
    {
        GlobalSettings::loaded = false;
        loadGlobalSettings();
        setProfileFactory(&createPelnoraProfile);
        ASSERT_TRUE(selectProfile(u"Lava"));
        for (int i = 0; i < ScreenCount; ++i)
            ScreenState::subGames[i] = &stand[i];
        ScreenState::subGames[ScreenVolcano] = &screen;
    }
    void TearDown() override
    {
        shutdownProfiles();
        setProfileFactory(nullptr);
        GlobalSettings::loaded = false;
        resetShellState();
        resetScreenSwitch();
        qmSrand(1);
    }
    PelnoraProfile& p() { return *currentProfile(); }

    testsupport::ScopedRegistryHome home{"volcano"};
    PlaceholderScreen stand[ScreenCount] = {PlaceholderScreen(0), PlaceholderScreen(1), PlaceholderScreen(2),
                                            PlaceholderScreen(3), PlaceholderScreen(4)};
    VolcanoMode screen;
};

} // namespace

TEST_F(Volcano, ADoorWhoseUnlockIsNotEarnedIgnoresItsCommand)
{
    screen.onEvent(226);
    EXPECT_EQ(screen.chosenKind, -1);
    p().fruitSet.earned = 0x80;
    screen.onEvent(226);
    EXPECT_EQ(screen.chosenKind, 226);
    EXPECT_EQ(screen.chosenDifficulty, -1);
    screen.onEvent(223);
    EXPECT_EQ(screen.chosenKind, 226) << "the easy run needs its own bit";
    EXPECT_FALSE(volcano::commandEnabled(nullptr, 226));
    EXPECT_FALSE(volcano::commandEnabled(&p(), 999));
}

TEST_F(Volcano, NewUnlocksAreAnnouncedInTheirOrder)
{
    struct Case {
        int fruit, tiki, firework;
        int set, bit;
    } cases[] = {
        {0x10, 0x400, 0, 2, 0x400},    {0x10 | 0x200, 0x200, 0, 1, 0x200},
        {0x10 | 0x800, 0, 0, 1, 0x10}, {0x20, 0, 0x800, 0, 0x800},
        {0x40, 0, 0x4000, 0, 0x4000},  {0x40 | 0x80, 0, 0, 1, 0x40},
        {1, 0x80, 0, 2, 0x80},         {0, 2, 1, 2, 2},
        {0, 0, 0x100, 0, 0x100},       {0, 0, 0, -1, 0},
    };
    for (const Case& c : cases) {
        p().fruitSet.newUnlocks = c.fruit;
        p().tikiSet.newUnlocks = c.tiki;
        p().fireworkSet.newUnlocks = c.firework;
        int set = -1, bit = 0;
        EXPECT_EQ(volcano::findNewUnlock(p(), set, bit), c.set >= 0);
        if (c.set >= 0) {
            EXPECT_EQ(set, c.set) << c.fruit << " " << c.tiki << " " << c.firework;
            EXPECT_EQ(bit, c.bit) << c.fruit << " " << c.tiki << " " << c.firework;
        }
    }
}

TEST_F(Volcano, ABuilderRunQueuesTheThreeBuildersOfOneDifficultyInChangingOrders)
{
    std::set<std::vector<LevelDef*>> orders;
    for (int run = 0; run < 12; ++run) {
        screen.enter(nullptr);
        // Entering recomputes the earned bits from the levels played; this
        // profile has earned the medium run.
        p().fruitSet.earned = 0x20;
        screen.onEvent(224);
        screen.onEvent(240);
        std::vector<LevelDef*> q(screen.queue.begin(), screen.queue.end());
        std::vector<LevelDef*> want = {screen.level(volcano::FruitBuilder, 1),
                                       screen.level(volcano::FireworkBuilder, 1),
                                       screen.level(volcano::DoraZivadoz, 1)};
        EXPECT_TRUE(std::is_permutation(q.begin(), q.end(), want.begin()));
        for (LevelDef* l : q)
            EXPECT_EQ(l->endless, 0);
        EXPECT_EQ(challengeDifficulty(), 1);
        EXPECT_EQ(challengeTypeIndex(), 1);
        EXPECT_EQ(screen.runPosition, 0);
        EXPECT_EQ(ScreenState::currentScreen, &stand[ScreenLevel]);
        orders.insert(q);
    }
    EXPECT_GT(orders.size(), 1u);
}

TEST_F(Volcano, TheRunQueueEndsAfterItsThreeEntries)
{
    screen.enter(nullptr);
    p().fruitSet.earned = 0x10;
    screen.onEvent(223);
    screen.onEvent(240);
    for (int i = 1; i < 3; ++i) {
        EXPECT_TRUE(screen.hasNextChallenge());
        screen.nextChallenge();
        EXPECT_EQ(screen.runPosition, i);
    }
    EXPECT_FALSE(screen.hasNextChallenge());
    screen.nextChallenge();
    EXPECT_EQ(screen.runPosition, 2);
    EXPECT_EQ(requestedSubGame(), ScreenVolcano);
    EXPECT_EQ(screen.queuedChallengeMode(3), -1);
    EXPECT_EQ(screen.queuedChallengeMode(-1), -1);
}

TEST_F(Volcano, ASingleBuilderIsEndlessAndLeavingHappensOnce)
{
    screen.enter(nullptr);
    p().tikiSet.earned = 0x80;
    screen.onEvent(228);
    screen.onEvent(237);
    EXPECT_EQ(screen.queue[0], screen.level(volcano::DoraZivadoz, 2));
    EXPECT_EQ(screen.queue[0]->endless, 1);
    EXPECT_EQ(screen.queue[1], nullptr);
    EXPECT_EQ(challengeTypeIndex(), 4);
    EXPECT_EQ(currentLevelSet, &p().tikiSet);

    screen.enter(nullptr);
    screen.onEvent(233);
    EXPECT_TRUE(screen.busy);
    EXPECT_EQ(ScreenState::currentScreen, &stand[ScreenFrontend]);
    screen.onEvent(228);
    EXPECT_EQ(screen.chosenKind, -1) << "events after leaving are ignored";
}
