// The test-only game (TestGame.h) on the real Game with the sample data:
// added with its descriptor and nothing else, it plays a Firework Bay level
// started from the map and the popping stacks' volcano door, won and lost,
// through the real level screen. A campaign level pays its stars and money
// on its own panel, a won one is completed and unlocks the next, a lost
// one neither; a volcano challenge enters its door's top five and pays no
// money.
#include <gtest/gtest.h>

#include "TestGame.h"
#include "games/GameFactory.h"
#include "puzzle/PuzzleGlobals.h"
#include "shell/FlowRun.h"
#include "shell/MapMode.h"
#include "shell/ScreenSwitch.h"
#include "shell/ShellGlobals.h"
#include "shell/VolcanoMode.h"
#include "state/HighScores.h"
#include "state/LevelDef.h"
#include "state/PelnoraProfile.h"
#include "state/Profile.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "widgets/StatsPanels.h"

namespace {

// Firework Bay's second level: it has an award, which only the firework
// game pays, and its set waits for its award.
constexpr int kLevel = 1;
// Clicks that meet the level's goal.
constexpr int kGoal = 3;

class TestGamePlay : public FlowRun {
protected:
    void SetUp() override
    {
        FlowRun::SetUp();
        ASSERT_EQ(addGame(testBoardGame), "") << "the test game's descriptor serves";
        load();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(selectProfile(u"Seventh"));
    }

    static TestBoardGame* game() { return dynamic_cast<TestBoardGame*>(currentGameManager); }

    // The level, as a campaign row that names the test game plays it: its
    // kind and board mode, here with a short clock and goal.
    static void playWithTestGame(LevelDef& level)
    {
        level.kind = testgame::kKind;
        level.boardMode = testgame::kBoardMode;
        level.timeLimit = 20;
        level.goal = kGoal;
    }

    // Waits for the level's play to start, then clicks the board `clicks`
    // times and lets the level run to its end.
    void playLevel(int clicks)
    {
        ASSERT_TRUE(framesUntil([] { return onScreen(ScreenLevel) && game() && LevelState::countdown <= 0; }, 900))
            << "the test game's level starts on the level screen";
        for (int i = 0; i < clicks && !LevelState::won; ++i) {
            click(400, 400);
            frames(10);
        }
        EXPECT_EQ(game()->clicks, clicks) << "each click on the board is a move";
        ASSERT_TRUE(framesUntil([] { return LevelState::finished != 0; }, 2000)) << "the level ends";
    }

    LevelSetProgress& mapWithLevelOpen()
    {
        LevelSetProgress& set = currentProfile()->set(0);
        set.setCompleted(0);
        set.unlock(kLevel);
        set.current = kLevel;
        playWithTestGame(*set.level(kLevel));
        switchSubGame(ScreenMap, &set, true);
        EXPECT_TRUE(framesUntil([] { return onScreen(ScreenMap) && MapMode::unlockStep == 0; }, 900));
        frames(120);
        return set;
    }

