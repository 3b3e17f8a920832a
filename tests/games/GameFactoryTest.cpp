#include <gtest/gtest.h>

#include <set>

#include "fx/CoinEffect.h"
#include "fx/FxHooks.h"
#include "games/GameFactory.h"
#include "games/bash/BashGame.h"
#include "games/firework/RocketGame.h"
#include "games/fuse/Fusetastic.h"
#include "games/snap/SnapGame.h"
#include "games/tiki/TikiGame.h"
#include "puzzle/GameManager.h"
#include "state/TileKinds.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/StackFrame.h"
#include "puzzle/StackGame.h"
#include "state/LevelDef.h"
#include "widgets/GameIndicators.h"
#include "widgets/MapLogoW.h"
#include "widgets/WidgetSlots.h"

// Every kind a game's descriptor names gets a controller, from that game
// alone; a kind no game plays gets none.
TEST(GameFactory, EveryDescriptorsKindsHaveOneGameAndOtherKindsNone)
{
    std::set<int> seen, doors;
    int slot = 0;
    for (const GameDescriptor* game : gameDescriptors()) {
        SCOPED_TRACE(game->name);
        EXPECT_FALSE(game->kinds.empty());
        EXPECT_NE(game->scenery, nullptr);
        EXPECT_NE(game->resetState, nullptr);
        EXPECT_EQ(gameDescriptor(slot), game);
        // Two games behind one volcano door would leave one of them unplayed.
        if (game->volcano) {
            EXPECT_TRUE(doors.insert(game->volcano->command).second)
                << "a second game behind door " << game->volcano->command;
        }
        for (int kind : game->kinds) {
            EXPECT_TRUE(seen.insert(kind).second) << "a second game plays kind " << std::hex << kind;
            EXPECT_EQ(gameSlot(kind), slot) << std::hex << kind;
            EXPECT_NE(makeController(kind), nullptr) << std::hex << kind;
        }
        ++slot;
    }
    EXPECT_EQ(gameDescriptor(slot), nullptr);
    EXPECT_EQ(gameDescriptor(-1), nullptr);
    EXPECT_TRUE(seen.count(0x1000000)); // the stall's other kind
    for (int kind : {7, -1, 0x7000000}) {
        EXPECT_EQ(gameSlot(kind), -1) << std::hex << kind;
        EXPECT_EQ(makeController(kind), nullptr) << std::hex << kind;
    }
}

// The games that are built play their own kinds.
TEST(GameFactory, TheFireworkAndFuseKindsGetTheirOwnControllers)
{
    auto rocket = makeController(GameKind::kRocket);
    auto fuse = makeController(GameKind::kFuse);
    EXPECT_NE(dynamic_cast<RocketGame*>(rocket.get()), nullptr);
    EXPECT_EQ(dynamic_cast<Fusetastic*>(rocket.get()), nullptr);
    EXPECT_NE(dynamic_cast<Fusetastic*>(fuse.get()), nullptr);
}

// The popping-stacks kind gets its minigame; the tiki set's own levels do not.
TEST(GameFactory, ThePoppingStacksKindGetsItsMinigameAndNoOtherKind)
{
    EXPECT_NE(dynamic_cast<BashGame*>(makeController(GameKind::kBash).get()), nullptr);
    for (int kind : {GameKind::kTiki, GameKind::kFruit, GameKind::kSnap, GameKind::kRocket, GameKind::kFuse})
        EXPECT_EQ(dynamic_cast<BashGame*>(makeController(kind).get()), nullptr) << std::hex << kind;
}

// The memory-pairs kind gets its minigame; no other kind does.
TEST(GameFactory, TheMemoryPairsKindGetsItsMinigameAndNoOtherKind)
{
    EXPECT_NE(dynamic_cast<SnapGame*>(makeController(GameKind::kSnap).get()), nullptr);
    for (int kind : {GameKind::kTiki, GameKind::kFruit, GameKind::kBash, GameKind::kRocket, GameKind::kFuse})
        EXPECT_EQ(dynamic_cast<SnapGame*>(makeController(kind).get()), nullptr) << std::hex << kind;
}

// The tiki kind, which Tiki Jungle's levels and the tiki challenges carry,
// plays on the tiki game; no other kind does.
TEST(GameFactory, TheTikiKindGetsTheTikiGameAndNoOtherKind)
{
    EXPECT_NE(dynamic_cast<TikiGame*>(makeController(GameKind::kTiki).get()), nullptr);
    for (int kind : {GameKind::kFruit, GameKind::kSnap, GameKind::kBash, GameKind::kRocket, GameKind::kFuse})
        EXPECT_EQ(dynamic_cast<TikiGame*>(makeController(kind).get()), nullptr) << std::hex << kind;
}

