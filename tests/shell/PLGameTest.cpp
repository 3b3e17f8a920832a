// The level screen headless on the harness board: the controller by kind,
// the pause guards, the offered items, the spotlight, the celebration bursts
// and the way back to the map with the progress in the level set.
#include <gtest/gtest.h>

#include <memory>

#include "fx/Fireworks.h"
#include "fx/FxGlobals.h"
#include "puzzle/BoardHarness.h"
#include "puzzle/PuzzleGlobals.h"
#include "shell/PLGame.h"
#include "shell/ScreenSwitch.h"
#include "shell/ShellGlobals.h"
#include "state/GameState.h"
#include "state/LevelDef.h"
#include "state/PelnoraProfile.h"
#include "ui/UINames.h"

namespace {

// Stands in for the map the level screen returns to.
class MapStub : public SubGame {
public:
    int onEvent(int) override { return 0; }
    void enter(void* p) override
    {
        entered = p;
        ++entries;
    }
    void leave(int) override {}
    void update(int) override {}
    void preDraw(QMGraphics*) override {}
    void drawScene() override {}
    void drawSceneOverlay() override {}
    void draw(QMGraphics*) override {}
    void* entered = nullptr;
    int entries = 0;
};

bool popupUp = false;
bool withResults = false;

class PLGameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetShellState();
        ScreenState::subGames[ScreenMap] = &map;
        popupUp = false;
        withResults = false;
        PLGame::popupShown = [] { return popupUp; };
        PLGame::hasResultsPanel = [](int) { return withResults; };
        harness = std::make_unique<BoardHarness>(BoardHarness::Options{});
        screen = std::make_unique<PLGame>();
        set = std::make_unique<LevelSetProgress>(2);
        currentLevelSet = set.get();
    }
    void TearDown() override
    {
        screen.reset();
        harness.reset();
        currentLevelSet = nullptr;
        PLGame::popupShown = nullptr;
        PLGame::hasResultsPanel = nullptr;
        levelHooks = LevelHooks{};
        resetShellState();
    }
    void enter(int kind, int boardMode = 2)
    {
        harness->level().kind = kind;
        harness->level().boardMode = boardMode;
        screen->enter(&harness->level());
    }
    void steps(int n)
    {
        for (int i = 0; i < n; ++i)
            screen->update(16);
    }
    // Past the countdown, into play.
    void play() { steps(400); }
    // Steps until the decided level has finished (its board settled).
    int finish()
    {
        int n = 0;
        while (!LevelState::finished && n < 2000) {
            screen->update(16);
            ++n;
        }
        return n;
    }

    MapStub map;
    std::unique_ptr<BoardHarness> harness;
    std::unique_ptr<PLGame> screen;
    std::unique_ptr<LevelSetProgress> set;
};

