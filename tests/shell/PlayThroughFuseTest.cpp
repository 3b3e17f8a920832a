// The fuse minigame on the real Game with the sample data: Firework Bay's
// fourth level started on the level screen, its introduction closed with the
// mouse, and its first round played to its end by the fuse player's mouse
// moves: the round's light pays the score counter and the next round is dealt.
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

bool on(int screen) { return ScreenState::currentScreen == ScreenState::subGames[screen] && fadeFinished(); }

class PlayThroughFuse : public FlowRun {};

TEST_F(PlayThroughFuse, TheFirstRoundOfTheCampaignsFuseLevelIsPlayedToItsEndWithTheMouse)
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
    ASSERT_TRUE(framesUntil([] { return on(ScreenLevel); }, 600));
    auto* game = dynamic_cast<Fusetastic*>(currentGameManager);
    ASSERT_NE(game, nullptr) << "the fuse kind plays the fuse minigame";
    frames(90);
    screenshot("playthrough_fuse_intro");
    ASSERT_TRUE(clickId(uires::evl::EVL_LEVEL_POPUP_CLOSED)) << "the introduction's Play button";
    ASSERT_TRUE(framesUntil([] { return Fusetastic::round == 1; }, 600)) << "round 1 is dealt";

    leg("round");
    FusePlayer player;
    drawEvery = 4 * kDrawEvery;
    for (int n = 0; n < 6000 && Fusetastic::lightsLit == 0 && !LevelState::finished;) {
        FuseMove move;
        if (player.next(*game, move)) {
            drag(move.pressX, move.pressY, move.dropX, move.dropY);
            n += 11;
            if (player.movesMade == 3) {
                frames(20);
                screenshot("playthrough_fuse_round");
            }
        } else {
            frame();
            ++n;
        }
    }
    drawEvery = kDrawEvery;
    ASSERT_EQ(Fusetastic::lightsLit, 1) << "after " << player.movesMade << " moves";
    ASSERT_TRUE(framesUntil([] { return LevelState::powerupPoints >= 10; }, 600))
        << "light 0's coin pays 10: " << LevelState::powerupPoints << " paused " << int(LevelState::paused) << " coins "
        << liveCoinCount << " finished " << int(LevelState::finished);
    ASSERT_TRUE(framesUntil([] { return Fusetastic::round == 2; }, 600)) << "round 2 follows";
    frames(60);
    screenshot("playthrough_fuse_second_round");
    compareTrace("playthrough_fuse");
}

} // namespace
