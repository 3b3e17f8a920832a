// The firework game's controller on a headless board: the end test, the
// crowd's burst scoring, the push commands, the Blueprint drops with the time
// warnings, and the tutorial's script.
#include "GameFixture.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio/QMSound.h"
#include "engine/QMInput.h"
#include "engine/Random.h"
#include "games/firework/FireworkPop.h"
#include "platform/CrtRand.h"
#include "fx/CoinEffect.h"
#include "fx/Effect.h"
#include "fx/FxGlobals.h"
#include "fx/FxHub.h"
#include "fx/Scenery.h"
#include "games/GameHooks.h"
#include "puzzle/BoardPlayer.h"
#include "puzzle/Pop.h"
#include "puzzle/TilePicture.h"
#include "games/firework/RocketFrame.h"
#include "games/firework/RocketGame.h"
#include "puzzle/PushIn.h"
#include "puzzle/Stack.h"
#include "puzzle/StackFrame.h"
#include "puzzle/StackHand.h"
#include "state/GameState.h"
#include "state/LevelDef.h"
#include "state/PelnoraProfile.h"
#include "state/TileKinds.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidgetT.h"
#include "fx/Particles.h"
#include "widgets/PopupOverlay.h"
#include "widgets/TutorialWidgets.h"
#include "widgets/WidgetSlots.h"

namespace {

int saves = 0;

class Rocket : public GameTest<RocketGame> {
protected:
    LevelSetProgress set{0};
    LevelDef* level = nullptr;