TEST_F(PLGameTest, ControllerSlotByKind)
{
    const struct {
        int kind, slot;
    } cases[] = {{0, 0},         {1, 1},         {0x1000000, 1}, {2, 2},   {0x8000000, 3},
                 {0x9000000, 4}, {0xA000000, 5}, {3, -1},        {-1, -1}, {0x7000000, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(PLGame::controllerSlot(c.kind), c.slot) << std::hex << c.kind;
}

TEST_F(PLGameTest, UnknownKindKeepsThePreviousController)
{
    enter(2);
    GameManager* tiki = screen->currentController();
    EXPECT_EQ(tiki, screen->controller(2));
    EXPECT_EQ(currentGameManager, tiki);
    enter(0x7777);
    EXPECT_EQ(screen->currentController(), tiki);
    enter(0);
    EXPECT_EQ(screen->currentController(), screen->controller(0));
    EXPECT_EQ(liveCoinCount, 0);
}

TEST_F(PLGameTest, PauseGuards)
{
    enter(2);
    play();
    // Escape under a popup does nothing.
    popupUp = true;
    uiInput->pushKey(KeyEscape);
    steps(1);
    EXPECT_FALSE(screen->pauseShown);
    popupUp = false;
    // A level already paused (an offer) does not stack the pause page.
    LevelState::paused = 1;
    screen->onEvent(uires::evl::EVL_PAUSE);
    EXPECT_FALSE(screen->pauseShown);
    LevelState::paused = 0;
    // Escape in play pauses; resuming restores the earlier paused value.
    uiInput->pushKey(KeyEscape);
    steps(1);
    EXPECT_TRUE(screen->pauseShown);
    EXPECT_EQ(LevelState::paused, 1);
    screen->onEvent(uires::evl::EVL_RESUME);
    EXPECT_FALSE(screen->pauseShown);
    EXPECT_EQ(LevelState::paused, 0);
    // After the level is decided Escape does nothing.
    LevelState::won = 1;
    uiInput->pushKey(KeyEscape);
    steps(1);
    EXPECT_FALSE(screen->pauseShown);
}

TEST_F(PLGameTest, CoinItemRestoresTheCoinChance)
{
    harness->level().params()->coinChance = 0.3f;
    enter(0);
    play();
    LevelState::offerItemId = 195;
    screen->onEvent(uires::evl::EVL_OFFER_ACCEPT);
    EXPECT_FLOAT_EQ(harness->level().params()->coinChance, 0.1f);
}

TEST_F(PLGameTest, OfferWithoutItsTreesStaysPausedUntilClosed)
{
    enter(0);
    play();
    LevelState::offerItemId = 9999;
    screen->onEvent(uires::evl::EVL_OFFER_SHOW);
    EXPECT_EQ(LevelState::paused, 1);
    screen->onEvent(uires::evl::EVL_OFFER_CLOSE);
    EXPECT_EQ(LevelState::paused, 0);
    EXPECT_EQ(LevelState::offerItemId, 0);
}

TEST_F(PLGameTest, SpotlightNarrowsInPlayAndWidensAfterTheEnd)
{
    withResults = true;
    enter(2);
    EXPECT_FLOAT_EQ(screen->spotlightRadius(), 960.0f);
    steps(63); // just over a second
    EXPECT_FLOAT_EQ(screen->spotlightRadius(), 160.0f);
    play();
    LevelState::won = 1;
    finish();
    ASSERT_EQ(LevelState::finished, 1);
    steps(31);
    EXPECT_GT(screen->spotlightRadius(), 500.0f);
}

TEST_F(PLGameTest, CelebrationBurstsOnlyOnWonFireworkBoards)
{
    withResults = true;
    const struct {
        int boardMode;
        bool lose;
        bool bursts;
    } cases[] = {{boardmode::FireworkBit, false, true}, {boardmode::FireworkBit, true, false}, {2, false, false}};
    for (const auto& c : cases) {
        enter(0, c.boardMode);
        play();
        if (c.lose)
            LevelState::lost = 1;
        else
            LevelState::won = 1;
        finish();
        ASSERT_EQ(LevelState::finished, 1);
        fireworkFragments->count = 0;
        fireworkSparkles->count = 0;
        int seen = 0;
        for (int i = 0; i < 1000; ++i) {
            steps(1);
            seen += fireworkSparkles->count;
            fireworkSparkles->count = 0;
            fireworkFragments->count = 0;
        }
        EXPECT_EQ(seen > 0, c.bursts) << c.boardMode << " lost " << c.lose;
    }
}

TEST_F(PLGameTest, WonLevelGoesBackToTheMapWithItsProgress)
{
    set->current = 0;
    enter(2);
    play();
    LevelState::won = 1;
    finish();
    EXPECT_TRUE(set->isCompleted(0));
    const int starsBefore = set->stars;
    steps(static_cast<int>(PLGame::kNoResultsWait / 0.016f) + 2);
    EXPECT_EQ(map.entries, 1);
    EXPECT_EQ(map.entered, set.get());
    EXPECT_GT(set->stars, starsBefore);
    // The level screen takes no more events once it left.
    EXPECT_TRUE(screen->leaving);
}

TEST_F(PLGameTest, QuitMarksTheQuitAndAsksForTheMap)
{
    enter(2);
    play();
    screen->onEvent(uires::evl::EVL_QUIT_LEVEL);
    EXPECT_TRUE(PLGame::levelQuit);
    EXPECT_TRUE(screen->leaving);
    EXPECT_EQ(requestedSubGame(), ScreenMap);
    EXPECT_FALSE(set->isCompleted(0));
}

} // namespace
