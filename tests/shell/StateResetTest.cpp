// Each layer's reset returns its program-wide state to its start, and every
// layer the shell links registers one, so the tests' main can run them all.
#include <gtest/gtest.h>

#include "audio/QMSound.h"
#include "engine/QMInput.h"
#include "engine/Random.h"
#include "engine/Settings.h"
#include "engine/WinShell.h"
#include "fx/FxGlobals.h"
#include "games/GamesState.h"
#include "games/fuse/Fusetastic.h"
#include "games/stall/FruitGame.h"
#include "games/stall/StallShop.h"
#include "platform/CrtRand.h"
#include "platform/StateReset.h"
#include "puzzle/Hud.h"
#include "puzzle/PuzzleGlobals.h"
#include "render/QMFont.h"
#include "shell/Game.h"
#include "shell/Loader.h"
#include "shell/MapMode.h"
#include "shell/ShellGlobals.h"
#include "state/GameState.h"
#include "ui/UIwidget.h"
#include "games/stall/ShopItemW.h"
#include "widgets/WidgetSlots.h"

TEST(StateReset, EveryLayerBelowTheApplicationRegistersItsReset)
{
    // The bound leaves App itself out, and a layer added to the enum below App is checked without
    // an edit here.
    for (int i = 0; i < static_cast<int>(StateLayer::App); ++i)
        EXPECT_TRUE(stateResetRegistered(static_cast<StateLayer>(i))) << "layer " << i;
}

// Works in three steps: give at least one value of each layer a changed setting, run all the
// resets, then compare with the starting values. A program-wide variable that gains a reset needs
// a line in both halves, since one that was never changed would pass whatever its reset does.
TEST(StateReset, ChangedStateOfEachLayerReturnsToItsStart)
{
    // The first draw is kept and a second one moves the sequence on, so the same number can be
    // expected again below only if the reset puts the sequence back. This needs the sequence to
    // stand at its start when the test begins.
    const int first = qmRand();
    qmRand();
    WinShell::state().quitRequested = true;
    Settings::sfxVolume = 3;
    QMSound::setMuted(true);
    uiGlobalAlpha = 17;
    UIroot::startup(800, 600);
    liveCoinCount = 4;
    sceneHour = 3.0f;
    // Static, so the pointer put into currentLevelSet still points at a living object after the
    // test body has ended.
    static LevelSetProgress set(0);
    currentLevelSet = &set;
    gameClickTimer = 250;
    LevelState::won = 1;
    LevelState::maxColumnHeight = 3;
    chainCounter = 9;
    popupShown = 1;
    challengeResults[1] = 5.0f;
    MapMode::viewIndex = 2;
    Game::loadingPhase = 0;
    loaderFinished.store(1);
    loaderPackPath = "elsewhere.qmp";
    ScreenFade::remaining = 10;
    Fusetastic::run().round = 3;
    Fusetastic::run().roundsTotal = 5;
    Fusetastic::run().lightsLit = 2;
    Fusetastic::run().litLights = 0b10;
    Fusetastic::run().roundResults[1] = FuseRoundResult{7, 4.5f};
    FruitGame::run().shop.selectedFeature = 128;
    FruitGame::run().shop.shopPanelFade = 0.5f;
    // What the two lambdas do does not matter; they only make the hooks non-null, so that the null
    // checks below mean something.
    stallShopHooks.setMaxCustomers = [](float) {};
    shopItemHooks.owned = [](int) { return true; };

    runStateResets();

    EXPECT_EQ(qmRand(), first);
    EXPECT_FALSE(WinShell::state().quitRequested);
    EXPECT_EQ(Settings::sfxVolume, 128);
    EXPECT_FALSE(QMSound::isMuted()) << "a muted run leaves the next one heard";
    EXPECT_EQ(uiGlobalAlpha, 256);
    EXPECT_EQ(uiMainRoot, nullptr);
    EXPECT_EQ(uiInput, nullptr);
    EXPECT_EQ(liveCoinCount, 0);
    EXPECT_EQ(sceneHour, 12.0f);
    EXPECT_EQ(currentLevelSet, nullptr);
    EXPECT_EQ(gameClickTimer, 0);
    EXPECT_EQ(LevelState::won, 0);
    EXPECT_EQ(LevelState::maxColumnHeight, 12);
    EXPECT_EQ(chainCounter, 0);
    EXPECT_EQ(popupShown, 0);
    // Not every start is zero: a result starts at -1, a volume at 128, the alpha at 256, the hour
    // at 12. A reset that merely cleared its memory would fail on these.
    EXPECT_EQ(challengeResults[1], -1.0f);
    EXPECT_EQ(MapMode::viewIndex, 0);
    EXPECT_EQ(Fusetastic::run().round, 0) << "a fuse level starts where the last one left its rounds";
    EXPECT_EQ(Fusetastic::run().roundsTotal, 0);
    EXPECT_EQ(Fusetastic::run().lightsLit, 0);
    EXPECT_EQ(Fusetastic::run().litLights, 0);
    EXPECT_EQ(Fusetastic::run().roundResults[1].tiles, 0);
    EXPECT_EQ(Fusetastic::run().roundResults[1].seconds, 0.0f);
    EXPECT_EQ(FruitGame::run().shop.selectedFeature, -1);
    EXPECT_EQ(FruitGame::run().shop.shopPanelFade, 0.0f);
    EXPECT_EQ(stallShopHooks.setMaxCustomers, nullptr);
    EXPECT_EQ(shopItemHooks.owned, nullptr);
    EXPECT_EQ(Game::loadingPhase, 1);
    EXPECT_EQ(loaderFinished.load(), 0);
    EXPECT_EQ(loaderPackPath, "data.qmp");
    EXPECT_EQ(ScreenFade::remaining, 0);
}

// A layer given to runStateResets is where the resets begin: from Fx upwards the level state goes
// back, while the settings lie below and keep the 3.
TEST(StateReset, TheGamesLayersResetLeavesTheLowerLayers)
{
    Settings::sfxVolume = 3;
    LevelState::won = 1;
    runStateResets(StateLayer::Fx);
    EXPECT_EQ(Settings::sfxVolume, 3);
    EXPECT_EQ(LevelState::won, 0);
}
