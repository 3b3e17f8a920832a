// The firework game's controller on a headless board: the end test, the
// crowd's burst scoring, the push commands, the Blueprint drops with the time
// warnings, and the tutorial's script.
#include "GameFixture.h"

#include <memory>

#include "audio/QMSound.h"
#include "engine/QMInput.h"
#include "platform/CrtRand.h"
#include "fx/FxGlobals.h"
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

namespace {

int saves = 0;

class Rocket : public GameTest<RocketGame> {
protected:
    LevelSetProgress set{0};
    LevelDef* level = nullptr;

    void SetUp() override
    {
        PuzzleTest::SetUp();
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
    game->checkLevelEnd();
    const int result = LevelState::won ? 1 : LevelState::lost ? -1 : 0;
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(saves > 0, c.timeUp) << "the profile is saved when the clock decides";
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

TEST_F(Rocket, ThreeRocketsInOneBurstWindowScoreTheSquareOfTheirCountPlusTheirTiles)
{
    for (float target : {1.0f, 0.0f}) {
        RocketGame::resetState();
        RocketGame::crowdTarget = target;
        Chain a(3), b(4), c(3);
        recordCompletedChain(a.first());
        recordCompletedChain(b.first());
        RocketGame::burstTimer -= 0.05f;
        RocketGame::tickChainBurst(); // the window is still open
        EXPECT_EQ(RocketGame::crowdCoinsPending, 0);
        recordCompletedChain(c.first());
        RocketGame::burstTimer = 0;
        RocketGame::tickChainBurst();
        EXPECT_EQ(RocketGame::crowdCoinsPending, target == 1.0f ? 38 : 19);
        EXPECT_NEAR(RocketGame::crowdTarget, target + 19.0f / 92.0f, 1e-5f);
        EXPECT_EQ(RocketGame::burstChains, 0);
        EXPECT_EQ(RocketGame::burstTiles, 0);
    }
}

TEST_F(Rocket, ShortRocketsDoNotCountAndEndlessLevelsGainTheirLengthInSeconds)
{
    level->endless = 1;
    begin();
    RocketGame::minChainLength = 6;
    Chain five(5), six(6);
    const float before = LevelState::timeLeft;
    recordCompletedChain(five.first());
    EXPECT_EQ(RocketGame::burstChains, 0);
    recordCompletedChain(six.first());
    EXPECT_EQ(RocketGame::burstChains, 1);
    EXPECT_FLOAT_EQ(LevelState::timeLeft, before + 6);
}

TEST_F(Rocket, TheRiseEndsOnItsTargetAndDropsThePendingPointsOnChallengeRounds)
{
    begin();
    level->challengeRound = 1;
    RocketGame::crowdCoinsPending = 12;
    feedCrowdMeter(0.25f);
    feedCrowdMeter(-1); // ignored
    EXPECT_FLOAT_EQ(RocketGame::crowdRiseStart, 0);
    for (int i = 0; i < 100 && RocketGame::crowdRiseStart >= 0; ++i)
        RocketGame::tickCrowdMeter(0.016f);
    EXPECT_FLOAT_EQ(RocketGame::crowdMeter, 0.25f);
    EXPECT_EQ(RocketGame::crowdCoinsPending, 0);
    EXPECT_EQ(liveCoinCount, 0) << "no coins on a challenge round";
    // Held for two seconds, then decaying.
    RocketGame::tickCrowdMeter(1.0f);
    EXPECT_FLOAT_EQ(RocketGame::crowdMeter, 0.25f);
    RocketGame::tickCrowdMeter(1.1f);
    RocketGame::tickCrowdMeter(0.5f);
    EXPECT_LT(RocketGame::crowdMeter, 0.25f);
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

TEST_F(Rocket, ACompletedBlueprintClosesTheBonusAndOffersTheLevelsItem)
{
    level->bonusAllowance = 12;
    begin();
    level->noBonus = 0;
    game->onPictureCompleted(TileKind::kBlueprint, nullptr);
    EXPECT_EQ(level->noBonus, 1);
    EXPECT_EQ(LevelState::offerItemId, 193 + 2 * (12 - 10));
}

TEST_F(Rocket, TheTutorialBoardHoldsOneRedRocketAndTwelveQueuedTiles)
{
    level->tutorial = 1;
    setUpLevel(level);
    game->setupTutorialBoard();
    EXPECT_EQ(boardTilesOf(TileKind::kFireworkRed), 3);
    EXPECT_EQ(game->tileQueue.count, 12);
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

TEST_F(Rocket, AnUntimedLevelMakesTilesWithoutDividingByItsLimit)
{
    level->timeLimit = 0;
    level->bonusAllowance = 12;
    begin();
    for (int i = 0; i < 50; ++i)
        delete game->makeTile();
    SUCCEED();
}

TEST(RocketCrowd, TheCheersDrawTheSameRandomNumbersWhetherOrNotTheSoundIsMuted)
{
    // A muted player's level must replay as an unmuted one's.
    int after[2];
    for (int muted = 0; muted < 2; ++muted) {
        qmSrand(7);
        QMSound::setMuted(muted != 0);
        for (float x : {0.1f, 0.3f, 0.5f, 0.9f})
            RocketGame::playCrowdSounds(x);
        after[muted] = qmRand();
    }
    QMSound::setMuted(false);
    EXPECT_EQ(after[0], after[1]);
}

} // namespace