// What a coin pays in each game's levels, once the games have registered
// their parts: the tiki game its value into the score (the controller
// multiplies), popping stacks one collected coin, memory pairs three coins
// per difficulty step, the fuse game its value times the multiplier in
// power-up points, and the others the multiplier in power-up points.
TEST(GameFactory, ACoinPaysByItsGamesRule)
{
    struct Case {
        int mode;
        float value;
        int multiplier;
        int score, stackCoins, snapCoins, powerup;
    };
    const Case cases[] = {
        {BoardMode::kTiki, 3, 4, 3, 0, 0, 0},   {BoardMode::kTiki, 2.9f, 1, 2, 0, 0, 0},
        {BoardMode::kBash, 10, 2, 0, 1, 0, 0},  {BoardMode::kSnap, 10, 2, 0, 0, 6, 0},
        {BoardMode::kFuse, 10, 4, 0, 0, 0, 40}, {BoardMode::kFirework, 10, 4, 0, 0, 0, 4},
        {BoardMode::kFruit, 10, 1, 0, 0, 0, 1}, {BoardMode::kFruit, 1, 2, 0, 0, 0, 2},
    };
    for (const Case& c : cases) {
        resetFxHooks();
        registerGames();
        BashGame::resetState();
        SnapGame::resetState();
        int score = 0, powerup = 0;
        fxHooks().boardMode = [&c] { return c.mode; };
        fxHooks().difficultyMultiplier = [&c] { return c.multiplier; };
        fxHooks().addScore = [&score](int n) { score += n; };
        fxHooks().addPowerupPoints = [&powerup](int n) { powerup += n; };
        EFFECT_Coin::pay(c.value);
        EXPECT_EQ(score, c.score) << std::hex << c.mode;
        EXPECT_EQ(BashGame::run().coinsCollected, c.stackCoins) << std::hex << c.mode;
        EXPECT_EQ(SnapGame::run().coins, c.snapCoins) << std::hex << c.mode;
        EXPECT_EQ(powerup, c.powerup) << std::hex << c.mode;
    }
    resetFxHooks();
}

// The map's title over a level is its set's: each minigame registers the
// look of the set it plays in.
TEST(GameFactory, EachGameRegistersTheMapTitleOfItsSet)
{
    registerGames();
    ASSERT_NE(MapLogoW::lookFor(BoardMode::kFirework), nullptr);
    ASSERT_NE(MapLogoW::lookFor(BoardMode::kFruit), nullptr);
    ASSERT_NE(MapLogoW::lookFor(BoardMode::kTiki), nullptr);
    EXPECT_EQ(MapLogoW::lookFor(BoardMode::kFuse), MapLogoW::lookFor(BoardMode::kFirework));
    EXPECT_EQ(MapLogoW::lookFor(BoardMode::kSnap), MapLogoW::lookFor(BoardMode::kFruit));
    EXPECT_EQ(MapLogoW::lookFor(BoardMode::kBash), MapLogoW::lookFor(BoardMode::kTiki));
    EXPECT_NE(MapLogoW::lookFor(BoardMode::kFirework), MapLogoW::lookFor(BoardMode::kTiki));
    EXPECT_TRUE(MapLogoW::lookFor(BoardMode::kTiki)->inset);
    EXPECT_EQ(MapLogoW::lookFor(1), nullptr);
    resetWidgetState();
    resetFxHooks();
}

// A firework level whose clock has run out goes on while the tubes have
// rounds to push: its time meter keeps the last segment until then.
TEST(GameFactory, AFireworkLevelsTimeMeterHoldsItsLastSegmentWhileTheTubesHaveRounds)
{
    registerGames();
    LevelDef firework(u"r", 0, BoardMode::kFirework, 0, 1, 6, 72, 36);
    firework.timeLimit = 300;
    LevelState::level = &firework;
    LevelState::timeLeft = 0;
    StackGame game;
    game.board = new StackFrame(740, 468);
    currentGameManager = &game;
    UIwidget spot(UIrect{20, 200, 32, 200});
    auto* meter = new TimeMeterW(&spot);
    for (int pushes : {2, -1, 0}) {
        game.board->pushRoundsLeft = pushes;
        EXPECT_EQ(meter->litSegments(), pushes != 0 ? 1 : 0) << pushes;
    }
    currentGameManager = nullptr;
    LevelState::level = nullptr;
    resetWidgetState();
    resetFxHooks();
}
