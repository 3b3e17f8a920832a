// What the Smoothie Stall and the tiki game do with the results' continue and
// their between-levels page, on both controllers with the project's layout and
// the shell's hooks recorded: a won level opens the page, a lost one goes to
// the map, a volcano challenge on to the next; Next level before the set's
// second level is done shows the shop tip, after it starts the next level with
// the shop; the tip's button starts it without; Map leaves for the map.
#include "puzzle/PuzzleFixture.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "games/GameHooks.h"
#include "games/stall/FruitGame.h"
#include "games/tiki/TikiGame.h"
#include "puzzle/GameManager.h"
#include "state/GameState.h"
#include "state/LevelDef.h"
#include "state/PelnoraProfile.h"
#include "state/Profile.h"
#include "state/TileKinds.h"
#include "support/RecordingRenderer.h"
#include "support/TestRegistry.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "widgets/ProjectLayout.h"
#include "widgets/StatsPanels.h"
#include "widgets/WidgetSlots.h"

namespace {

// What the games asked of the shell.
struct ShellRecord {
    // Both page hooks work on this flag: the setter writes it and the getter answers from it, so
    // the game reads back what it last set.
    bool pageShown = false;
    int levelButton = 0;
    std::vector<std::string> leaves; // "map", "challenge"
    // Kept in the order they were started, because the first test compares the whole list and not
    // just its members.
    std::vector<int> sequences;
    int saves = 0;
    // Null until the game asks for a level to be played. It points at a level the set owns.
    LevelDef* played = nullptr;
    bool shopAsked = false; // the game's shop request when the level started
};
// The hook lambdas capture nothing, so they reach the running test's record through this pointer.
// It is null between tests.
ShellRecord* record = nullptr;

// What differs between the two games. Each test body runs once per row and takes its ids and its
// controller from there.
struct GameCase {
    const char* name;
    int kind, boardMode;
    int mapCommand, mapButton, otherMapButton, tipTree;
    std::function<std::unique_ptr<GameManager>()> make;
    std::function<bool()> shopAsked;
    std::function<void()> clearShop;
};

// Each row's otherMapButton is the other row's mapButton, so one test can check that the right
// button shows and the wrong one does not. The playLevel hook reads rows 0 and 1 by index, so a
// third game would have to be added there too.
const GameCase kCases[] = {
    {"stall", GameKind::kFruit, BoardMode::kFruit, uires::evl::EVL_STALL_BETWEEN_LEVELS_MAP,
     uires::wid::W_BETWEEN_LEVELS_MAP_STALL, uires::wid::W_BETWEEN_LEVELS_MAP_TIKI, uires::tree::TREE_STALL_SHOP_LOCKED,
     [] { return std::make_unique<FruitGame>(); }, [] { return FruitGame::openShopAtSetup != 0; },
     [] { FruitGame::openShopAtSetup = 0; }},
    {"tiki", GameKind::kTiki, BoardMode::kTiki, uires::evl::EVL_TIKI_BETWEEN_LEVELS_MAP,
     uires::wid::W_BETWEEN_LEVELS_MAP_TIKI, uires::wid::W_BETWEEN_LEVELS_MAP_STALL,
     uires::tree::TREE_TIKI_NEXT_LEVEL_TIP, [] { return std::make_unique<TikiGame>(); },
     [] { return TikiGame::shopRequested; }, [] { TikiGame::shopRequested = false; }},
};

class BetweenLevels : public PuzzleTest, public ::testing::WithParamInterface<GameCase> {
protected:
    std::unique_ptr<UIResourceSet> resources;
    testsupport::ScopedRegistryHome home{"betweenlevels"};
    std::unique_ptr<GameManager> game;
    // Points into the current profile, so it is valid only until shutdownProfiles.
    LevelSetProgress* set = nullptr;
    ShellRecord shell;
    GameShellHooks savedShellHooks;
    LevelHooks savedLevelHooks;

