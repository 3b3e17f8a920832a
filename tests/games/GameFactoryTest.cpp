#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "fx/CoinEffect.h"
#include "fx/FxHooks.h"
#include "games/GameFactory.h"
#include "games/bash/BashGame.h"
#include "games/firework/RocketGame.h"
#include "games/fuse/Fusetastic.h"
#include "games/snap/SnapGame.h"
#include "games/stall/FruitGame.h"
#include "games/tiki/TikiGame.h"
#include "puzzle/GameManager.h"
#include "puzzle/GameRun.h"
#include "state/TileKinds.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/StackFrame.h"
#include "puzzle/StackGame.h"
#include "state/LevelDef.h"
#include "widgets/GameIndicators.h"
#include "widgets/MapLogoW.h"
#include "widgets/WidgetSlots.h"

// Every game, by the kinds it plays: each kind gets its own game's slot and
// a controller of exactly that game's class; a kind no game plays gets none.
TEST(GameFactory, EachKindGetsItsOwnGamesSlotAndControllerAndOtherKindsNone)
{
    struct Game {
        const char* name;
        std::vector<int> kinds;
        int boardMode;
        const std::type_info& controller;
    };
    const Game games[] = {
        {"firework", {GameKind::kRocket}, BoardMode::kFirework, typeid(RocketGame)},
        {"stall", {GameKind::kFruit, GameKind::kFruitAlternate}, BoardMode::kFruit, typeid(FruitGame)},
        {"tiki", {GameKind::kTiki}, BoardMode::kTiki, typeid(TikiGame)},
        {"snap", {GameKind::kSnap}, BoardMode::kSnap, typeid(SnapGame)},
        {"bash", {GameKind::kBash}, BoardMode::kBash, typeid(BashGame)},
        {"fuse", {GameKind::kFuse}, BoardMode::kFuse, typeid(Fusetastic)},
    };
    ASSERT_EQ(gameDescriptors().size(), std::size(games)) << "a game the table does not know";
    for (const Game& g : games) {
        SCOPED_TRACE(g.name);
        int slot = -1;
        for (int i = 0; const GameDescriptor* d = gameDescriptor(i); ++i)
            if (std::string_view(d->name) == g.name)
                slot = i;
        ASSERT_GE(slot, 0) << "no game has the name";
        const GameDescriptor* d = gameDescriptor(slot);
        EXPECT_EQ(std::vector<int>(d->kinds.begin(), d->kinds.end()), g.kinds);
        EXPECT_EQ(d->boardMode, g.boardMode);
        for (int kind : g.kinds) {
            EXPECT_EQ(gameSlot(kind), slot) << std::hex << kind;
            auto controller = makeController(kind);
            ASSERT_NE(controller, nullptr) << std::hex << kind;
            EXPECT_EQ(typeid(*controller), g.controller) << std::hex << kind;
            auto fromDescriptor = d->makeController();
            EXPECT_EQ(typeid(*fromDescriptor), g.controller);
        }
    }
    EXPECT_EQ(gameDescriptor(static_cast<int>(std::size(games))), nullptr);
    EXPECT_EQ(gameDescriptor(-1), nullptr);
    for (int kind : {7, -1, 0x7000000}) {
        EXPECT_EQ(gameSlot(kind), -1) << std::hex << kind;
        EXPECT_EQ(makeController(kind), nullptr) << std::hex << kind;
    }
}

