// The memory-pairs minigame on the real Game with the sample data: Smoothie
// Beach's fourth level started on the level screen, its introduction closed
// with the mouse, and every pair found by the memory player's clicks until
// the board is empty and the level is won; the coins the pairs paid show on
// the HUD, the results page counts them and pays them as money on continue,
// and the best score is read back after the run.
#include <gtest/gtest.h>

#include "FlowRun.h"
#include "fx/FxGlobals.h"
#include "games/SnapPlayer.h"
#include "games/snap/SnapGame.h"
#include "puzzle/PuzzleGlobals.h"
#include "shell/ScreenSwitch.h"
#include "shell/ShellGlobals.h"
#include "state/HighScores.h"
#include "state/PelnoraProfile.h"
#include "state/Profile.h"
#include "state/TextFormat.h"
#include "state/TileKinds.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidgetT.h"
#include "games/snap/SnapResults.h"
#include "widgets/StatsPanels.h"

namespace {

class PlayThroughSnap : public FlowRun {};

TEST_F(PlayThroughSnap, SmoothieBeachsFirstMemoryLevelIsClearedWithTheMouse)
{
    load();
    leg("profile");
    ASSERT_TRUE(selectProfile(u"Snap"));
    PelnoraProfile* profile = currentProfile();
    ASSERT_NE(profile, nullptr);
    LevelSetProgress& set = profile->set(1);
    set.current = 3;
    currentLevelSet = &set;
    LevelDef* level = set.level(3);
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(level->kind, GameKind::kSnap);

    leg("level");
    switchSubGame(ScreenLevel, level, true);
    ASSERT_TRUE(framesUntil([] { return onScreen(ScreenLevel); }, 600));
    auto* game = dynamic_cast<SnapGame*>(currentGameManager);
    ASSERT_NE(game, nullptr) << "the memory-pairs kind plays the memory-pairs minigame";
    frames(90);
    screenshot("playthrough_snap_intro");
    ASSERT_TRUE(clickId(uires::evl::EVL_LEVEL_POPUP_CLOSED)) << "the introduction's Play button";
    ASSERT_TRUE(
        framesUntil([&] { return LevelState::countdown <= 0 && game->board && game->board->tileCount() == 30; }, 600))
        << "the first thirty cards are dealt";

    leg("pairs");
    SnapPlayer player;
    drawEvery = 4 * kDrawEvery;
    bool shotTurned = false;
    for (int n = 0; n < 7000 && !LevelState::won && !LevelState::lost;) {
        SnapClick c;
        if (player.next(*game, c)) {
            moveTo(c.x, c.y, 3);
            click(c.x, c.y);
            n += 5;
            // Two different faces up, over a board the first pairs have thinned.
            if (!shotTurned && SnapGame::run().pairsFound >= 3 && game->firstPick && game->secondPick &&
                game->firstPick->face != game->secondPick->face) {
                frames(20);
                screenshot("playthrough_snap_turned");
                shotTurned = true;
            }
        } else {
            frame();
            ++n;
        }
    }
    drawEvery = kDrawEvery;
    ASSERT_TRUE(LevelState::won) << "after " << player.clicks << " clicks, " << LevelState::goalLeft << " pairs left";
    EXPECT_TRUE(shotTurned);
    EXPECT_EQ(SnapGame::run().pairsFound, level->goal);
    frames(40);
    screenshot("playthrough_snap_won");
    ASSERT_TRUE(framesUntil([] { return liveCoinCount == 0; }, 600)) << "every pair's coins arrive";
    EXPECT_GT(SnapGame::run().coins, 0);
    const auto* coins =
        dynamic_cast<UIwidgetT*>(uiResources->findWidget(uires::tree::TREE_SNAP_HUD, uires::wid::W_SNAP_COINS));
    ASSERT_NE(coins, nullptr);
    // The HUD is written at the end of each step.
    frame();
    char16_t expected[32];
    formatThousands(expected, 32, SnapGame::run().coins);
    EXPECT_EQ(std::u16string(coins->text), std::u16string(expected)) << "the HUD shows the coins";

    // The results count the coins and the time bonus; continue pays the
    // total as money and keeps it as the level's best score.
    const int moneyBefore = profile->money;
    EXPECT_EQ(continueFromResults("playthrough_snap_results"), 3) << "more than half the time was left";
    ASSERT_NE(snapPanel(), nullptr);
    const int total = static_cast<int>(snapPanel()->total);
    EXPECT_GE(total, SnapGame::run().coins);
    EXPECT_EQ(profile->money, moneyBefore + total);
    leg("back");
    ASSERT_TRUE(framesUntil([] { return onScreen(ScreenMap); }, 2000)) << "the won level hands back to the map";
    EXPECT_TRUE(set.isCompleted(3));
    const std::u16string name(profile->name());
    shutdownGame();
    compareTrace("playthrough_snap");
    // Read back as the next run reads them.
    ASSERT_TRUE(loadHighScores());
    EXPECT_EQ(levelRecord(1, 3).score, total);
    EXPECT_EQ(std::u16string(levelRecord(1, 3).name), name);
    ASSERT_TRUE(selectProfile(name.c_str()));
    EXPECT_EQ(currentProfile()->money, moneyBefore + total);
}

} // namespace