    void SetUp() override
    {
        {
            RecordingRenderer loading;
            resources = loadProjectUi();
        }
        // A failed ASSERT ends SetUp and skips the test body, but TearDown still runs, so TearDown
        // has to cope with a game that was never made.
        ASSERT_NE(resources, nullptr);
        uiResources = resources.get();
        PuzzleTest::SetUp();
        setProfileFactory(&createPelnoraProfile);
        ASSERT_TRUE(selectProfile(u"b"));
        PelnoraProfile* p = currentProfile();
        ASSERT_NE(p, nullptr);
        set = &p->set(GetParam().kind == GameKind::kFruit ? 1 : 2);
        // Four levels, indices 0 to 3. Index 1 is the second level, which decides between tip and
        // shop, and index 3 is the last, which the replay test needs.
        for (int i = 0; i < 4; ++i)
            set->setLevel(
                i, std::make_unique<LevelDef>(u"l", GetParam().kind, GetParam().boardMode, 0, 10, 6, 72.0f, 36.0f));
        set->count = 4;
        set->unlock(0);
        currentLevelSet = set;

        record = &shell;
        // The hooks are globals: they are copied before being replaced, so that TearDown can put
        // them back for other tests.
        savedShellHooks = gameShellHooks;
        savedLevelHooks = levelHooks;
        // Starts from default hooks, so that a hook not set below cannot be one left over from
        // elsewhere.
        gameShellHooks = GameShellHooks{};
        gameShellHooks.betweenLevelsShown = [] { return record->pageShown; };
        gameShellHooks.setBetweenLevelsShown = [](bool shown) { record->pageShown = shown; };
        gameShellHooks.setLevelButtonCommand = [](int id) { record->levelButton = id; };
        gameShellHooks.leaveForMap = [] { record->leaves.push_back("map"); };
        gameShellHooks.leaveForNextChallenge = [] { record->leaves.push_back("challenge"); };
        gameShellHooks.startScreenSequence = [](int s) { record->sequences.push_back(s); };
        // Only records the request; no level is set up. The shop flags are read at the moment of
        // the call, which shows what the starting level would find. Both games' flags count, so a
        // request left with the wrong game shows as well.
        gameShellHooks.playLevel = [](LevelDef* def) {
            record->played = def;
            record->shopAsked = kCases[0].shopAsked() || kCases[1].shopAsked();
        };
        levelHooks = LevelHooks{};
        levelHooks.saveProfile = [] { ++record->saves; };

        game = GetParam().make();
        currentGameManager = game.get();
    }
    void TearDown() override
    {
        // The game is destroyed first, while the profile, the hooks and the layout are all still
        // in place.
        game.reset();
        // The shop flags are static and outlive the game object. Left set, one would show up in
        // the next test's shopAsked, whichever game that test runs.
        for (const GameCase& c : kCases)
            c.clearShop();
        gameShellHooks = savedShellHooks;
        levelHooks = savedLevelHooks;
        // Cleared only after the hooks are restored, since the recording lambdas dereference it.
        record = nullptr;
        // The set belongs to the profile, so this global is cleared before shutdownProfiles below.
        currentLevelSet = nullptr;
        currentGameManager = nullptr;
        popupShown = 0;
        shutdownProfiles();
        setProfileFactory(nullptr);
        PuzzleTest::TearDown();
        uiResources = nullptr;
    }

    // Level `index` of the set as the running level, ended won or lost.
    void endLevel(int index, bool won)
    {
        // Both the set's current index and LevelState::level must name the same level. A win also
        // marks the level completed in the set; a loss leaves its completion as it was.
        set->current = index;
        LevelState::level = set->level(index);
        LevelState::won = won;
        LevelState::lost = !won;
        LevelState::finished = 1;
        if (won)
            set->setCompleted(index);
    }