// A game's descriptor is checked as it is added and as the games register:
// each requirement it misses is refused with a message that names it, and a
// game that meets them all is added after the listed ones.
TEST(GameFactory, ADescriptorThatMissesARequirementIsRefusedNamingIt)
{
    static constexpr int kKinds[] = {0x7100000};
    static constexpr int kFuseKinds[] = {GameKind::kFuse};
    static const GameScenery kScenery{};
    auto door = [](int command, int mode) {
        VolcanoChallenge c{};
        c.command = command;
        c.door = command;
        c.mode = mode;
        return c;
    };
    static const VolcanoChallenge kPoppingDoor = door(230, volcano::PoppingStacks);
    static const VolcanoChallenge kNoRow = door(99999, volcano::KindCount);
    auto controller = []() -> std::unique_ptr<GameManager> { return std::make_unique<StackGame>(); };
    const GameDescriptor good{.name = "newgame",
                              .kinds = kKinds,
                              .boardMode = 0x20000000,
                              .makeController = controller,
                              .scenery = &kScenery};
    auto with = [&](auto change) {
        GameDescriptor d = good;
        change(d);
        return d;
    };
    const struct {
        const char* what;
        GameDescriptor descriptor;
        const char* named;
    } cases[] = {
        {"no name", with([](GameDescriptor& d) { d.name = ""; }), "no name"},
        {"a shipped game's name", with([](GameDescriptor& d) { d.name = "tiki"; }), "name of another game"},
        {"no kinds", with([](GameDescriptor& d) { d.kinds = {}; }), "kinds"},
        {"a shipped game's kind", with([](GameDescriptor& d) { d.kinds = kFuseKinds; }), "\"fuse\" plays"},
        {"a shipped game's board mode", with([](GameDescriptor& d) { d.boardMode = BoardMode::kTiki; }), "board mode"},
        {"no controller", with([](GameDescriptor& d) { d.makeController = nullptr; }), "makeController"},
        {"no scenery", with([](GameDescriptor& d) { d.scenery = nullptr; }), "scenery"},
        {"a level record without a reset", with([](GameDescriptor& d) { d.makeRun = newGameRun<GameRun>; }),
         "resetState"},
        {"a shipped game's door", with([](GameDescriptor& d) { d.volcano = &kPoppingDoor; }), "volcano door"},
        {"a volcano mode past the table", with([](GameDescriptor& d) { d.volcano = &kNoRow; }), "volcano::Kind"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string why = addGame(c.descriptor);
        EXPECT_NE(why.find(c.named), std::string::npos) << why;
        EXPECT_EQ(gameSlot(0x7100000), -1) << "a refused game is not added";
    }
    // A game that registers no map looks for its board mode fails the
    // registration, naming them.
    ASSERT_EQ(addGame(good), "");
    EXPECT_EQ(gameSlot(0x7100000), 6) << "after the listed games";
    std::string why;
    EXPECT_FALSE(registerGames(&why));
    EXPECT_NE(why.find("newgame"), std::string::npos) << why;
    EXPECT_NE(why.find("MapLogoW::setLook"), std::string::npos) << why;
    removeAddedGames();
    EXPECT_EQ(gameSlot(0x7100000), -1);
    EXPECT_TRUE(registerGames(&why)) << why;
    resetWidgetState();
    resetFxHooks();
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
    // Each set's picture, rectangle, caption and scale.
    const struct {
        int mode, image, rect, text;
        float scale;
    } titles[] = {
        {BoardMode::kFirework, 54, 318, 284, 1.2f}, {BoardMode::kFuse, 54, 318, 284, 1.2f},
        {BoardMode::kFruit, 54, 319, 285, 1.0f},    {BoardMode::kSnap, 54, 319, 285, 1.0f},
        {BoardMode::kTiki, 55, 321, 287, 1.2f},     {BoardMode::kBash, 55, 321, 287, 1.2f},
    };
    for (const auto& t : titles) {
        const MapLogoW::Look* look = MapLogoW::lookFor(t.mode);
        ASSERT_NE(look, nullptr) << std::hex << t.mode;
        EXPECT_EQ(look->image, t.image) << std::hex << t.mode;
        EXPECT_EQ(look->rect, t.rect) << std::hex << t.mode;
        EXPECT_EQ(look->text, t.text) << std::hex << t.mode;
        EXPECT_FLOAT_EQ(look->scale, t.scale) << std::hex << t.mode;
    }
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