    void startFromMap()
    {
        // The map's popups closed first (the hint at the other campaigns).
        ASSERT_TRUE(framesUntil(
            [this] {
                if (UIwidget* holder = uiResources->widgetTrees.get(uires::tree::TREE_POPUP_HOLDER);
                    holder && holder->parent && holder->isVisible())
                    if (UIwidget* close = findClickableIn(holder)) {
                        tryClickWidget(close);
                        frames(30);
                        return false;
                    }
                return findClickable(uires::evl::EVL_MAP_LEVEL_0 + kLevel) != nullptr;
            },
            900))
            << "the level's button shows";
        ASSERT_TRUE(clickId(uires::evl::EVL_MAP_LEVEL_0 + kLevel));
        // Play, once the chosen level's information has come in over it.
        ASSERT_TRUE(framesUntil([this] { return tryClickWidget(findClickable(uires::evl::EVL_MAP_PLAY)); }, 300))
            << "the map's Play button takes the click";
    }
};

TEST_F(TestGamePlay, AWonCampaignLevelPaysItsStarsAndMoneyIsCompletedAndUnlocksTheNext)
{
    LevelSetProgress& set = mapWithLevelOpen();
    ASSERT_TRUE(set.isLocked(kLevel + 1));
    const int money = currentProfile()->money, stars = set.stars + 5 * set.badges;
    ASSERT_NO_FATAL_FAILURE(startFromMap());
    ASSERT_NO_FATAL_FAILURE(playLevel(kGoal));
    EXPECT_TRUE(LevelState::won);
    EXPECT_TRUE(set.isCompleted(kLevel)) << "a won level of a game that pays no award is completed";
    // Its panel: 150 points and a fifth of them as the bonus, two
    // stars by the set's targets (150 and 250).
    EXPECT_EQ(continueFromResults(), 2);
    EXPECT_TRUE(framesUntil([] { return onScreen(ScreenMap); }, 900)) << "the level goes back to the map";
    EXPECT_EQ(currentProfile()->money, money + 180);
    EXPECT_EQ(set.stars + 5 * set.badges, stars + 2);
    EXPECT_EQ(levelRecord(0, kLevel).score, 180);
    EXPECT_TRUE(framesUntil([&] { return !set.isLocked(kLevel + 1) && MapMode::unlockStep == 0; }, 3000))
        << "the map unlocks the next level";
}

TEST_F(TestGamePlay, ALostCampaignLevelPaysItsStarAndMoneyAndUnlocksNothing)
{
    LevelSetProgress& set = mapWithLevelOpen();
    const int money = currentProfile()->money, stars = set.stars + 5 * set.badges;
    ASSERT_NO_FATAL_FAILURE(startFromMap());
    ASSERT_NO_FATAL_FAILURE(playLevel(1));
    EXPECT_TRUE(LevelState::lost) << "the clock runs out";
    EXPECT_FALSE(set.isCompleted(kLevel));
    EXPECT_EQ(continueFromResults(), 1) << "a lost level earns one star";
    EXPECT_TRUE(framesUntil([] { return onScreen(ScreenMap); }, 900));
    EXPECT_EQ(currentProfile()->money, money + 50);
    EXPECT_EQ(set.stars + 5 * set.badges, stars + 1);
    frames(600);
    EXPECT_TRUE(set.isLocked(kLevel + 1)) << "the next level stays locked";
}

// The popping stacks' door, its easy challenge played by the test game: won,
// then lost, each back at the volcano with its score in the door's top five.
TEST_F(TestGamePlay, AVolcanoDoorsChallengeIsWonAndLostAndEntersItsTopFive)
{
    PelnoraProfile* profile = currentProfile();
    for (int s = 0; s < 3; ++s)
        for (int i = 0; i < LevelSetProgress::kCount; ++i)
            profile->set(s).setCompleted(i);
    profile->refreshUnlocks(false);
    for (int s = 0; s < 3; ++s)
        profile->set(s).announced = profile->set(s).earned;
    profile->refreshUnlocks(false);
    switchSubGame(ScreenVolcano, nullptr, true);
    ASSERT_TRUE(framesUntil([] { return onScreen(ScreenVolcano) && volcanoScreen(); }, 600));
    LevelDef* level = volcanoScreen()->level(volcano::PoppingStacks, 0);
    ASSERT_NE(level, nullptr);
    playWithTestGame(*level);
    const int money = profile->money;
    for (const bool win : {true, false}) {
        SCOPED_TRACE(win ? "won" : "lost");
        VolcanoMode* v = volcanoScreen();
        ASSERT_NE(v, nullptr);
        v->onEvent(uires::evl::EVL_VOLCANO_DOOR_POPPING);
        frames(30);
        v->onEvent(uires::evl::EVL_VOLCANO_START_EASY);
        ASSERT_NO_FATAL_FAILURE(playLevel(win ? kGoal : 1));
        EXPECT_EQ(LevelState::won != 0, win);
        const int table = challengeTypeIndex();
        continueFromResults();
        EXPECT_TRUE(framesUntil([] { return onScreen(ScreenVolcano); }, 900)) << "the challenge goes back";
        bool entered = false;
        for (int place = 0; place < 5; ++place)
            entered |= topScore(table, place).score == (win ? 150 : 50);
        EXPECT_TRUE(entered) << "the challenge's score is in its door's top five";
    }
    EXPECT_EQ(profile->money, money) << "a volcano challenge pays no money";
}

} // namespace
