// The popping-stacks minigame on the real Game with the sample data: Tiki
// Jungle's fourth level started on the level screen, its introduction closed
// with the mouse, and every target the player sees clicked until the clock
// runs out and the level is won; the coins that arrived and the targets hit
// show on the HUD, and the won level hands back to the map.
#include <gtest/gtest.h>

#include "FlowRun.h"
#include "fx/FxGlobals.h"
#include "games/BashPlayer.h"
#include "games/bash/BashGame.h"
#include "puzzle/PuzzleGlobals.h"
#include "shell/ScreenSwitch.h"
#include "shell/ShellGlobals.h"
#include "state/PelnoraProfile.h"
#include "state/Profile.h"
#include "state/TextFormat.h"
#include "state/TileKinds.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidget.h"
#include "ui/UIwidgetT.h"

namespace {

// A coin box in sight on a column that stands still: the picture to keep.
bool coinBoxStandsUp(const BashGame& game)
{
    for (BashFrame* f : {game.front, game.back})
        for (Stack* c = f ? f->firstColumn : nullptr; c; c = c->rightColumn)
            for (const Tile* t = c->bottom; t; t = t->up)
                if (t->coin && t->coin->kind == 2 && c->yOffset == 0)
                    return true;
    return false;
}

class PlayThroughBash : public FlowRun {};

TEST_F(PlayThroughBash, TikiJunglesFirstPoppingStacksLevelIsWonWithTheMouse)
{
    load();
    leg("profile");
    ASSERT_TRUE(selectProfile(u"Bash"));
    PelnoraProfile* profile = currentProfile();
    ASSERT_NE(profile, nullptr);
    LevelSetProgress& set = profile->set(2);
    set.current = 3;
    currentLevelSet = &set;
    LevelDef* level = set.level(3);
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(level->kind, GameKind::kBash);

    leg("level");
    switchSubGame(ScreenLevel, level, true);
    ASSERT_TRUE(framesUntil([] { return onScreen(ScreenLevel); }, 600));
    auto* game = dynamic_cast<BashGame*>(currentGameManager);
    ASSERT_NE(game, nullptr) << "the popping-stacks kind plays the popping-stacks minigame";
    frames(90);
    screenshot("playthrough_bash_intro");
    ASSERT_TRUE(clickId(uires::evl::EVL_LEVEL_POPUP_CLOSED)) << "the introduction's Play button";
    ASSERT_TRUE(framesUntil([] { return LevelState::countdown <= 0 && LevelState::startDelay <= 0; }, 600))
        << "the level's countdown runs out";

    leg("targets");
    BashPlayer player(*game, input->state());
    drawEvery = 4 * kDrawEvery;
    bool shotFront = false, shotBoth = false;
    for (int n = 0; n < 12000 && !LevelState::won && !LevelState::lost;) {
        BashClick c;
        if (player.next(c)) {
            click(c.x, c.y);
            n += 2;
        } else {
            frame();
            ++n;
        }
        // The front row with a coin box standing up, then both rows in play.
        if (!shotFront && BashGame::run().targetsHit >= 2 && coinBoxStandsUp(*game)) {
            screenshot("playthrough_bash_front");
            shotFront = true;
        }
        if (!shotBoth && BashGame::run().progress >= 0.3f && game->front->tileCount() > 0 &&
            game->back->tileCount() > 0 && game->front->column(0)->yOffset == 0) {
            screenshot("playthrough_bash_both");
            shotBoth = true;
        }
    }
    drawEvery = kDrawEvery;
    ASSERT_TRUE(LevelState::won) << "after " << player.clicks << " clicks, " << LevelState::timeLeft << " s left, "
                                 << BashGame::run().targetsHit << " targets, " << BashGame::run().clocksHit
                                 << " clocks, " << BashGame::run().misses << " misses";
    EXPECT_TRUE(shotFront);
    EXPECT_TRUE(shotBoth);
    EXPECT_EQ(BashGame::run().misses, 0) << "the player clicks only targets";
    EXPECT_GT(BashGame::run().targetsHit, 10);
    frames(40);
    screenshot("playthrough_bash_won");
    ASSERT_TRUE(framesUntil([] { return liveCoinCount == 0; }, 600)) << "every coin arrives";
    EXPECT_GT(BashGame::run().coinsCollected, 0);
    // The game's drawing writes the HUD's numbers: a drawn frame after the
    // last coin.
    frames(kDrawEvery);
    char16_t expected[32];
    auto hud = [](int id) {
        const auto* w = dynamic_cast<UIwidgetT*>(uiResources->findWidget(uires::tree::TREE_POPPING_HUD, id));
        return w ? std::u16string(w->text) : std::u16string(u"(none)");
    };
    formatThousands(expected, 32, BashGame::run().coinsCollected * LevelState::difficultyMultiplier);
    EXPECT_EQ(hud(uires::wid::W_POPPING_COINS), std::u16string(expected)) << "the HUD shows the coins";
    formatThousands(expected, 32, BashGame::run().targetsHit);
    EXPECT_EQ(hud(uires::wid::W_POPPING_TARGETS), std::u16string(expected)) << "and the targets hit";

    continueFromResults("playthrough_bash_results");
    leg("back");
    ASSERT_TRUE(framesUntil([] { return onScreen(ScreenMap); }, 2000))
        << "the won level's results hand back to the map";
    EXPECT_TRUE(set.isCompleted(3));
    compareTrace("playthrough_bash");
}

// The volcano's popping-stacks door, opened by the set's four minigame levels
// won, played at its easy difficulty chosen on the door's page: a volcano
// challenge on the same game, won when its clock runs out, after which the
// volcano shows again.
TEST_F(PlayThroughBash, TheVolcanosPoppingStacksDoorIsPlayedToItsEnd)
{
    load();
    leg("profile");
    ASSERT_TRUE(selectProfile(u"Volcano"));
    PelnoraProfile* profile = currentProfile();
    ASSERT_NE(profile, nullptr);
    for (int i : {3, 7, 11, 15}) {
        profile->set(2).unlock(i);
        profile->set(2).setCompleted(i);
    }
    profile->save();

    leg("volcano");
    switchSubGame(ScreenVolcano, nullptr, true);
    ASSERT_TRUE(framesUntil([] { return onScreen(ScreenVolcano); }, 600));
    ASSERT_TRUE(framesUntil([] { return findClickable(uires::evl::EVL_VOLCANO_DOOR_POPPING) != nullptr; }, 1500))
        << "the earned door opens once its unlock is told";
    ASSERT_TRUE(clickId(uires::evl::EVL_VOLCANO_DOOR_POPPING));
    ASSERT_TRUE(framesUntil([] { return findClickable(uires::evl::EVL_VOLCANO_START_EASY) != nullptr; }, 600));
    frames(400);
    screenshot("playthrough_bash_volcano_door");
    ASSERT_TRUE(clickId(uires::evl::EVL_VOLCANO_START_EASY));

    leg("challenge");
    ASSERT_TRUE(framesUntil([] { return onScreen(ScreenLevel); }, 900));
    auto* game = dynamic_cast<BashGame*>(currentGameManager);
    ASSERT_NE(game, nullptr) << "the door plays the popping-stacks minigame";
    ASSERT_NE(LevelState::level, nullptr);
    EXPECT_TRUE(LevelState::level->volcanoChallenge);
    UIwidget* holder = uiResources->widgetTrees.get(uires::tree::TREE_POPUP_HOLDER);
    auto popupClose = [holder] { return holder && holder->parent ? findClickableIn(holder) : nullptr; };
    ASSERT_TRUE(framesUntil([&] { return LevelState::countdown <= 0 || popupClose(); }, 900));
    if (UIwidget* close = popupClose()) {
        EXPECT_TRUE(clickWidget(close));
    }
    ASSERT_TRUE(framesUntil([] { return LevelState::countdown <= 0 && LevelState::startDelay <= 0; }, 900));

    // The clocks are left alone: each would win back most of the time a
    // perfect player's challenge loses between them, for minutes on end.
    leg("targets");
    BashPlayer player(*game, input->state());
    player.takeClocks = false;
    drawEvery = 4 * kDrawEvery;
    bool shot = false;
    for (int n = 0; n < 10000 && !LevelState::won && !LevelState::lost;) {
        BashClick c;
        if (player.next(c)) {
            click(c.x, c.y);
            n += 2;
        } else {
            frame();
            ++n;
        }
        if (!shot && BashGame::run().progress >= 0.25f && game->back->tileCount() > 0 && game->front->tileCount() > 0) {
            screenshot("playthrough_bash_volcano_play");
            shot = true;
        }
    }
    drawEvery = kDrawEvery;
    ASSERT_TRUE(LevelState::won) << "after " << player.clicks << " clicks, " << LevelState::timeLeft << " s left";
    EXPECT_TRUE(shot);
    EXPECT_EQ(BashGame::run().misses, 0);
    EXPECT_GT(BashGame::run().targetsHit, 10);

    // The challenge's page, then the run's summary with its top five.
    continueFromResults("playthrough_bash_volcano_results");
    leg("back");
    if (!framesUntil([] { return onScreen(ScreenVolcano); }, 600))
        continueFromResults("playthrough_bash_volcano_summary");
    ASSERT_TRUE(framesUntil([] { return onScreen(ScreenVolcano); }, 3000))
        << "the run of one challenge ends on the volcano";
    ASSERT_TRUE(framesUntil([] { return findClickable(uires::evl::EVL_VOLCANO_DOOR_POPPING) != nullptr; }, 1500))
        << "its door is open again";
    frames(400);
    screenshot("playthrough_bash_volcano_end");
    compareTrace("playthrough_bash_volcano");
}

} // namespace
