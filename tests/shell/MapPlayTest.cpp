// The map's Play! on the real game when the map opens on an unlock: the
// store has Tiki Jungle's first two levels done and the third still locked,
// as a store reads back after the second level is won. The map shows no
// Play! that would take no press while the unlock is due or runs, and once
// the third level has opened, the second level chosen with the mouse plays
// on Play!.
#include <gtest/gtest.h>

#include "FlowRun.h"
#include "shell/MapMode.h"
#include "shell/ScreenSwitch.h"
#include "shell/SubGame.h"
#include "state/GameState.h"
#include "state/PelnoraProfile.h"
#include "state/Profile.h"
#include "puzzle/PuzzleGlobals.h"
#include "ui/UILookup.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidget.h"
#include "widgets/LevelButtonW.h"
#include "widgets/WidgetSlots.h"

namespace {

class MapPlay : public FlowRun {};

// The Play! button's middle, when the button shows on the main root.
bool playShows(UIpoint& at)
{
    UIwidget* tree = uiTree(uires::tree::TREE_MAP_PLAY);
    if (!tree || !tree->parent || !tree->isVisible() || tree->alpha <= 0)
        return false;
    at = UIpoint{static_cast<int>(tree->absX + tree->w / 2), static_cast<int>(tree->absY + tree->h / 2)};
    return true;
}

TEST_F(MapPlay, APlayShownWhileTheMapOpensTheNextLevelTakesItsPressAndPlaysTheChosenLevel)
{
    load();
    ASSERT_TRUE(selectProfile(u"Chooser"));
    drawEvery = 0;
    LevelSetProgress& set = currentProfile()->set(2);
    for (int i = 0; i < 2; ++i) {
        set.unlock(i);
        set.setCompleted(i);
    }
    ASSERT_TRUE(set.isLocked(2));
    switchSubGame(ScreenFrontend, nullptr, true);
    ASSERT_TRUE(framesUntil([] { return onScreen(ScreenFrontend); }, 600));
    frames(120);
    ASSERT_TRUE(clickId(uires::evl::EVL_FRONT_TIKI_MAP));

    // From the map's first step until the third level has opened, every
    // Play! the map shows takes a press there.
    int shownDead = 0;
    ASSERT_TRUE(framesUntil(
        [&] {
            UIpoint at;
            if (ScreenState::currentScreen == ScreenState::subGames[ScreenMap] && playShows(at)) {
                const ClickRoute route = routeClick(at);
                if (!route.target || route.target->clickId != uires::evl::EVL_MAP_PLAY)
                    ++shownDead;
            }
            return !set.isLocked(2) && MapMode::unlockStep == 0;
        },
        1200));
    EXPECT_EQ(shownDead, 0) << "steps in which Play! showed and a press on it would be lost";
    frames(60);

    // The second level chosen with its button, then Play!: the level starts.
    LevelButtonW* second = MapShared::buttons[1];
    ASSERT_NE(second, nullptr);
    click(static_cast<int>(second->absX + second->w / 2), static_cast<int>(second->absY + second->h / 2));
    frames(30);
    EXPECT_EQ(set.current, 1);
    ASSERT_TRUE(clickId(uires::evl::EVL_MAP_PLAY));
    ASSERT_TRUE(framesUntil([] { return onScreen(ScreenLevel); }, 120)) << "Play! starts the level";
    EXPECT_EQ(LevelState::level, set.level(1));
}

// The shop button is on the maps whose games have a shop, once a level of
// the set is played; it plays the chosen level with the alternate start,
// which opens the game's shop first. The firework bay has none.
TEST_F(MapPlay, TheShopButtonOfAPlayedBeachOrJunglePlaysTheLevelWithTheAlternateStart)
{
    load();
    ASSERT_TRUE(selectProfile(u"Shopper"));
    drawEvery = 0;
    const struct {
        int kind, sign;
        bool shop;
    } cases[] = {{0, uires::evl::EVL_FRONT_FIREWORK_MAP, false},
                 {1, uires::evl::EVL_FRONT_SMOOTHIE_MAP, true},
                 {2, uires::evl::EVL_FRONT_TIKI_MAP, true}};
    for (const auto& c : cases) {
        LevelSetProgress& set = currentProfile()->set(c.kind);
        for (int i = 0; i < 3; ++i) {
            set.unlock(i);
            set.setCompleted(i);
        }
        set.unlock(3);
        switchSubGame(ScreenFrontend, nullptr, true);
        ASSERT_TRUE(framesUntil([] { return onScreen(ScreenFrontend); }, 600));
        frames(120);
        ASSERT_TRUE(clickId(c.sign));
        ASSERT_TRUE(framesUntil([] { return onScreen(ScreenMap); }, 600));
        frames(300); // the entrance and the hint
        EXPECT_EQ(findClickable(uires::evl::EVL_MAP_PLAY_ALT) != nullptr, c.shop) << c.kind;
        if (!c.shop)
            continue;
        ASSERT_TRUE(clickId(uires::evl::EVL_MAP_PLAY_ALT));
        ASSERT_TRUE(framesUntil([] { return onScreen(ScreenLevel); }, 120)) << c.kind;
        EXPECT_TRUE(MapMode::startedWithAlternate) << c.kind;
        EXPECT_EQ(LevelState::level, set.level(3)) << c.kind;
    }
}

} // namespace