    void SetUp() override
    {
        PuzzleTest::SetUp();
        initFx(); // the crowd's coins fly on the effect layers
        for (int k = TileKind::kFireworkRed; k <= TileKind::kFireworkSpotty; ++k)
            addPicture(k, 1, 3);
        addPicture(TileKind::kBlueprint, 1, 3); // the Blueprint
        addPicture(TileKind::kBomb, 1, 1);
        auto def = std::make_unique<LevelDef>(u"f", GameKind::kRocket, BoardMode::kFirework, 0, 5, 6, 72.0f, 36.0f);
        auto* p = new GameParams;
        p->setKindCount(2);
        p->setKind(0, TileKind::kFireworkRed);
        p->setKind(1, TileKind::kFireworkBlue);
        p->initialRows = 2;
        p->coinChance = 0;
        def->setParams(p);
        def->timeLimit = 120;
        level = def.get();
        set.setLevel(0, std::move(def));
        set.current = 0;
        currentLevelSet = &set;
        saves = 0;
        levelHooks.saveProfile = [] { ++saves; };
        takeInput();
        makeGame();
    }
    void TearDown() override
    {
        dropGame();
        clearFx();
        shutdownFx();
        levelHooks = LevelHooks{};
        releaseLevel();
        PuzzleTest::TearDown();
    }
    // Past the start delay and the countdown.
    void begin() { beginLevel(level); }
    void step(float dt = 0.016f) override
    {
        game->update(dt);
        game->tickClock(dt);
        RocketGame::tickChainBurst();
        updatePops(dt);
    }
    PushIn* tube(int column) { return game->board->column(column)->pushIn; }
    int boardTilesOf(int kind) const
    {
        int n = 0;
        for (Stack* c = game->board->firstColumn; c; c = c->rightColumn)
            for (Tile* t = c->bottom; t; t = t->up)
                n += t->cell && t->cell->pictureId == kind;
        return n;
    }
};

// Whether the level was won, lost or neither when its clock ran out or not,
// by whether its Blueprint bonus is still open and whether it is endless.
struct EndCase {
    bool bonusOpen, endless, timeUp;
    int expected; // 1 won, -1 lost, 0 neither
};
class RocketEnd : public Rocket, public ::testing::WithParamInterface<EndCase> {};

TEST_P(RocketEnd, TheClockDecidesByTheBonusAndTheEndlessFlag)
{
    const EndCase c = GetParam();
    level->endless = c.endless;
    begin();
    level->noBonus = c.bonusOpen ? 0 : 1;
    LevelState::timeLeft = c.timeUp ? 0.0f : 30.0f;
    LevelState::spareTimer = 5;
    game->checkLevelEnd();
    const int result = LevelState::won ? 1 : LevelState::lost ? -1 : 0;
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(saves > 0, c.timeUp) << "the profile is saved when the clock decides";
    // The clock's end stops the feed: no spare time, no push rounds.
    EXPECT_FLOAT_EQ(LevelState::spareTimer, c.timeUp ? 0.0f : 5.0f);
    EXPECT_EQ(game->board->pushRoundsLeft == 0, c.timeUp);
}

INSTANTIATE_TEST_SUITE_P(Table, RocketEnd,
                         ::testing::Values(EndCase{false, false, true, 1}, EndCase{true, false, true, -1},
                                           EndCase{false, true, true, -1}, EndCase{true, true, true, -1},
                                           EndCase{false, false, false, 0}, EndCase{true, false, false, 0},
                                           EndCase{false, true, false, 0}, EndCase{true, true, false, 0}));

// A rocket of n tiles chained through up, as the pop hands it over.
struct Chain {
    std::vector<std::unique_ptr<Tile>> tiles;
    explicit Chain(int n)
    {
        for (int i = 0; i < n; ++i) {
            tiles.push_back(std::make_unique<Tile>(nullptr, true));
            if (i > 0)
                tiles[i - 1]->up = tiles[i].get();
        }
    }
    ~Chain()
    {
        for (auto& t : tiles)
            t->up = nullptr;
    }
    Tile* first() { return tiles.front().get(); }
};

// The bay's sun sets along one path: from (200, -32) to (700, 300) at size 1,
// in 300 s, or 600 s on an endless level, under a horizon at y 205 with its
// reflection down to y 340.
TEST_F(Rocket, TheBaysSunSetsAlongItsPathUnderTheHorizonAt205)
{
    for (const bool endless : {false, true}) {
        level->endless = endless;
        sunState = SunState{};
        setUpLevel(level);
        const SunState& s = sunState;
        const float got[] = {float(s.mode), s.startX,   s.startY,  s.endX,  s.endY,
                             s.size,        s.duration, s.horizon, s.bottom};
        const float want[] = {1, 200, -32, 700, 300, 1, endless ? 600.0f : 300.0f, 205, 340};
        for (size_t i = 0; i < std::size(want); ++i)
            EXPECT_FLOAT_EQ(got[i], want[i]) << "endless " << endless << ", argument " << i;
    }
}

TEST_F(Rocket, ThreeRocketsInOneBurstWindowScoreTheSquareOfTheirCountPlusTheirTiles)
{
    for (float target : {1.0f, 0.0f}) {
        RocketGame::resetState();
        RocketGame::run().crowdTarget = target;
        Chain a(3), b(4), c(3);
        recordCompletedChain(a.first());
        recordCompletedChain(b.first());
        RocketGame::run().burstTimer -= 0.05f;
        RocketGame::tickChainBurst(); // the window is still open
        EXPECT_EQ(RocketGame::run().crowdCoinsPending, 0);
        recordCompletedChain(c.first());
        RocketGame::run().burstTimer = 0;
        RocketGame::tickChainBurst();
        EXPECT_EQ(RocketGame::run().crowdCoinsPending, target == 1.0f ? 38 : 19);
        EXPECT_NEAR(RocketGame::run().crowdTarget, target + 19.0f / 92.0f, 1e-5f);
        EXPECT_EQ(RocketGame::run().burstChains, 0);
        EXPECT_EQ(RocketGame::run().burstTiles, 0);
    }
}

TEST_F(Rocket, ShortRocketsDoNotCountAndEndlessLevelsGainTheirLengthInSeconds)
{
    level->endless = 1;
    begin();
    RocketGame::run().minChainLength = 6;
    Chain five(5), six(6);
    const float before = LevelState::timeLeft;
    recordCompletedChain(five.first());
    EXPECT_EQ(RocketGame::run().burstChains, 0);
    recordCompletedChain(six.first());
    EXPECT_EQ(RocketGame::run().burstChains, 1);
    EXPECT_FLOAT_EQ(LevelState::timeLeft, before + 6);
}

TEST_F(Rocket, TheRiseEndsOnItsTargetAndDropsThePendingPointsOnChallengeRounds)
{
    begin();
    level->challengeRound = 1;
    RocketGame::run().crowdCoinsPending = 12;
    feedCrowdMeter(0.25f);
    feedCrowdMeter(-1); // ignored
    EXPECT_FLOAT_EQ(RocketGame::run().crowdRiseStart, 0);
    for (int i = 0; i < 100 && RocketGame::run().crowdRiseStart >= 0; ++i)
        RocketGame::tickCrowdMeter(0.016f);
    EXPECT_FLOAT_EQ(RocketGame::run().crowdMeter, 0.25f);
    EXPECT_EQ(RocketGame::run().crowdCoinsPending, 0);
    EXPECT_EQ(liveCoinCount, 0) << "no coins on a challenge round";
    // Held for two seconds, then decaying.
    RocketGame::tickCrowdMeter(1.0f);
    EXPECT_FLOAT_EQ(RocketGame::run().crowdMeter, 0.25f);
    RocketGame::tickCrowdMeter(1.1f);
    RocketGame::tickCrowdMeter(0.5f);
    EXPECT_LT(RocketGame::run().crowdMeter, 0.25f);
}

TEST_F(Rocket, APushFiresTheTubeAndBothTubesOfATwoWidePiece)
{
    begin();
    for (int i = 0; i < 6; ++i)
        while (tube(i)->isPushing())
            step();
    // The pieces waiting under tubes 2 and 3 are one two-wide piece: a push
    // of either brings both up.
    SubImage* middle = findTilePicture(TileKind::kFireworkRed)->cell(1);
    for (int i : {2, 3, 5})
        if (!tube(i)->hasTiles())
            tube(i)->load(new Tile(middle, false));
    for (int i : {2, 3})
        if (!tube(i)->waiting->bottom)
            tube(i)->loadNext(new Tile(middle, false));
    Tile* left = tube(2)->waiting->bottom;
    Tile* right = tube(3)->waiting->bottom;
    ASSERT_TRUE(left && right);
    left->flags |= Tile::JoinRight;
    left->right = right;
    right->flags |= Tile::JoinLeft;
    right->left = left;
    game->onCommand(uires::evl::EVL_PUSH_B_0 + 2);
    EXPECT_TRUE(tube(2)->isPushing());
    EXPECT_TRUE(tube(3)->isPushing());
    EXPECT_FALSE(tube(1)->isPushing());
    EXPECT_FALSE(tube(4)->isPushing());
    // A tube already pushing is not pushed again; another one is.
    game->onCommand(uires::evl::EVL_PUSH_B_0 + 2);
    game->onCommand(uires::evl::EVL_PUSH_B_0 + 5);
    EXPECT_TRUE(tube(5)->isPushing());
}

TEST_F(Rocket, TheTutorialRefusesPushesUntilItsFeedingStep)
{
    level->tutorial = 1;
    begin();
    LevelState::tutorialStep = 3;
    LevelState::feedEnabled = 1;
    game->onCommand(uires::evl::EVL_PUSH_B_0);
    EXPECT_FALSE(tube(0)->isPushing()) << "step 3 only watches the tubes feed";
}

TEST_F(Rocket, TheWarningsDropTheBlueprintWhileTheBonusIsOpen)
{
    level->bonusAllowance = 12;
    begin();
    level->noBonus = 0;
    LevelState::timeLeftPrev = LevelState::timeLeft = 20.5f;
    game->update(0.016f);
    LevelState::timeLeftPrev = 20.5f;
    LevelState::timeLeft = 19.9f;
    game->update(0.016f);
    EXPECT_EQ(boardTilesOf(TileKind::kBlueprint), 3) << "the 20 s warning drops the three cells";
    // At 10 s the cells already shown are not dropped again.
    LevelState::timeLeftPrev = 10.5f;
    LevelState::timeLeft = 9.9f;
    game->update(0.016f);
    EXPECT_EQ(boardTilesOf(TileKind::kBlueprint), 3);
    // Completed: no more drops.
    level->noBonus = 1;
    LevelState::timeLeftPrev = 20.5f;
    LevelState::timeLeft = 19.9f;
    game->update(0.016f);
    EXPECT_EQ(boardTilesOf(TileKind::kBlueprint), 3);
}

// On a board of fewer than six columns a Blueprint cell drawn for a column
// the board lacks drops into its last column rather than being lost.
TEST_F(Rocket, ABlueprintDropOnANarrowBoardKeepsEveryCell)
{
    level->columns = 3;
    level->bonusAllowance = 12;
    begin();
    level->noBonus = 0;
    // A seed whose three column draws (int(r x 6)) reach past the board.
    unsigned seed = 1;
    for (;; ++seed) {
        qmSrand(seed);
        int past = 0;
        for (int i = 0; i < 3; ++i)
            past += irand(6) >= 3;
        if (past >= 2)
            break;
    }
    qmSrand(seed);
    game->dropBlueprint();
    EXPECT_EQ(boardTilesOf(TileKind::kBlueprint), 3);
    int inLast = 0;
    for (Tile* t = game->board->column(2)->bottom; t; t = t->up)
        inLast += t->cell && t->cell->pictureId == TileKind::kBlueprint;
    EXPECT_GE(inLast, 2) << "the cells drawn past the board are in its last column";
}

TEST_F(Rocket, ACompletedBlueprintClosesTheBonusAndOffersTheLevelsItem)
{
    level->bonusAllowance = 12;
    begin();
    level->noBonus = 0;
    game->onPictureCompleted(TileKind::kBlueprint, nullptr);
    EXPECT_EQ(level->noBonus, 1);
    EXPECT_EQ(LevelState::offerItemId, 193 + 2 * (12 - 10));
}

// The board holds one red rocket; the queue a blue top, four red middles, a
// red bottom, a blue top, four blue middles and a blue bottom. With the
// board's red top the only one, the red rocket the player builds of six
// leaves a middle and a bottom that no top can finish: the lesson's refill.
TEST_F(Rocket, TheTutorialBoardHoldsOneRedRocketAndTwelveQueuedTiles)
{
    level->tutorial = 1;
    setUpLevel(level);
    game->setupTutorialBoard();
    EXPECT_EQ(boardTilesOf(TileKind::kFireworkRed), 3);
    EXPECT_EQ(game->tileQueue.count, 12);
    TilePicture* red = findTilePicture(TileKind::kFireworkRed);
    TilePicture* blue = findTilePicture(TileKind::kFireworkBlue);
    const struct {
        TilePicture* picture;
        int top, middles, bottom; // live tiles, the board's and the queue's
    } counts[] = {{red, 1, 5, 2}, {blue, 2, 4, 1}};
    for (const auto& c : counts) {
        SCOPED_TRACE(c.picture == red ? "red" : "blue");
        EXPECT_EQ(c.picture->cell(0)->useCount(), c.top);
        EXPECT_EQ(c.picture->cell(1)->useCount(), c.middles);
        EXPECT_EQ(c.picture->cell(2)->useCount(), c.bottom);
    }
    EXPECT_EQ(LevelState::recycleTiles, 1);
    // Recycling hands out only the queue's tiles.
    while (Tile* t = game->makeTile())
        delete t;
    EXPECT_EQ(game->makeTile(), nullptr);
}

// The refill gives back exactly one top, four middles and one bottom of a
// colour whose rocket can no longer be finished.
TEST_F(Rocket, TheRefillTopsTheStuckColourUpToOneTopFourMiddlesAndOneBottom)
{
    level->tutorial = 1;
    begin();
    game->board->column(0)->deleteTile(game->board->column(0)->bottom);
    game->tileQueue.clear();
    TilePicture* red = findTilePicture(TileKind::kFireworkRed);
    ASSERT_TRUE(red->cellsUnevenlyUsed());
    LevelState::tutorialStep = 5;
    game->onCommand(uires::evl::EVL_FIREWORK_TUTORIAL_REFILL);
    EXPECT_EQ(LevelState::tutorialStep, 4);
    EXPECT_EQ(red->cell(0)->useCount(), 1);
    EXPECT_EQ(red->cell(1)->useCount(), 4);
    EXPECT_EQ(red->cell(2)->useCount(), 1);
}

TEST_F(Rocket, TheTutorialsCommandsMoveItOnAndEndIt)
{
    level->tutorial = 1;
    begin();
    LevelState::tutorialStep = 2;
    game->onCommand(uires::evl::EVL_FIREWORK_TUTORIAL_NEXT);
    EXPECT_EQ(LevelState::tutorialStep, 3);
    LevelState::feedEnabled = 0;
    game->onCommand(uires::evl::EVL_FIREWORK_TUTORIAL_FEED);
    EXPECT_EQ(LevelState::feedEnabled, 1);
    game->onCommand(uires::evl::EVL_FIREWORK_TUTORIAL_END);
    EXPECT_EQ(LevelState::tutorialActive, 0);
    EXPECT_EQ(LevelState::recycleTiles, 0);
    EXPECT_FLOAT_EQ(LevelState::countdown, 3);
}

TEST_F(Rocket, TheQueueRefillsWithWholeRocketsOfTheLevelsKinds)
{
    begin();
    game->tileQueue.clear();
    game->refillQueue();
    ASSERT_GT(game->tileQueue.count, 0);
    int tops = 0, bottoms = 0;
    for (Tile* t = game->tileQueue.head; t; t = t->up) {
        ASSERT_TRUE(t->cell);
        const int id = t->cell->pictureId;
        EXPECT_TRUE(id == TileKind::kFireworkRed || id == TileKind::kFireworkBlue) << std::hex << id;
        tops += t->cell->index == 0;
        bottoms += t->cell->index == 2;
    }
    EXPECT_EQ(tops, bottoms) << "every rocket has its nose and its bottom";
}

// A tube's next piece when the queue has none that would not continue the
// tube's bottom cell: a fresh middle of a kind drawn again and again until it
// is allowed and not the cell's own, however many draws that takes; when no
// kind can be drawn, none (where drawing for ever would hang the level).
TEST_F(Rocket, AFreshPieceIsDrawnUntilAnAllowedOtherKindComesUp)
{
    begin();
    TilePicture* red = findTilePicture(TileKind::kFireworkRed);
    SubImage* avoided = red->cell(1);
    const struct {
        const char* name;
        int allowed; // the one kind allowed besides red; 0 none
    } cases[] = {{"one other kind", TileKind::kFireworkSky}, {"no other kind", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Ten queued pieces, none free.
        game->tileQueue.clear();
        for (int i = 0; i < 10; ++i) {
            auto* t = new Tile(red->cell(0), false);
            t->flags |= Tile::JoinRight;
            game->tileQueue.push(t, true);
        }
        for (int k = TileKind::kFireworkRed; k <= TileKind::kFireworkSpotty; ++k)
            setTilePictureCopies(k, k == TileKind::kFireworkRed || k == c.allowed ? 300 : 0);
        // A seed whose first 64 draws miss the allowed kind.
        const int want = c.allowed - TileKind::kFireworkRed;
        unsigned seed = 1;
        int draws = 1;
        for (; c.allowed && seed < 1000000; ++seed) {
            qmSrand(seed);
            for (draws = 1; irand(8) != want; ++draws) {
            }
            if (draws > 64)
                break;
        }
        unsigned expected = seed;
        if (c.allowed) {
            ASSERT_GT(draws, 64);
            // The draws, then the new tile's own and its coin's.
            qmSrand(seed);
            for (int i = 0; i < draws; ++i)
                irand(8);
            delete new Tile(findTilePicture(c.allowed)->cell(1), false);
            frand01();
            expected = qmRandState();
        }
        qmSrand(seed);
        Tile* t = game->makeTileAvoiding(avoided);
        EXPECT_EQ(qmRandState(), expected);
        if (!c.allowed) {
            EXPECT_EQ(t, nullptr);
            continue;
        }
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->cell, findTilePicture(c.allowed)->cell(1));
        delete t;
    }
}

// An untimed level counts as just begun: with a goal of five or more its
// Blueprint is never offered by the tile maker (the check build stops on a
// float division by zero, should the share of the time used divide by it).
TEST_F(Rocket, AnUntimedLevelMakesTilesWithoutDividingByItsLimit)
{
    level->timeLimit = 0;
    level->bonusAllowance = 12;
    begin();
    ASSERT_GE(level->goal, 5);
    int blueprints = 0;
    for (int i = 0; i < 200; ++i) {
        Tile* t = game->makeTile();
        ASSERT_NE(t, nullptr);
        blueprints += t->cell && t->cell->pictureId == TileKind::kBlueprint;
        delete t;
    }
    EXPECT_EQ(blueprints, 0);
}

// The share of made tiles that the tile maker turns into a Blueprint, a Bomb
// or a Rainbow piece, by the level's goal, bonus, clock and switches.
struct ChanceCase {
    const char* name;
    int goal, bonus;
    float timeLeft; // of 120 s
    bool bombs, rainbows;
    int kind;    // the kind counted
    float share; // expected share of the tiles made
};

class RocketChances : public Rocket, public ::testing::WithParamInterface<ChanceCase> {};

TEST_P(RocketChances, TheTileMakerOffersSpecialPiecesAtTheirRates)
{
    const ChanceCase c = GetParam();
    level->goal = c.goal;
    level->bonusAllowance = c.bonus;
    setUpLevel(level); // the tubes are still empty
    level->params()->bombTiles = c.bombs;
    level->params()->rainbowTiles = c.rainbows;
    setTilePictureCopies(TileKind::kBlueprint, 300);
    LevelState::timeLeft = c.timeLeft;
    constexpr int kDraws = 4000;
    int counted = 0;
    for (int i = 0; i < kDraws; ++i) {
        Tile* t = game->makeTile();
        ASSERT_NE(t, nullptr);
        counted += t->cell && t->cell->pictureId == c.kind;
        delete t; // the Blueprint's cells stay unshown
    }
    EXPECT_NEAR(static_cast<float>(counted) / kDraws, c.share, c.share > 0.1f ? 0.03f : 0.015f) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RocketChances,
    ::testing::Values(ChanceCase{"small goal: a quarter", 3, 12, 119, false, false, TileKind::kBlueprint, 0.25f},
                      ChanceCase{"no bonus item: none", 3, 0, 119, false, false, TileKind::kBlueprint, 0.0f},
                      ChanceCase{"large goal at the start: none", 5, 12, 119, false, false, TileKind::kBlueprint, 0.0f},
                      ChanceCase{"large goal half-way, nothing shown: a quarter", 5, 12, 59, false, false,
                                 TileKind::kBlueprint, 0.25f},
                      ChanceCase{"bombs", 3, 0, 119, true, false, TileKind::kBomb, 0.05f},
                      ChanceCase{"no bombs", 3, 0, 119, false, false, TileKind::kBomb, 0.0f},
                      ChanceCase{"rainbows", 3, 0, 119, false, true, TileKind::kFireworkRainbow, 0.05f},
                      ChanceCase{"no rainbows", 3, 0, 119, false, false, TileKind::kFireworkRainbow, 0.0f}));

// Each tube holding tiles raises the Blueprint's chance by 0.15.
TEST_F(Rocket, EveryFilledTubeRaisesTheBlueprintsChance)
{
    level->goal = 3;
    level->bonusAllowance = 12;
    setUpLevel(level);
    setTilePictureCopies(TileKind::kBlueprint, 300);
    SubImage* middle = findTilePicture(TileKind::kFireworkRed)->cell(1);
    for (int i : {0, 1, 2})
        tube(i)->load(new Tile(middle, false));
    int blueprints = 0;
    constexpr int kDraws = 4000;
    for (int i = 0; i < kDraws; ++i) {
        Tile* t = game->makeTile();
        blueprints += t && t->cell && t->cell->pictureId == TileKind::kBlueprint;
        delete t;
    }
    EXPECT_NEAR(static_cast<float>(blueprints) / kDraws, 0.25f + 3 * 0.15f, 0.03f);
}

// Coins go only on plain middle pieces, and never more than five at once.
TEST_F(Rocket, AtMostFiveLiveTilesCarryCoins)
{
    setUpLevel(level);
    level->params()->coinChance = 1.0f;
    std::vector<std::unique_ptr<Tile>> kept;
    int middles = 0, coins = 0, coinsOffMiddles = 0;
    for (int i = 0; i < 100; ++i) {
        kept.emplace_back(game->makeTile());
        const Tile* t = kept.back().get();
        ASSERT_NE(t, nullptr);
        const bool middle = t->cell && t->cell->index == 1 && !(t->flags & Tile::JoinMask);
        middles += middle;
        coins += t->coin != nullptr;
        coinsOffMiddles += t->coin && !middle;
    }
    ASSERT_GT(middles, 5);
    EXPECT_EQ(coins, 5);
    EXPECT_EQ(coinsOffMiddles, 0);
}

// Endless levels speed the push up with the time played, faster on the
// harder volcano difficulties.
TEST_F(Rocket, TheEndlessPushRateRisesWithTheTimeByTheDifficulty)
{
    static int difficulty = 0;
    gameShellHooks.challengeDifficulty = [] { return difficulty; };
    const struct {
        int difficulty;
        float factor;
    } cases[] = {{0, 1.5f}, {1, 2.0f}, {2, 2.5f}, {-1, 1.5f}};
    for (const auto& c : cases) {
        difficulty = c.difficulty;
        LevelState::elapsed = 30;
        game->updateSpeed();
        EXPECT_FLOAT_EQ(LevelState::speedFactor, c.factor) << "difficulty " << c.difficulty;
    }
    gameShellHooks.challengeDifficulty = nullptr;
}

// Outside challenge rounds the end of a rise pays the pending points as
// coins from the crowd meter, one every 0.15 s after a second; none once the
// level is decided.
TEST_F(Rocket, TheRisePaysThePendingPointsAsCoinsOutsideChallengeRounds)
{
    begin();
    for (bool decided : {false, true}) {
        clearEffectLayers();
        LevelState::won = decided;
        RocketGame::run().crowdMeter = RocketGame::run().crowdTarget = 0;
        RocketGame::run().crowdRiseStart = -1;
        RocketGame::run().crowdCoinsPending = 3;
        feedCrowdMeter(0.1f);
        for (int i = 0; i < 100 && RocketGame::run().crowdRiseStart >= 0; ++i)
            RocketGame::tickCrowdMeter(0.016f);
        std::vector<float> delays;
        for (EFFECT* e = getEffectLayer(6)->head; e; e = e->next)
            if (dynamic_cast<EFFECT_Coin*>(e))
                delays.push_back(e->delay);
        EXPECT_EQ(RocketGame::run().crowdCoinsPending, 0);
        if (decided) {
            EXPECT_TRUE(delays.empty());
        } else {
            ASSERT_EQ(delays.size(), 3u);
            EXPECT_FLOAT_EQ(delays[0], 1.0f);
            EXPECT_FLOAT_EQ(delays[1], 1.15f);
            EXPECT_FLOAT_EQ(delays[2], 1.3f);
        }
    }
}

// The cheer at the end of a rise: its strength picks the voices; the base
// volume is twice the strength up to a quarter, the echoes follow 10000 and
// 20000 frames later to each side, and the cheers 200 frames after.
struct CrowdCase {
    const char* name;
    float x;
    std::vector<RocketGame::CrowdVoice> voices;
};

class RocketCrowd : public ::testing::TestWithParam<CrowdCase> {};

constexpr const char* kClap = "sfx\\crowd\\clap small.ogg";
constexpr const char* kCheer = "sfx\\crowd\\cheer small.ogg";
constexpr const char* kClapMedium = "sfx\\crowd\\clap medium.ogg";
constexpr const char* kCheerMedium = "sfx\\crowd\\Cheer medium.ogg";

TEST_P(RocketCrowd, TheCheersStrengthPicksItsVoices)
{
    const CrowdCase c = GetParam();
    RocketGame::CrowdVoice got[RocketGame::kMaxCrowdVoices];
    const int n = RocketGame::crowdVoices(c.x, 0.3f, 0.6f, got);
    ASSERT_EQ(n, static_cast<int>(c.voices.size()));
    for (int i = 0; i < n; ++i) {
        const RocketGame::CrowdVoice& want = c.voices[static_cast<size_t>(i)];
        EXPECT_STREQ(got[i].sample, want.sample) << i;
        EXPECT_FLOAT_EQ(got[i].volume, want.volume) << i;
        EXPECT_EQ(got[i].delayFrames, want.delayFrames) << i;
        EXPECT_FLOAT_EQ(got[i].leftGain, want.leftGain) << i;
        EXPECT_FLOAT_EQ(got[i].rightGain, want.rightGain) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RocketCrowd,
                         ::testing::Values(CrowdCase{"below_nothing", -0.1f, {}},
                                           CrowdCase{"faint_one_clap", 0.05f, {{kClap, 0.1f, 0, -1, -1}}},
                                           CrowdCase{"echoes_above_a_fifth",
                                                     0.25f,
                                                     {{kClap, 0.25f, 0, -1, -1},
                                                      {kClap, 0.25f, 10000, 0.3f, -1},
                                                      {kClap, 0.25f, 20000, -1, 0.6f}}},
                                           CrowdCase{"small_cheer",
                                                     0.3f,
                                                     {{kClap, 0.25f, 0, -1, -1},
                                                      {kClap, 0.25f, 10000, 0.3f, -1},
                                                      {kClap, 0.25f, 20000, -1, 0.6f},
                                                      {kCheer, 0.0625f, 200, -1, -1}}},
                                           CrowdCase{"medium_clap_replaces_it",
                                                     0.45f,
                                                     {{kClap, 0.25f, 0, -1, -1},
                                                      {kClap, 0.25f, 10000, 0.3f, -1},
                                                      {kClap, 0.25f, 20000, -1, 0.6f},
                                                      {kClapMedium, 0.125f, 200, -1, -1}}},
                                           CrowdCase{"medium_cheer",
                                                     0.6f,
                                                     {{kClap, 0.25f, 0, -1, -1},
                                                      {kClap, 0.25f, 10000, 0.3f, -1},
                                                      {kClap, 0.25f, 20000, -1, 0.6f},
                                                      {kClapMedium, 0.125f, 200, -1, -1},
                                                      {kCheerMedium, 0.125f, 200, -1, -1}}},
                                           CrowdCase{"full_over_one",
                                                     1.7f,
                                                     {{kClap, 0.25f, 0, -1, -1},
                                                      {kClap, 0.25f, 10000, 0.3f, -1},
                                                      {kClap, 0.25f, 20000, -1, 0.6f},
                                                      {kClapMedium, 0.125f, 200, -1, -1},
                                                      {kCheerMedium, 0.125f, 200, -1, -1},
                                                      {kCheer, 0.25f, 200, -1, -1}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A volcano challenge is no campaign level: whatever set the volcano points
// at, it drops no Blueprint at the warnings, is won by the clock, and a
// Blueprint completed on it neither closes that set's bonus nor offers its
// item.
TEST_F(Rocket, AVolcanoChallengeOffersNoBonusAndLeavesTheCampaignAlone)
{
    level->bonusAllowance = 12;
    level->noBonus = 0; // the campaign level in the set's slot, not yet played
    LevelDef challenge(u"c", GameKind::kRocket, BoardMode::kFirework, 0, 5, 6, 72.0f, 36.0f);
    challenge.setParams(level->params());
    challenge.timeLimit = 120;
    challenge.volcanoChallenge = 1;
    beginLevel(&challenge);
    ASSERT_EQ(level->noBonus, 0);
    EXPECT_FALSE(RocketGame::bonusOpen());
    for (float at : {20.0f, 10.0f}) {
        LevelState::timeLeftPrev = at + 0.5f;
        LevelState::timeLeft = at - 0.1f;
        game->update(0.016f);
    }
    EXPECT_EQ(boardTilesOf(TileKind::kBlueprint), 0);
    game->onPictureCompleted(TileKind::kBlueprint, nullptr);
    EXPECT_EQ(level->noBonus, 0) << "the campaign's bonus stays open";
    EXPECT_EQ(LevelState::offerItemId, 0);
    LevelState::timeLeft = 0;
    game->checkLevelEnd();
    EXPECT_TRUE(LevelState::won);
}

// A level does not close while a launched rocket's pop waits to burst, even
// with every tile at rest.
TEST_F(Rocket, ALevelWaitsForThePendingFireworkPopBeforeItCloses)
{
    begin();
    TilePicture* red = findTilePicture(TileKind::kFireworkRed);
    Stack* c = game->board->column(0);
    for (int cell : {2, 1, 0})
        c->insertTiles(new Tile(red->cell(cell), false), 16, 0.0001f, false);
    for (int i = 0; i < 600 && !(fireworkPopMgr && fireworkPopMgr->pending); ++i)
        step();
    ASSERT_TRUE(fireworkPopMgr && fireworkPopMgr->pending) << "the rocket's pop waits to launch";
    // Nothing else moves: only the pending pop holds the level.
    for (Stack* col = game->board->firstColumn; col; col = col->rightColumn)
        for (Tile* t = col->bottom; t; t = t->up)
            t->speed = 0;
    ASSERT_FALSE(game->StackGame::isBusy());
    LevelState::won = 1;
    EXPECT_TRUE(game->isBusy());
    EXPECT_FALSE(game->finishLevel());
    EXPECT_FALSE(LevelState::finished);
    for (int i = 0; i < 2000 && fireworkPopMgr->pending; ++i)
        step();
    ASSERT_FALSE(fireworkPopMgr->pending);
    for (int i = 0; i < 600 && game->isBusy(); ++i)
        step();
    EXPECT_TRUE(game->finishLevel());
}

// The lesson played by its hints, pressing its buttons as a player does: the
// red rocket stacked and away, Next, the tubes fed. The feed brings red
// middles and a red bottom but no red top, so the lesson stops for its
// refill at once, and the refill gives the red rocket its one top.
TEST_F(Rocket, TheLessonsFeedLeavesRedWithoutATopAndAsksForTheRefill)
{
    level->tutorial = 1;
    begin();
    BoardPlayer player;
    for (int i = 0; i < 20000 && LevelState::tutorialStep < 4; ++i) {
        if (LevelState::tutorialStep == 2) {
            // Next on the page, and the page's leaving starts the feeding.
            game->onCommand(uires::evl::EVL_FIREWORK_TUTORIAL_NEXT);
            game->onCommand(uires::evl::EVL_FIREWORK_TUTORIAL_FEED);
            continue;
        }
        BoardMove m;
        if (LevelState::boardInputEnabled && BoardPlayer::ready(*game) && player.next(*game, m)) {
            input.cursorX = m.pressX;
            input.cursorY = m.pressY;
            input.pressed = MouseLeft;
            step();
            input.pressed = 0;
            input.cursorX = m.dropX;
            input.cursorY = m.dropY;
            step();
            input.released = MouseLeft;
            step();
            input.released = 0;
        } else {
            step();
        }
    }
    ASSERT_GE(LevelState::tutorialStep, 4) << "the red rocket is away and the tubes have fed";
    for (int i = 0; i < 600 && LevelState::tutorialStep == 4; ++i)
        step();
    ASSERT_EQ(LevelState::tutorialStep, 5) << "the red rocket cannot be finished";
    EXPECT_EQ(LevelState::boardInputEnabled, 0);
    TilePicture* red = findTilePicture(TileKind::kFireworkRed);
    TilePicture* blue = findTilePicture(TileKind::kFireworkBlue);
    EXPECT_EQ(red->cell(0)->useCount(), 0) << "no red top";
    EXPECT_EQ(red->cell(1)->useCount(), 4);
    EXPECT_EQ(red->cell(2)->useCount(), 1);
    EXPECT_EQ(blue->cell(0)->useCount(), 2);
    game->onCommand(uires::evl::EVL_FIREWORK_TUTORIAL_REFILL);
    EXPECT_EQ(LevelState::tutorialStep, 4);
    EXPECT_EQ(red->cell(0)->useCount(), 1) << "the refill's red top";
    EXPECT_EQ(red->cell(1)->useCount(), 4);
    EXPECT_EQ(red->cell(2)->useCount(), 1);
    EXPECT_EQ(blue->cell(0)->useCount(), 2) << "blue can still be finished: left as it is";
}

// ---- The lesson's hints on the project's layout ----

// The box of a lesson text's glyphs as drawn (the pointer icon left out).
struct TextBox {
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
    int glyphs = 0;
};

TextBox glyphBox(TutInfoW& info)
{
    RecordingRenderer renderer;
    info.fade = 1;
    info.update(0);
    info.draw(&renderer);
    QMSprite* atlas = uiResources->images.get(uires::img::IMG_GLOW_ATLAS);
    TextBox b;
    for (const RecordedCall& call : renderer.callsOf("drawSpriteCoordsColour")) {
        if (call.sprite == atlas)
            continue;
        ++b.glyphs;
        b.left = std::min(b.left, call.args[0]);
        b.top = std::min(b.top, call.args[1]);
        b.right = std::max(b.right, call.args[2]);
        b.bottom = std::max(b.bottom, call.args[3]);
    }
    return b;
}

// A lesson hint: the red rocket's pieces (0 top, 1 middle, 2 bottom) stood
// in piles, each from its foot, in the columns from the hint's column on
// (wrapping round the board), a piece lifted at the end with what stands on
// it (or none), and the text the lesson shows above which piece.
struct HintCase {
    const char* name;
    std::vector<std::vector<int>> piles;
    int carried;
    int string;
    int target;
};

// The lesson's level on the project's layout, its texts in a bubble on a
// screen-sized game root.
class RocketLesson : public LayoutGameTest<RocketGame> {
protected:
    LevelSetProgress set{0};
    LevelDef* level = nullptr;
    TutInfoW info;
    static inline UIwidget* root = nullptr;
    UIwidget screen{UIrect{0, 0, 800, 600}};

    void SetUp() override
    {
        LayoutGameTest::SetUp();
        if (HasFatalFailure())
            return;
        for (int k = TileKind::kFireworkRed; k <= TileKind::kFireworkSpotty; ++k)
            addPicture(k, 1, 3);
        auto def = std::make_unique<LevelDef>(u"f", GameKind::kRocket, BoardMode::kFirework, 0, 5, 6, 72.0f, 36.0f);
        auto* p = new GameParams;
        p->setKindCount(2);
        p->setKind(0, TileKind::kFireworkRed);
        p->setKind(1, TileKind::kFireworkBlue);
        p->coinChance = 0;
        def->setParams(p);
        def->timeLimit = 120;
        def->tutorial = 1;
        level = def.get();
        set.setLevel(0, std::move(def));
        currentLevelSet = &set;
        root = &screen;
        gameShellHooks.gameRoot = [] { return root; };
        tutorialInfo = &info;
        makeGame();
    }
    void TearDown() override
    {
        if (info.parent)
            info.parent->removeChild(&info);
        tutorialInfo = nullptr;
        gameShellHooks = GameShellHooks{};
        levelHooks = LevelHooks{};
        LayoutGameTest::TearDown();
    }
    void step(float dt = 0.016f) override
    {
        game->update(dt);
        game->tickClock(dt);
        RocketGame::tickChainBurst();
        updatePops(dt);
        input.pressed = input.released = 0;
    }
    void settle()
    {
        for (int i = 0; i < 300 && !BoardPlayer::ready(*game); ++i)
            step();
    }
    Tile* piece(int cell) const
    {
        Tile* t = game->findBoardTileOfCell(cell);
        return t ? t : game->findHandTileOfCell(cell);
    }
    void press(const Tile* t)
    {
        input.cursorX = static_cast<int>(t->x);
        input.cursorY = static_cast<int>(t->y - 18);
        input.pressed = MouseLeft;
        step();
    }
    // Every piece gone from the board and the queue.
    void emptyBoard()
    {
        for (Stack* c = game->board->firstColumn; c; c = c->rightColumn)
            while (c->bottom)
                c->deleteTile(c->bottom);
        game->tileQueue.clear();
    }
    // The hint shows the string in the Part's box above the piece: 512 x 128,
    // centred on the piece, its bottom 32 px above the piece's foot; its
    // glyphs lie whole on the screen, above the piece.
    void expectHintAbove(int string, const Tile* target)
    {
        ASSERT_NE(target, nullptr);
        ASSERT_NE(info.parent, nullptr) << "a hint shows";
        EXPECT_EQ(info.parent, root) << "on the level screen's own root";
        EXPECT_EQ(info.text, std::u16string(uiResources->strings.get(string)));
        EXPECT_FLOAT_EQ(info.w, 512);
        EXPECT_FLOAT_EQ(info.h, 128);
        EXPECT_FLOAT_EQ(info.x, target->x - 256);
        EXPECT_FLOAT_EQ(info.y, target->y - 128 - 32);
        const TextBox b = glyphBox(info);
        ASSERT_GT(b.glyphs, 0);
        EXPECT_GE(b.left, 0) << "the text runs off the screen's left edge";
        EXPECT_LE(b.right, 800) << "the text runs off the screen's right edge";
        EXPECT_GE(b.top, 0);
        EXPECT_LT(b.bottom, target->y - 36) << "the text lies clear above the piece";
    }
};

void PrintTo(const HintCase& c, std::ostream* os) { *os << c.name; }

// Each hint with its piece in each of the six columns, so that every text
// is seen beside both edges of the screen.
class RocketHints : public RocketLesson, public ::testing::WithParamInterface<std::tuple<HintCase, int>> {};

TEST_P(RocketHints, EachHintStandsAboveItsPieceWholeOnTheScreen)
{
    const auto [c, column] = GetParam();
    beginLevel(level);
    ASSERT_EQ(LevelState::tutorialStep, 1);
    settle();
    emptyBoard();
    TilePicture* red = findTilePicture(TileKind::kFireworkRed);
    for (size_t i = 0; i < c.piles.size(); ++i) {
        Stack* to = game->board->column((column + static_cast<int>(i)) % 6);
        ASSERT_NE(to, nullptr);
        float row = 16;
        for (int cell : c.piles[i])
            to->insertTiles(new Tile(red->cell(cell), false), row++, 0.0001f, false);
    }
    settle();
    if (c.carried >= 0) {
        press(piece(c.carried));
        step();
        ASSERT_NE(game->hand, nullptr) << "the piece is held up";
    }
    step();
    ASSERT_EQ(LevelState::tutorialStep, 1);
    const Tile* target = piece(c.target);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->column, game->board->column(column)) << "the hint's piece stands in its column";
    expectHintAbove(c.string, target);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RocketHints,
    ::testing::Combine(
        ::testing::Values(
            HintCase{"the nose lies alone", {{0}, {1}, {2}}, -1, uires::str::STR_TUTORIAL_PICK_TOP, 0},
            HintCase{"the nose is held", {{1}, {0}, {2}}, 0, uires::str::STR_TUTORIAL_DROP_TOP, 1},
            HintCase{"the nose on the middle", {{1, 0}, {2}}, -1, uires::str::STR_TUTORIAL_PICK_MIDDLE, 0},
            HintCase{"the pile is held", {{2}, {1, 0}}, 1, uires::str::STR_TUTORIAL_DROP_MIDDLE, 2},
            HintCase{"the nose on the bottom", {{2, 0}, {1}}, -1, uires::str::STR_TUTORIAL_WRONG_PIECE, 0},
            HintCase{"the middle on the nose", {{0, 1}, {2}}, -1, uires::str::STR_TUTORIAL_WRONG_PIECE, 1},
            HintCase{"the bottom on the middle", {{1, 2}, {0}}, -1, uires::str::STR_TUTORIAL_WRONG_PIECE, 2}),
        ::testing::Range(0, 6)),
    [](const testing::TestParamInfo<std::tuple<HintCase, int>>& info) {
        std::string name = std::get<0>(info.param).name;
        for (char& ch : name)
            if (ch == ' ')
                ch = '_';
        return name + "_in_column_" + std::to_string(std::get<1>(info.param));
    });

// The hint is chosen afresh every frame: while the red rocket's pieces fall
// in, it rides above the nose as the nose falls.
TEST_F(RocketLesson, TheHintFollowsItsPieceAsItFallsIn)
{
    setUpLevel(level);
    int seen = 0;
    float lastY = -1e9f;
    const Tile* dropped = nullptr; // the nose as the lesson put it in, a frame before
    for (int i = 0; i < 600 && !BoardPlayer::ready(*game); ++i) {
        step();
        const Tile* nose = game->findBoardTileOfCell(0);
        if (LevelState::tutorialStep == 1 && nose && nose == dropped && nose->speed != 0) {
            ASSERT_NE(info.parent, nullptr) << "step " << i << ": the falling nose has its hint";
            EXPECT_FLOAT_EQ(info.x, nose->x - info.w / 2);
            EXPECT_FLOAT_EQ(info.y, nose->y - info.h - 32);
            EXPECT_GT(nose->y, lastY);
            lastY = nose->y;
            ++seen;
        }
        dropped = nose;
    }
    EXPECT_GT(seen, 3) << "the nose was seen falling";
}

// The six-piece reminder: 460 x 128 at (234, 300), a little right of the
// screen's middle, its text whole on the screen.
TEST_F(RocketLesson, TheReminderStandsRightOfTheScreensMiddle)
{
    beginLevel(level);
    settle();
    TilePicture* blue = findTilePicture(TileKind::kFireworkBlue);
    Stack* column = game->board->column(3);
    for (int i = 0; i < 6; ++i)
        column->insertTiles(new Tile(blue->cell(1), false), 16, 0.0001f, false);
    settle();
    LevelState::tutorialStep = 4;
    step();
    ASSERT_NE(info.parent, nullptr) << "the reminder shows";
    EXPECT_EQ(info.text, std::u16string(uiResources->strings.get(uires::str::STR_TUTORIAL_REMINDER)));
    EXPECT_FLOAT_EQ(info.x, 234);
    EXPECT_FLOAT_EQ(info.y, 300);
    EXPECT_FLOAT_EQ(info.w, 460);
    EXPECT_FLOAT_EQ(info.h, 128);
    const TextBox b = glyphBox(info);
    ASSERT_GT(b.glyphs, 0);
    EXPECT_GE(b.left, 0);
    EXPECT_LE(b.right, 800);
}

// The lessons' arrow is drawn by the game whenever its tree hangs anywhere,
// on the level screen's own root as well as elsewhere.
TEST_F(RocketLesson, TheLessonsArrowIsDrawnWheneverItsTreeHangs)
{
    setUpLevel(level);
    UIwidget* tree = uiResources->widgetTrees.get(uires::tree::TREE_TUTORIAL_ARROW);
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->parent, nullptr);
    auto* arrow = new NeonArrowW(tree);
    QMSprite* glow = uiResources->images.get(uires::img::IMG_GLOW_ATLAS);
    auto arrowDraws = [&] {
        RecordingRenderer g;
        game->draw(&g);
        int n = 0;
        for (const RecordedCall& c : g.callsOf("drawSpritePointsSubColour"))
            n += c.sprite == glow;
        return n;
    };
    const int detached = arrowDraws();
    UIwidget elsewhere{UIrect{0, 0, 800, 600}};
    for (UIwidget* parent : {&screen, &elsewhere}) {
        parent->addChild(tree);
        EXPECT_EQ(arrowDraws(), detached + 1) << (parent == &screen ? "on the game root" : "elsewhere");
        parent->removeChild(tree);
    }
    tree->removeChild(arrow);
    delete arrow;
}

// A lesson's arrow as another lesson leaves it: hung on the level screen's
// root, moved, faded and pointing right; and the arrow's tree as a lesson
// quit half-way leaves it, on the screen. The firework lesson takes its
// tree off and its arrow back into the tree as the layout has it, pointing
// up, so that its own sequences move it (else no arrow shows, or one stays
// on the next level).
TEST_F(RocketLesson, TheLessonTakesItsArrowBackAndALeftoverTreeOff)
{
    UIwidget* tree = uiResources->widgetTrees.get(uires::tree::TREE_TUTORIAL_ARROW);
    ASSERT_NE(tree, nullptr);
    auto* arrow = new NeonArrowW(&screen);
    arrow->x = 300;
    arrow->y = 200;
    arrow->alpha = 40;
    arrow->direction = Vec2{1.0f, 0.0f};
    tutorialArrow = arrow;
    screen.addChild(tree);
    beginLevel(level);
    EXPECT_EQ(tree->parent, nullptr) << "the leftover tree is off the screen";
    EXPECT_EQ(arrow->parent, tree);
    EXPECT_FLOAT_EQ(arrow->x, 0);
    EXPECT_FLOAT_EQ(arrow->y, 0);
    EXPECT_EQ(arrow->alpha, 255);
    EXPECT_FLOAT_EQ(arrow->direction.x, 0);
    EXPECT_FLOAT_EQ(arrow->direction.y, -1);
    tutorialArrow = nullptr;
    if (tree->parent)
        tree->parent->removeChild(tree);
    arrow->parent->removeChild(arrow);
    delete arrow;
}

// A full first column, as tall as the bay's columns grow before they
// overflow, shaking and swaying, stands clear of the score plaque and its
// counters: none of its pieces is hidden behind them.
TEST_F(RocketLesson, AFullFirstColumnStandsClearOfTheScorePlaque)
{
    beginLevel(level);
    settle();
    TilePicture* red = findTilePicture(TileKind::kFireworkRed);
    Stack* first = game->board->firstColumn;
    const unsigned full = static_cast<unsigned>(LevelState::maxColumnHeight);
    while (first->count < full)
        first->insertTiles(new Tile(red->cell(1), false), 16, 0.0001f, false);
    for (int i = 0; i < 300; ++i)
        step(); // it falls into place and its overflow timer shakes it
    ASSERT_GE(first->count, full);
    ASSERT_GT(first->danger, 0.0f);
    const float w = LevelState::tileWidth, h = LevelState::tileHeight;
    // The plaque lies in the HUD tree at the screen's origin, the counters
    // are trees of their own.
    const UIwidget* plaque = uiResources->findWidget(uires::tree::TREE_HUD_LEVEL, uires::wid::W_HUD_PLAQUE);
    for (const UIwidget* hud :
         std::initializer_list<const UIwidget*>{plaque, uiResources->widgetTrees.get(uires::tree::TREE_HUD_SCORE),
                                                uiResources->widgetTrees.get(uires::tree::TREE_HUD_TIMER),
                                                uiResources->widgetTrees.get(uires::tree::TREE_HUD_GOAL)}) {
        ASSERT_NE(hud, nullptr);
        SCOPED_TRACE(testing::Message() << "widget " << hud->resourceId);
        int hidden = 0;
        for (int shake = 0; shake < 30; ++shake, step())
            for (const Tile* tile = first->bottom; tile; tile = tile->up)
                if (tile->x + w / 2 > hud->x && tile->x - w / 2 < hud->x + hud->w && tile->y > hud->y &&
                    tile->y - h < hud->y + hud->h)
                    ++hidden;
        EXPECT_EQ(hidden, 0) << "pieces of the full column lie behind the HUD at " << hud->x << "," << hud->y << " "
                             << hud->w << "x" << hud->h << "; the column's left edge is at " << first->baseX - w / 2;
    }
}

// A level's introduction and the lesson's last page show the layout's own
// texts: the game writes nothing into them, with a bonus or without.
class RocketPages : public RocketLesson, public ::testing::WithParamInterface<int> {
protected:
    // Every text under w, in the tree's order.
    static std::vector<std::u16string> textsUnder(const UIwidget* w)
    {
        std::vector<std::u16string> texts;
        std::function<void(const UIwidget*)> walk = [&](const UIwidget* v) {
            if (auto* t = dynamic_cast<const UIwidgetT*>(v))
                texts.emplace_back(t->text ? t->text : u"");
            for (const UIwidget* c = v->firstChild; c; c = c->nextSibling)
                walk(c);
        };
        if (w)
            walk(w);
        return texts;
    }
};

TEST_P(RocketPages, TheLessonsLastPageKeepsItsTexts)
{
    level->bonusAllowance = GetParam();
    const UIwidget* page = uiResources->widgetTrees.get(uires::tree::TREE_FIREWORK_TUTORIAL_PLAY);
    const auto before = textsUnder(page);
    beginLevel(level);
    emptyBoard();
    LevelState::tutorialStep = 4;
    step();
    ASSERT_EQ(LevelState::tutorialStep, 6) << "both rockets are away";
    EXPECT_EQ(textsUnder(page), before);
}

TEST_P(RocketPages, TheLevelsIntroductionKeepsItsTexts)
{
    level->tutorial = 0;
    level->trophy = 1;
    level->bonusAllowance = GetParam();
    const UIwidget* body = uiResources->widgetTrees.findWidget(uires::wid::W_POPUP_BODY_FIREWORK);
    ASSERT_NE(body, nullptr);
    // What the introduction's popup shows by itself.
    showPopup(-1);
    showGamePopup(1);
    const auto own = textsUnder(body->parent);
    showPopup(-1);
    setUpLevel(level);
    EXPECT_EQ(textsUnder(body->parent), own);
}

INSTANTIATE_TEST_SUITE_P(BonusOrNone, RocketPages, ::testing::Values(10, 0));

// Every picture completed on the board, not only a Blueprint, first takes
// the offer pages of earlier items off wherever they hang.
TEST_F(RocketLesson, ACompletedRocketTakesTheOfferPagesOff)
{
    level->tutorial = 0;
    beginLevel(level);
    emptyBoard();
    UIwidget holder{UIrect{0, 0, 64, 64}};
    UIwidget* pages[] = {uiResources->widgetTrees.get(uires::tree::TREE_OFFER_PICTURE_0),
                         uiResources->widgetTrees.get(uires::tree::TREE_OFFER_PICTURE_12)};
    for (UIwidget* page : pages) {
        ASSERT_NE(page, nullptr);
        holder.addChild(page);
    }
    TilePicture* red = findTilePicture(TileKind::kFireworkRed);
    Stack* c = game->board->column(0);
    for (int cell : {2, 1, 0})
        c->insertTiles(new Tile(red->cell(cell), false), 16, 0.0001f, false);
    for (int i = 0; i < 600 && holder.firstChild; ++i)
        step();
    for (UIwidget* page : pages)
        EXPECT_EQ(page->parent, nullptr);
    while (holder.firstChild)
        holder.removeChild(holder.firstChild);
}

// The time warnings: "20 seconds left!" rises on every level that is not
// endless, "10 seconds left!" only while the bonus is open, each from the
// screen's middle for four seconds; the Blueprint drops with them while its
// bonus is open.
struct WarningCase {
    const char* name;
    bool endless;
    int bonus;
    float before, now;
    int string; // the warning that rises, 0 for none
    int blueprints;
};

class RocketWarnings : public RocketLesson, public ::testing::WithParamInterface<WarningCase> {};

TEST_P(RocketWarnings, EachWarningRisesWhereItsLevelAsksForIt)
{
    const WarningCase c = GetParam();
    addPicture(TileKind::kBlueprint, 1, 3);
    level->tutorial = 0;
    level->endless = c.endless;
    level->bonusAllowance = c.bonus;
    beginLevel(level);
    textParticles->count = 0;
    LevelState::timeLeftPrev = c.before;
    LevelState::timeLeft = c.now;
    game->update(0.016f);
    int blueprints = 0;
    for (Stack* col = game->board->firstColumn; col; col = col->rightColumn)
        for (Tile* t = col->bottom; t; t = t->up)
            blueprints += t->cell && t->cell->pictureId == TileKind::kBlueprint;
    EXPECT_EQ(blueprints, c.blueprints);
    if (!c.string) {
        EXPECT_EQ(textParticles->count, 0u);
        return;
    }
    ASSERT_EQ(textParticles->count, 1u);
    const auto* p = static_cast<const PARTICLE_T*>(textParticles->particles[0]);
    EXPECT_EQ(std::u16string(p->text), std::u16string(uiResources->strings.get(c.string)));
    EXPECT_FLOAT_EQ(p->x, 400);
    EXPECT_FLOAT_EQ(p->y, 200);
    EXPECT_FLOAT_EQ(p->vx, 0);
    EXPECT_FLOAT_EQ(p->vy, -2);
    EXPECT_FLOAT_EQ(p->life, 1);
    EXPECT_FLOAT_EQ(p->decayRate, 0.25f);
}

constexpr int kWarn20 = uires::str::STR_FIREWORK_WARNING_20, kWarn10 = uires::str::STR_FIREWORK_WARNING_10;

INSTANTIATE_TEST_SUITE_P(Table, RocketWarnings,
                         ::testing::Values(WarningCase{"twenty_with_bonus", false, 12, 20.5f, 19.9f, kWarn20, 3},
                                           WarningCase{"twenty_without_bonus", false, 0, 20.5f, 19.9f, kWarn20, 0},
                                           WarningCase{"twenty_endless", true, 12, 20.5f, 19.9f, 0, 0},
                                           WarningCase{"ten_with_bonus", false, 12, 10.5f, 9.9f, kWarn10, 3},
                                           WarningCase{"ten_without_bonus", false, 0, 10.5f, 9.9f, 0, 0},
                                           WarningCase{"ten_endless_with_bonus", true, 12, 10.5f, 9.9f, kWarn10, 3},
                                           WarningCase{"past_twenty_already", false, 12, 19.9f, 19.8f, 0, 0},
                                           WarningCase{"exactly_ten", false, 12, 10.2f, 10.0f, kWarn10, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
