// The fuse minigame on the real Game with the sample data: Firework Bay's
// fourth level started on the level screen, its introduction closed with the
// mouse, and its five rounds played to their end by the fuse player's mouse
// moves: each round's light pays the score counter, the next round is dealt,
// the last round wins the level with the bonus of a run without passes, and
// the won level hands back to the map.
#include <gtest/gtest.h>

#include "FlowRun.h"
#include "fx/FxGlobals.h"
#include "games/FusePlayer.h"
#include "games/fuse/Fusetastic.h"
#include "puzzle/PuzzleGlobals.h"
#include "shell/ScreenSwitch.h"
#include "shell/ShellGlobals.h"
#include "state/PelnoraProfile.h"
#include "state/Profile.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "widgets/WidgetSlots.h"

namespace {

class PlayThroughFuse : public FlowRun {};

TEST_F(PlayThroughFuse, TheCampaignsFuseLevelIsWonRoundByRoundWithTheMouse)
{
    load();
    leg("profile");
    ASSERT_TRUE(selectProfile(u"Fuse"));
    PelnoraProfile* profile = currentProfile();
    ASSERT_NE(profile, nullptr);
    LevelSetProgress& set = profile->set(0);
    set.current = 3;
    currentLevelSet = &set;
    LevelDef* level = set.level(3);
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(level->kind, 0xA000000);

    leg("level");
    switchSubGame(ScreenLevel, level, true);
    ASSERT_TRUE(framesUntil([] { return onScreen(ScreenLevel); }, 600));
    auto* game = dynamic_cast<Fusetastic*>(currentGameManager);
    ASSERT_NE(game, nullptr) << "the fuse kind plays the fuse minigame";
    // The steps before Play decide the deals: after these 91 every round is
    // one the fuse player plans whole (it passes none, and a deal it cannot
    // plan would leave the round unplayed).
    frames(91);
    screenshot("playthrough_fuse_intro");
    ASSERT_TRUE(clickId(uires::evl::EVL_LEVEL_POPUP_CLOSED)) << "the introduction's Play button";
    ASSERT_TRUE(framesUntil([] { return Fusetastic::run().round == 1; }, 600)) << "round 1 is dealt";

    FusePlayer player;
    drawEvery = 4 * kDrawEvery;
    int paid = 0;
    for (int k = 0; k < Fusetastic::kLights; ++k) {
        leg("round " + std::to_string(k + 1));
        for (int n = 0; n < 6000 && Fusetastic::run().lightsLit == k && !LevelState::finished;) {
            FuseMove move;
            if (player.next(*game, move)) {
                drag(move.pressX, move.pressY, move.dropX, move.dropY);
                n += 11;
                if (k == 0 && player.movesMade == 3) {
                    frames(20);
                    screenshot("playthrough_fuse_round");
                }
            } else {
                frame();
                ++n;
            }
        }
        ASSERT_EQ(Fusetastic::run().lightsLit, k + 1)
            << "round " << Fusetastic::run().round << " after " << player.movesMade << " moves, "
            << LevelState::timeLeft << " s left";
        // Light k pays 10 (k + 1): no round was passed.
        paid += 10 * (k + 1);
        if (k == 0) {
            ASSERT_TRUE(framesUntil([&] { return LevelState::powerupPoints >= paid; }, 600))
                << "light 0's coin pays 10: " << LevelState::powerupPoints;
            ASSERT_TRUE(framesUntil([] { return Fusetastic::run().round == 2; }, 600)) << "round 2 follows";
            frames(60);
            screenshot("playthrough_fuse_second_round");
        }
    }
    drawEvery = kDrawEvery;
    ASSERT_TRUE(framesUntil([] { return LevelState::won; }, 600)) << "the last round's empty board wins the level";
    frames(30);
    screenshot("playthrough_fuse_won");
    // The five lights and, with no round passed, five bonus coins of 5.
    paid += 5 * 5;
    ASSERT_TRUE(framesUntil([] { return liveCoinCount == 0; }, 900)) << "every light's coin arrives";
    EXPECT_EQ(LevelState::powerupPoints, paid);
    EXPECT_EQ(Fusetastic::run().litLights, 0);

    continueFromResults("playthrough_fuse_results");
    leg("back");
    ASSERT_TRUE(framesUntil([] { return onScreen(ScreenMap); }, 3000))
        << "the won level's results hand back to the map";
    EXPECT_TRUE(set.isCompleted(3));
    compareTrace("playthrough_fuse");
}

} // namespace
