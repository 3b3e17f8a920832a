// A level's flow on the shared board with a counting controller: the clock's
// wait, count-down, stop and end tests, the combo sounds, and on a small board
// the completions, the hand, the rain, the feeder, a bomb's blast (the one the
// games register at start, as the fixture does) and a level left mid-pop.
#include "PuzzleFixture.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>

#include "engine/Random.h"
#include "games/firework/FireworkPop.h"
#include "puzzle/GameManager.h"
#include "puzzle/Hud.h"
#include "puzzle/PushIn.h"
#include "puzzle/Stack.h"
#include "puzzle/StackFrame.h"
#include "puzzle/StackGame.h"
#include "puzzle/StackHand.h"
#include "state/LevelDef.h"
#include "support/FakeInput.h"

namespace {

struct TextFx : RecordingFx {
    std::vector<std::string> texts;
    std::vector<std::pair<Sfx, float>> volumes;
    struct Look {
        float x, y;
        uint32_t colour0, colour1;
        float size0, size1, vx, lifetime, decay;
        UIfont* font;
    };
    std::vector<Look> looks;
    void textParticle(const char16_t* t, float x, float y, uint32_t colour0, uint32_t colour1, float size0, float size1,
                      float vx, float lifetime, float decay, UIfont* font) override
    {
        looks.push_back(Look{x, y, colour0, colour1, size0, size1, vx, lifetime, decay, font});
        std::string s;
        for (; t && *t; ++t)
            s += static_cast<char>(*t);
        texts.push_back(s);
    }
    void sound(Sfx s, float volume, float pitch) override
    {
        RecordingFx::sound(s, volume, pitch);
        volumes.emplace_back(s, volume);
    }
};

class CountingGame : public StackGame {
public:
    int begins = 0;
    int completed = 0;
    int announced = 0; // tiles announced outside a quiet pass
    float tolerance = 1.01f;
    void begin() override { ++begins; }
    void onPictureCompleted(int, Tile*) override { ++completed; }
    float rowTolerance() override { return tolerance; }
    void announcePoppedTile(Tile* tile, bool quiet) override
    {
        StackGame::announcePoppedTile(tile, quiet);
        announced += quiet ? 0 : 1;
    }
};

class LevelTest : public PuzzleTest {
protected:
    TextFx tfx;
    std::unique_ptr<LevelDef> level;
    void SetUp() override
    {
        PuzzleTest::SetUp();
        setBoardFx(&tfx);
        level = std::make_unique<LevelDef>(u"t", 2, 2, 0, 3, 6, 72.0f, 36.0f);
    }
    void TearDown() override
    {
        LevelState::level = nullptr;
        PuzzleTest::TearDown();
    }
};

TEST_F(LevelTest, ClockWaitsThenCountsDownThenBegins)
{
    CountingGame game;
    game.setup(level.get());
    game.startClock(30);
    for (int i = 0; i < 600; ++i)
        game.tickClock(0.016f);
    // The digits and the word that starts play, in the text particles' own
    // font (null), unedged: each grows out of nothing in white.
    const struct {
        const char* text;
        float size1;
    } shown[] = {{"3", 4}, {"2", 4}, {"1", 4}, {"Go", 5}};
    ASSERT_EQ(tfx.texts.size(), std::size(shown));
    for (size_t i = 0; i < std::size(shown); ++i) {
        SCOPED_TRACE(shown[i].text);
        const TextFx::Look& l = tfx.looks[i];
        EXPECT_EQ(tfx.texts[i], shown[i].text);
        EXPECT_EQ(l.x, 450);
        EXPECT_EQ(l.y, 250);
        EXPECT_EQ(l.colour0, 0x00FFFFFFu);
        EXPECT_EQ(l.colour1, 0xFFFFFFFFu);
        EXPECT_EQ(l.size0, 0);
        EXPECT_EQ(l.size1, shown[i].size1);
        EXPECT_EQ(l.vx, 0);
        EXPECT_EQ(l.lifetime, 1);
        EXPECT_EQ(l.decay, 1);
        EXPECT_EQ(l.font, nullptr);
    }
    EXPECT_EQ(game.begins, 1);
    // 9.6 s of steps: 2 s delay and 3 s countdown before the clock runs.
    EXPECT_NEAR(LevelState::timeLeft, 30 - (9.6f - 5.0f), 0.05f);
}

// The level's end banner: white, six times the text particles' own font,
// unedged, sweeping in from far right.
TEST_F(LevelTest, TheLevelEndBannerSweepsInLargeAndWhite)
{
    for (bool win : {true, false}) {
        SCOPED_TRACE(win ? "won" : "lost");
        CountingGame game;
        game.setup(level.get());
        game.startClock(30);
        tfx.looks.clear();
        if (win)
            game.onLevelWon();
        else
            game.onLevelLost();
        ASSERT_EQ(tfx.looks.size(), 1u);
        const TextFx::Look& l = tfx.looks[0];
        EXPECT_EQ(l.x, 2400);
        EXPECT_EQ(l.y, 300);
        EXPECT_EQ(l.colour0, 0xFFFFFFFFu);
        EXPECT_EQ(l.colour1, 0xFFFFFFFFu);
        EXPECT_EQ(l.size0, 6);
        EXPECT_EQ(l.size1, 6);
        EXPECT_EQ(l.vx, -1000);
        EXPECT_EQ(l.lifetime, 4);
        EXPECT_EQ(l.decay, 0.25f);
        EXPECT_EQ(l.font, nullptr);
    }
}

TEST_F(LevelTest, TimeStopFreezesTheClockAndChargesTheOvershoot)
{
    CountingGame game;
    game.setup(level.get());
    game.startClock(1.2f);
    LevelState::startDelay = LevelState::countdown = 0;
    LevelState::timeStopLeft = 3.0f;
    for (int i = 0; i < 187; ++i) // 2.992 s
        game.tickClock(0.016f);
    EXPECT_FLOAT_EQ(LevelState::timeLeft, 1.2f);
    EXPECT_TRUE(LevelState::timeStopActive);
    EXPECT_FALSE(LevelState::feedEnabled);
    game.tickClock(0.016f); // ends the stop; 0.008 s of overshoot is charged
    EXPECT_FALSE(LevelState::timeStopActive);
    EXPECT_TRUE(LevelState::feedEnabled);
    EXPECT_NEAR(LevelState::timeLeft, 1.2f - 0.008f, 1e-4f);
}

TEST_F(LevelTest, EndTestByGoalTimeAndUntimedLevels)
{
    struct Case {
        float limit;
        int goal;
        int goalLeft;
        float timeLeft;
        bool decided;
        bool won;
    } cases[] = {
        {30, 3, 0, 10, true, true},   // goal met
        {30, 3, 1, 0, true, false},   // clock at zero
        {30, 0, 0, 0, true, true},    // goalless: surviving the clock wins
        {0, 0, 0, 0, false, false},   // untimed goalless: never decided by time
        {0, 3, 1, -50, false, false}, // untimed: the clock runs below zero harmlessly
    };
    for (const Case& c : cases) {
        CountingGame game;
        level->goal = c.goal;
        game.setup(level.get());
        game.startClock(c.limit);
        LevelState::countdown = 0;
        LevelState::goalLeft = c.goalLeft;
        LevelState::timeLeft = c.timeLeft;
        EXPECT_EQ(game.checkLevelEnd(), c.decided) << c.limit << "/" << c.goal;
        EXPECT_EQ(static_cast<bool>(LevelState::won), c.won);
        EXPECT_EQ(game.starRating(), 3) << "a game that rates nothing gives every level three stars";
    }
}

TEST_F(LevelTest, ComboSoundsRiseAndStopAtTheSixthSample)
{
    CountingGame game;
    game.setup(level.get());
    for (int i = 0; i < 8; ++i)
        game.addCombo();
    ASSERT_EQ(tfx.volumes.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        const int index = i < 5 ? i : 5;
        EXPECT_EQ(tfx.volumes[static_cast<std::size_t>(i)].first,
                  static_cast<Sfx>(static_cast<int>(Sfx::Powerup1) + index));
        EXPECT_NEAR(tfx.volumes[static_cast<std::size_t>(i)].second, 0.3f + 0.05f * index, 1e-6f);
    }
}

// A board with one column and a 1x2 picture, for completion and move tests.
class BoardFlow : public LevelTest {
protected:
    TilePicture* pic = nullptr;
    std::unique_ptr<CountingGame> game;
    void SetUp() override
    {
        LevelTest::SetUp();
        pic = addPicture(0x3000, 1, 2);
        level->columns = 2;
        game = std::make_unique<CountingGame>();
        game->setup(level.get());
        registerPopMgr(fireworkPopMgr);
        currentGameManager = game.get();
    }
    void TearDown() override
    {
        game.reset();
        clearPops();
        currentGameManager = nullptr;
        LevelTest::TearDown();
    }
    Tile* put(int col, int cell, float row)
    {
        Tile* t = new Tile(pic->cell(cell), false);
        game->board->column(col)->insertTiles(t, row, 0, false);
        return t;
    }
};

// How far apart two rows may lie and still meet is the board's controller's
// rule (the stall's board lets them lie two rows apart).
TEST_F(BoardFlow, RowToleranceIsTheControllers)
{
    struct Case {
        float tolerance;
        float gap;
        bool complete;
    } cases[] = {{2.01f, 2.0f, true}, {2.01f, 2.1f, false}, {1.01f, 1.0f, true}, {1.01f, 1.1f, false}};
    for (const Case& c : cases) {
        game->tolerance = c.tolerance;
        Tile* low = new Tile(pic->cell(1), false);
        Tile* high = new Tile(pic->cell(0), false);
        Stack* col = game->board->column(0);
        col->insertTiles(low, 0, 0, false);
        col->insertTiles(high, c.gap, 0, false);
        EXPECT_EQ(isPieceComplete(high, 1), c.complete) << c.tolerance << " " << c.gap;
        high->speed = -0.1f; // still rising after a drop
        EXPECT_FALSE(isPieceComplete(high, 2));
        col->deleteTile(high);
        col->deleteTile(low);
    }
}

TEST_F(BoardFlow, ACompletedPictureIsReportedAndLeaves)
{
    put(0, 1, 0);
    put(0, 0, 1);
    for (int i = 0; i < 60; ++i)
        game->board->update(0.016f);
    EXPECT_EQ(game->board->column(0)->count, 0u);
    EXPECT_EQ(game->clearedCount, 1);
    EXPECT_EQ(fireworkPopMgr->activeCount() + fireworkPopMgr->pendingCount(), 1);
    EXPECT_EQ(std::count(tfx.played.begin(), tfx.played.end(), Sfx::Rainbow), 1);
}

// A picture whose manager shows it on the board (the expanding pop) is
// never hidden: its pending pop starts as its first cell leaves, unreported,
// or it would wait for ever and the picture would leave without its pop.
TEST_F(BoardFlow, APictureItsManagerNeverHidStartsItsPopAsItLeaves)
{
    registerPopMgr(expandingPopMgr);
    for (Tile* t : {put(0, 1, 0), put(0, 0, 1)})
        t->popManager = expandingPopMgr;
    for (int i = 0; i < 60; ++i)
        game->board->update(0.016f);
    EXPECT_EQ(game->board->column(0)->count, 0u);
    EXPECT_EQ(game->clearedCount, 0);
    EXPECT_EQ(expandingPopMgr->pendingCount(), 0);
    EXPECT_EQ(expandingPopMgr->activeCount(), 1);
}

TEST_F(BoardFlow, AHeldChallengePictureIsAnnouncedOnce)
{
    level->challengeRound = 1;
    put(0, 1, 0);
    put(0, 0, 1);
    Tile* other = put(1, 1, 0); // keeps the hold on
    attachCountedCoin(other);
    Tile* coined = game->board->column(0)->bottom;
    attachCountedCoin(coined);
    for (int i = 0; i < 120; ++i)
        game->board->update(0.016f);
    EXPECT_EQ(std::count(tfx.played.begin(), tfx.played.end(), Sfx::Rainbow), 1);
    // Each of the two cells is announced once, and the coin box pays.
    EXPECT_EQ(game->announced, 2);
    EXPECT_EQ(tfx.coins, 1);
    EXPECT_EQ(fireworkPopMgr->pendingCount(), 1);
    EXPECT_EQ(game->board->column(0)->count, 2u); // held on the board
    // With the last other tile gone the held picture leaves.
    game->board->column(1)->deleteTile(other);
    for (int i = 0; i < 120; ++i)
        game->board->update(0.016f);
    EXPECT_EQ(game->board->column(0)->count, 0u);
    EXPECT_EQ(game->announced, 2);
    EXPECT_EQ(tfx.coins, 1);
}

TEST_F(BoardFlow, PressCountsSixteenPixelsOutside)
{
    StackFrame& b = *game->board;
    put(0, 1, 0);
    b.update(0);
    const float left = b.x - b.width / 2;
    struct Case {
        float x, y;
        bool hit;
    } cases[] = {{left - 16, b.y - 10, false}, // inside the margin but no tile there
                 {left + 36, b.y + 16, true},  // 16 px below the floor
                 {left + 36, b.y + 17, false}};
    for (const Case& c : cases) {
        clearPressState();
        // Widen the tile's box so that the frame's margin decides.
        b.firstColumn->bottom->boxBottom = 40;
        b.press(c.x, c.y);
        EXPECT_EQ(PressState::tile != nullptr, c.hit) << c.x << "," << c.y;
    }
}

TEST_F(BoardFlow, PickUpMakesAHandAndDropPutsItBack)
{
    StackFrame& b = *game->board;
    put(0, 1, 0);
    put(0, 0, 3);
    b.update(0);
    Tile* low = b.column(0)->bottom;
    b.press(low->x, low->y - 10);
    ASSERT_EQ(PressState::tile, low);
    StackFrame* hand = b.pickUp(low->x, low->y - 10);
    ASSERT_TRUE(hand);
    EXPECT_TRUE(hand->isHand());
    // The press stays as it was until the controller ends it.
    EXPECT_EQ(PressState::tile, low);
    EXPECT_EQ(PressState::frame, &b);
    EXPECT_EQ(b.column(0)->count, 1u); // the upper tile lies more than a row above
    EXPECT_FLOAT_EQ(hand->firstColumn->bottom->row, 0);
    EXPECT_FLOAT_EQ(hand->gap, 16);
    hand->x = b.column(1)->baseX;
    hand->y = b.y;
    EXPECT_EQ(b.drop(0, b.y, hand), 1);
    EXPECT_EQ(b.column(1)->count, 1u);
    EXPECT_FLOAT_EQ(b.column(1)->bottom->speed, -0.1f);
    delete hand;
}

// The group a press lifts shows its highlight in the frame of the pick-up
// only: like every highlight it lasts one frame, in the hand as on the board.
TEST_F(BoardFlow, ACarriedGroupIsHighlightedOnlyInTheFrameOfItsPickUp)
{
    put(0, 1, 0);
    game->board->update(0);
    Tile* low = game->board->column(0)->bottom;
    FakeInput in;
    in.pressAt(static_cast<int>(low->x), static_cast<int>(low->y - 10));
    game->update(0.016f);
    ASSERT_TRUE(game->hand);
    ASSERT_EQ(low->column->frame, game->hand);
    EXPECT_TRUE(low->flags & Tile::Pressed) << "lit in the frame it was picked up";
    in.settle();
    in.moveTo(static_cast<int>(low->x) + 5, static_cast<int>(low->y - 10));
    game->update(0.016f);
    EXPECT_FALSE(low->flags & (Tile::Pressed | Tile::Marked));
}

// A pick-up makes a hand column for every board column, each with its own
// sway phase from the generator, and keeps those that received tiles: a lift
// from the second of four columns draws four phases and keeps the second.
TEST_F(BoardFlow, APickUpMakesAHandColumnForEveryBoardColumn)
{
    level->columns = 4;
    game->setup(level.get());
    StackFrame& b = *game->board;
    ASSERT_EQ(b.count, 4u);
    put(1, 1, 0);
    b.update(0);
    Tile* low = b.column(1)->bottom;
    b.press(low->x, low->y - 10);
    qmSrand(77);
    std::unique_ptr<StackFrame> hand(b.pickUp(low->x, low->y - 10));
    ASSERT_TRUE(hand);
    const unsigned after = qmRandState();
    ASSERT_EQ(hand->count, 1u);
    qmSrand(77);
    frand(6.2831853f);
    EXPECT_FLOAT_EQ(hand->firstColumn->swayPhase, frand(6.2831853f)) << "the second column's phase";
    frand(6.2831853f);
    frand(6.2831853f);
    EXPECT_EQ(after, qmRandState()) << "one phase for each board column";
}

// A picture joined four rows high leaves whole when its top tile is picked
// up: the pick-up starts below the pressed tile's downward join, and its walk
// steps down once more from there.
TEST_F(BoardFlow, PickingUpTheTopOfAFourRowPictureLiftsAllOfIt)
{
    StackFrame& b = *game->board;
    Tile* tiles[4];
    for (int r = 0; r < 4; ++r) {
        tiles[r] = put(0, 0, static_cast<float>(r));
        if (r > 0)
            tiles[r]->flags |= Tile::JoinDown;
        if (r < 3)
            tiles[r]->flags |= Tile::JoinUp;
    }
    b.update(0);
    Tile* top = tiles[3];
    b.press(top->x, top->y - 10);
    ASSERT_EQ(PressState::tile, top);
    StackFrame* hand = b.pickUp(top->x, top->y - 10);
    ASSERT_TRUE(hand);
    EXPECT_EQ(b.column(0)->count, 0u);
    ASSERT_TRUE(hand->firstColumn);
    EXPECT_EQ(hand->firstColumn->count, 4u);
    EXPECT_EQ(hand->firstColumn->bottom, tiles[0]);
    EXPECT_FLOAT_EQ(tiles[0]->row, 0);
    delete hand;
}

// A level table with tile height 0 (fuzzed; none shipped) turns a drop's
// height into rows without a division by zero: the hand still lands.
TEST_F(BoardFlow, ADropOnATableWithNoTileHeightStillLands)
{
    StackFrame& b = *game->board;
    put(0, 1, 0);
    b.update(0);
    Tile* low = b.column(0)->bottom;
    b.press(low->x, low->y - 10);
    StackFrame* hand = b.pickUp(low->x, low->y - 10);
    ASSERT_TRUE(hand);
    LevelState::tileHeight = 0;
    hand->x = b.column(1)->baseX;
    EXPECT_EQ(b.drop(0, b.y - 20, hand), 1);
    EXPECT_EQ(b.column(1)->count, 1u);
    delete hand;
}

TEST_F(BoardFlow, RemovePowerupOnThePressedTileForgetsThePress)
{
    struct Remove : HudPowerup {
        UIwidget w{UIrect{}};
        int cost() const override { return 1; }
        UIwidget* widget() override { return &w; }
    } remove;
    StackFrame& b = *game->board;
    put(0, 1, 0);
    b.update(0);
    Tile* t = b.column(0)->bottom;
    b.press(t->x, t->y - 10);
    LevelState::powerupPoints = 1;
    LevelState::armedPowerup = &remove;
    EXPECT_EQ(b.pickUp(t->x, t->y - 10), nullptr);
    EXPECT_EQ(b.column(0)->count, 0u);
    EXPECT_EQ(PressState::tile, nullptr);
    EXPECT_EQ(LevelState::powerupPoints, 0);
}

TEST_F(BoardFlow, RainDropsAtRowThirtyTwoOrAboveTheTop)
{
    struct Rain : CountingGame {
        TilePicture* p;
        Tile* makeTile() override { return new Tile(p->cell(0), false); }
    };
    Rain rain;
    rain.p = pic;
    level->frameFlags = 1;
    rain.setup(level.get());
    StackFrame& b = *rain.board;
    b.column(0)->insertTiles(new Tile(pic->cell(0), false), 40, 0, false);
    b.dropStep(5.0f);
    EXPECT_FLOAT_EQ(b.column(0)->top->row, 41);
    EXPECT_FLOAT_EQ(b.column(1)->top->row, 32);
}

TEST_F(BoardFlow, FeederPushesWaitingTilesWithTheTube)
{
    PushIn feeder(0);
    feeder.load(new Tile(pic->cell(0), false));
    feeder.load(new Tile(pic->cell(1), false));
    feeder.load(new Tile(pic->cell(0), false));
    feeder.loadNext(new Tile(pic->cell(1), false));
    feeder.pushNow();
    EXPECT_EQ(feeder.tube->count, 4u);
    EXPECT_EQ(feeder.waiting->count, 0u);
    EXPECT_TRUE(feeder.pushing);
    int steps = 0, handOvers = 0;
    while (steps < 200) {
        handOvers += feeder.update(0.016f);
        ++steps;
        if (!feeder.pushing && !feeder.rising)
            break;
    }
    EXPECT_EQ(handOvers, 1);
    // Three loaded rows settle at 4 rows a second, then half a second of
    // lifting and half a second of entering.
    EXPECT_NEAR(steps, 47 + 31 + 31, 3);
}

// A push stopped while the tube lifts never hands its tiles over: the tube
// sinks back at 1 a second and keeps them.
TEST_F(BoardFlow, AStoppedPushSinksBackWithItsTiles)
{
    PushIn feeder(0);
    feeder.load(new Tile(pic->cell(0), false));
    feeder.settle = 0;
    feeder.pushNow();
    for (int i = 0; i < 15; ++i)
        EXPECT_FALSE(feeder.update(1.0f / 60));
    ASSERT_GT(feeder.raise, 0.4f);
    ASSERT_FALSE(feeder.rising);
    feeder.stopPushing();
    EXPECT_FALSE(feeder.pushing);
    EXPECT_TRUE(feeder.isPushing()) << "the tube is still up";
    int steps = 0;
    while (feeder.isPushing() && steps < 200) {
        EXPECT_FALSE(feeder.update(1.0f / 60));
        ++steps;
    }
    EXPECT_NEAR(steps, 30, 2);
    EXPECT_EQ(feeder.tube->count, 1u);
}

TEST_F(BoardFlow, BombBlastTakesTheTilesNextToIt)
{
    TilePicture* bomb = addPicture(0x503, 1, 2);
    Stack* col = game->board->column(0);
    col->insertTiles(new Tile(pic->cell(1), false), 0, 0, false); // below the bomb
    Tile* b1 = new Tile(bomb->cell(1), false);
    Tile* b0 = new Tile(bomb->cell(0), false);
    b0->overlayId = -1;
    col->insertTiles(b1, 1, 0, false);
    col->insertTiles(b0, 2, 0, false);
    col->insertTiles(new Tile(pic->cell(0), false), 3, 0, false); // above it
    col->insertTiles(new Tile(pic->cell(0), false), 5, 0, false); // out of reach
    registerPopMgr(expandingPopMgr);
    for (Tile* t = col->bottom; t; t = t->up)
        t->popManager = expandingPopMgr;
    b0->flags |= Tile::Popping;
    b1->flags |= Tile::Popping;
    b0->popProgress = b1->popProgress = 0.99f;
    game->board->update(0.016f);
    EXPECT_EQ(liveExplosions(), 1);
    EXPECT_EQ(static_cast<CountingGame&>(*game).completed, 1);
    // The tiles next to the bomb went; the far one stays.
    ASSERT_EQ(col->count, 1u);
    EXPECT_GT(col->bottom->row, 3.5f);
}

TEST_F(BoardFlow, ALevelLeftMidPopFreesBoardBeforePops)
{
    put(0, 1, 0);
    put(0, 0, 1);
    for (int i = 0; i < 4; ++i)
        game->board->update(0.016f);
    ASSERT_TRUE(fireworkPopMgr->busy());
    // The next level's start: the old board first, then the pops.
    game->setup(level.get());
    clearPops();
    EXPECT_FALSE(isFxBusy());
}

} // namespace