    // The tree now shown as the popup, or null when the holder is missing or empty.
    UIwidget* popupContents() const
    {
        UIwidget* holder = resources->widgetTrees.get(uires::tree::TREE_POPUP_HOLDER);
        return holder ? holder->firstChild : nullptr;
    }
};

TEST_P(BetweenLevels, AWonLevelsContinueOpensThePageOverTheLevel)
{
    endLevel(0, true);
    ASSERT_TRUE(game->continuesAfterResults());
    game->onCommand(uires::evl::EVL_CONTINUE);
    EXPECT_TRUE(shell.pageShown);
    EXPECT_TRUE(shell.leaves.empty()) << "the level screen stays";
    EXPECT_EQ(shell.levelButton, uires::evl::EVL_LEVEL_BUTTON);
    // The exact list, so an extra, missing or reordered sequence fails.
    EXPECT_EQ(shell.sequences, (std::vector<int>{uires::seq::SEQ_RESULTS_FRAME_OUT, uires::seq::SEQ_BETWEEN_LEVELS_IN,
                                                 uires::seq::SEQ_BADGE_AWARD}));
    EXPECT_TRUE(resources->widgetTrees.findWidget(GetParam().mapButton)->isVisible());
    EXPECT_FALSE(resources->widgetTrees.findWidget(GetParam().otherMapButton)->isVisible())
        << "the page shows the game's own Map button";
    // The continue clicked again while the results page leaves does nothing more.
    game->onCommand(uires::evl::EVL_CONTINUE);
    EXPECT_EQ(shell.sequences.size(), 3u);
}

TEST_P(BetweenLevels, ALostLevelsContinueGoesBackToTheMap)
{
    endLevel(1, false);
    game->onCommand(uires::evl::EVL_CONTINUE);
    EXPECT_EQ(shell.leaves, std::vector<std::string>{"map"});
    EXPECT_FALSE(shell.pageShown);
    EXPECT_TRUE(shell.sequences.empty());
}

// The results panel on screen, counting how often it is run to its end.
struct FinishProbe : StatsPanelW {
    using StatsPanelW::StatsPanelW;
    // Counts the call without running the base class's finish, so the test needs no real results
    // to show.
    void finish() override { ++finished; }
    int finished = 0;
};

// The continue runs the panel to its end first, also in a volcano challenge.
TEST_P(BetweenLevels, AVolcanoChallengesContinueGoesOnToTheNextChallenge)
{
    UIwidget placeholder(UIrect{0, 0, 100, 100});
    auto* panel = new FinishProbe(&placeholder);
    // Won and lost must end alike here, unlike an ordinary level, where a win opens the page and a
    // loss goes to the map.
    for (bool won : {true, false}) {
        SCOPED_TRACE(won ? "won" : "lost");
        shell.leaves.clear();
        panel->finished = 0;
        // Set again on each pass, so the second does not depend on what the first continue left
        // here.
        currentStatsPanel = panel;
        endLevel(0, won);
        set->level(0)->volcanoChallenge = 1;
        game->onCommand(uires::evl::EVL_CONTINUE);
        EXPECT_EQ(shell.leaves, std::vector<std::string>{"challenge"});
        EXPECT_FALSE(shell.pageShown);
        EXPECT_EQ(panel->finished, 1) << "the challenge's panel ran to its end";
    }
    // The panel was built on a placeholder local to this test, so the global must not keep it
    // afterwards.
    currentStatsPanel = nullptr;
}

TEST_P(BetweenLevels, TheMapButtonLeavesThePageForTheMap)
{
    endLevel(0, true);
    game->onCommand(uires::evl::EVL_CONTINUE);
    game->onCommand(GetParam().mapCommand);
    EXPECT_FALSE(shell.pageShown);
    EXPECT_EQ(shell.leaves, std::vector<std::string>{"map"});
    EXPECT_EQ(shell.played, nullptr);
}

TEST_P(BetweenLevels, NextLevelBeforeTheSecondLevelIsDoneShowsTheShopTip)
{
    endLevel(0, true);
    game->onCommand(uires::evl::EVL_CONTINUE);
    game->onCommand(uires::evl::EVL_BETWEEN_LEVELS_NEXT);
    // The continue and Next level together save once, even though only the tip has come up so far.
    EXPECT_EQ(shell.saves, 1);
    EXPECT_EQ(shell.played, nullptr) << "the tip comes first";
    EXPECT_EQ(shell.sequences.back(), uires::seq::SEQ_TIP_POPUP);
    EXPECT_EQ(popupContents(), resources->widgetTrees.get(GetParam().tipTree));
    EXPECT_TRUE(popupShown);
    // The tip's button: the next level, unlocked, without the shop.
    game->onCommand(uires::evl::EVL_BETWEEN_LEVELS_PLAY_ON);
    EXPECT_FALSE(shell.pageShown);
    // Level 0 was running, so the level started is index 0 + 1 = 1.
    EXPECT_EQ(shell.played, set->level(1));
    EXPECT_EQ(set->current, 1);
    EXPECT_FALSE(set->isLocked(1));
    EXPECT_FALSE(shell.shopAsked);
}

TEST_P(BetweenLevels, NextLevelOnceTheSecondLevelIsDoneStartsTheNextLevelWithItsShop)
{
    // Level 0 is completed by hand and level 1 by endLevel, so the second level is done and Next
    // goes straight to index 2 without the tip.
    set->setCompleted(0);
    set->unlock(1);
    endLevel(1, true);
    game->onCommand(uires::evl::EVL_CONTINUE);
    game->onCommand(uires::evl::EVL_BETWEEN_LEVELS_NEXT);
    EXPECT_EQ(shell.saves, 1);
    EXPECT_EQ(shell.played, set->level(2));
    EXPECT_EQ(set->current, 2);
    EXPECT_FALSE(set->isLocked(2));
    EXPECT_TRUE(shell.shopAsked) << "the next level opens on the shop";
    EXPECT_FALSE(shell.pageShown);
    EXPECT_NE(popupContents(), resources->widgetTrees.get(GetParam().tipTree));
}

TEST_P(BetweenLevels, TheLevelButtonAfterTheSetsLastLevelReplaysIt)
{
    // Completes levels 0 to 2, and endLevel adds 3, so the whole set is done. The next index would
    // be 4, equal to count, and the current level is played again.
    for (int i = 0; i < 3; ++i)
        set->setCompleted(i);
    endLevel(3, true);
    game->onCommand(uires::evl::EVL_CONTINUE);
    game->onCommand(uires::evl::EVL_LEVEL_BUTTON);
    EXPECT_EQ(shell.played, set->level(3)) << "there is no level after the last";
    EXPECT_EQ(set->current, 3);
    EXPECT_TRUE(shell.shopAsked);
}

TEST_P(BetweenLevels, WithoutALevelSetTheLevelButtonAsksForNoShop)
{
    endLevel(0, true);
    // Removed after endLevel, which itself needs the set only through the fixture's own pointer.
    currentLevelSet = nullptr;
    game->onCommand(uires::evl::EVL_LEVEL_BUTTON);
    EXPECT_EQ(shell.played, nullptr);
    // Asks the game's flag directly: playLevel never ran, so the record's shopAsked would be false
    // even if a request had been left behind.
    EXPECT_FALSE(GetParam().shopAsked()) << "no request is left for a later level";
}

// The row's name becomes the end of the test's name, so a failure tells which game it was.
INSTANTIATE_TEST_SUITE_P(Games, BetweenLevels, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
