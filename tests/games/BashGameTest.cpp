// The popping-stacks minigame on a headless board with the project's layout:
// the wave patterns and their override, the bounded refill, the hit table,
// the wait masks, one hit per click, the counters and a whole round played
// by the scripted player.
#include "GameFixture.h"

#include <cmath>
#include <memory>
#include <set>

#include "engine/QMInput.h"
#include "fx/CoinEffect.h"
#include "fx/FxGlobals.h"
#include "fx/FxHooks.h"
#include "fx/FxHub.h"
#include "games/BashPlayer.h"
#include "games/bash/BashGame.h"
#include "engine/Random.h"
#include "support/RandDraws.h"
#include "state/GameState.h"
#include "state/LevelDef.h"
#include "state/PelnoraProfile.h"
#include "state/TileKinds.h"
#include "ui/UINames.h"
#include "ui/UIwidgetT.h"
#include "widgets/ProjectLayout.h"

namespace {

// Builds one game with a level of six columns and tiles of 72 x 48. SetUp stops before the level
// starts: a test calls game->setup(level) for bare rows whose schedules it sets itself, or begin()
// for a running level. Tests that need a known board then call quieten() and raise() the columns
// they want.
class Bash : public LayoutGameTest<BashGame> {
protected:
    LevelSetProgress set{2};
    // Borrowed: set owns the level, so the pointer is good only while slot 0 of set keeps it.
    LevelDef* level = nullptr;

    void SetUp() override
    {
        LayoutGameTest::SetUp();
        // A fatal failure in the base SetUp leaves only that function, so without this check the
        // rest would run on a broken fixture.
        if (HasFatalFailure())
            return;
        // raise() uses the result of findTilePicture without a check, so every kind a test puts on
        // a column has to be registered here. The loop below counts on the bash kinds having
        // consecutive values.
        addPicture(TileKind::kMonkeyTiki, 1, 2);
        addPicture(TileKind::kParrotTiki, 1, 3);
        addPicture(TileKind::kBlueTiki, 1, 4);
        addPicture(TileKind::kBigRedTiki, 2, 2); // never a totem
        for (int k = TileKind::kBashCoin; k <= TileKind::kBashTargetBlue; ++k)
            addPicture(k, 1, 1);
        auto def = std::make_unique<LevelDef>(u"b", GameKind::kBash, BoardMode::kBash, FrameFlag::kBashOptionA, 10, 6,
                                              72.0f, 48.0f);
        auto* p = new GameParams;
        p->setKindCount(2);
        p->setKind(0, TileKind::kMonkeyTiki);
        p->setKind(1, TileKind::kParrotTiki);
        def->setParams(p);
        def->timeLimit = 60;
        def->speed = 1.0f / 30;
        // Taken before the move, after which def is empty.
        level = def.get();
        set.setLevel(0, std::move(def));
        set.current = 0;
        currentLevelSet = &set;
        makeGame();
    }
    // Set up, past the start delay and the countdown.
    void begin() { beginLevel(level); }
    // A full frame: play, clock, end check, then the bursts and effects. Tests that call
    // game->update alone leave the clock standing, which is why they can compare timeLeft exactly.
    void step(float dt = 0.016f) override
    {
        game->update(dt);
        game->tickClock(dt);
        game->checkLevelEnd();
        updatePops(dt);
        updateFx(dt);
    }
    // The column emptied and given the pieces (bottom first), fully up and
    // staying there; the last piece is marked when markTop is set.
    Stack* raise(BashFrame* f, int column, std::initializer_list<int> kinds, bool markTop)
    {
        // Any tiles already in the column are deleted first. The new pieces are linked in a chain
        // by hand, and only the finished chain goes into the column.
        Stack* c = f->column(column);
        while (c->bottom)
            c->deleteTile(c->bottom);
        Tile* first = nullptr;
        Tile* last = nullptr;
        for (int kind : kinds) {
            auto* t = new BashTile(findTilePicture(kind)->cell(0), false);
            if (last) {
                // Links and join flags are two records of the same thing and must agree: a piece
                // has JoinUp exactly when it has a piece above, and JoinDown when it has one
                // below.
                last->up = t;
                t->down = last;
                last->flags |= Tile::JoinUp;
                t->flags |= Tile::JoinDown;
            } else {
                first = t;
            }
            last = t;
        }
        // A nonzero overlayId is the mark that makes a piece a target; the kind alone does not.
        if (markTop)
            last->overlayId = -1;
        c->insertTiles(first, 0, 0, false);
        // 0 is fully risen, and larger offsets are further sunk. The 30 seconds of up time below
        // outlast the few steps most tests take, so the column does not sink by itself.
        c->yOffset = 0;
        BashData* d = bashData(c);
        d->active = 1;
        d->delay = 0;
        d->upTime = 30;
        d->pops = 1;
        d->waitMask = 0;
        d->speed = 0;
        // A step of no time places the tiles for the new offset, so that clicks can be aimed at
        // their x and y.
        f->update(0);
        return c;
    }
    // Every column of both rows still and empty, but for the front row's
    // last column, which waits below its line so that no new wave starts.
    void quieten()
    {
        // The data is reset along with the tiles, or old delays and wait masks would go on
        // steering the empty columns.
        for (BashFrame* f : {game->front, game->back})
            for (Stack* c = f->firstColumn; c; c = c->rightColumn) {
                while (c->bottom)
                    c->deleteTile(c->bottom);
                *bashData(c) = BashData{};
            }
        Stack* last = raise(game->front, 5, {TileKind::kMonkeyTiki}, false);
        // raise() leaves the column fully up, so it is sunk again afterwards, held there by a
        // delay of 1000 seconds, and placed by another update of 0. Tests must leave front column
        // 5 alone, or a new wave may overwrite their setup.
        last->yOffset = BashFrame::sunkDepth(last, 1.5f);
        bashData(last)->delay = 1000;
        game->front->update(0);
    }
    // A click with the pressed edge at (x, y), as the update takes it.
    void clickAt(float x, float y)
    {
        // The cursor is whole pixels, so the aim is cut towards 0 and can be off by a fraction of
        // a pixel.
        input.cursorX = static_cast<int>(x);
        input.cursorY = static_cast<int>(y);
        // Sets both the press edge and the held state, as a real click would. Neither is released
        // here.
        input.pressed |= MouseLeft;
        input.buttons |= MouseLeft;
    }
    // A tile's y is its foot and y grows downwards, so the centre is half a tile higher. The
    // column's scale matters because the back row is drawn smaller.
    static float centreY(const Tile* t) { return t->y - LevelState::tileHeight * t->column->scale / 2; }
    const char16_t* hudText(int id) const
    {
        // The cast gives null both for a missing widget and for one of another type.
        auto* w = dynamic_cast<UIwidgetT*>(resources->findWidget(uires::tree::TREE_POPPING_HUD, id));
        return w ? w->text : nullptr;
    }
};

// ---- Wave patterns ----

struct PatternCase {
    // Each value is per column where there is an array and shared by the whole row where there is
    // not. nextUpTime is expected to equal up.
    int pattern;
    float delay[6];
    float up;
    int pops[6];
    float nextDelay;
    // Bit i set means that the column waits for column i. 0x21 is columns 0 and 5, and 0x12 is
    // columns 1 and 4.
    int waitMask[6];
    int dropOnHit;
};
class BashPattern : public Bash, public ::testing::WithParamInterface<PatternCase> {};

TEST_P(BashPattern, SetsEachColumnsSchedule)
{
    const PatternCase p = GetParam();
    game->setup(level);
    // Applied straight to the row and not through startWave, so neither the random choice of
    // pattern nor the early override can change the schedule.
    BashGame::applyPattern(game->front, p.pattern);
    for (int i = 0; i < 6; ++i) {
        const BashData* d = bashData(game->front->column(i));
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(d->delay, p.delay[i]);
        EXPECT_FLOAT_EQ(d->upTime, p.up);
        EXPECT_FLOAT_EQ(d->nextUpTime, p.up);
        EXPECT_EQ(d->pops, p.pops[i]);
        EXPECT_FLOAT_EQ(d->nextDelay, p.nextDelay);
        EXPECT_EQ(d->waitMask, p.waitMask[i]);
        EXPECT_EQ(d->dropOnHit, p.dropOnHit);
    }
}

// Pattern 8 is missing because its chain is random; it has tests of its own. In pattern 9 columns
// 1 and 4 wait for 0 and 5, and columns 2 and 3 wait for 1 and 4, so the row opens from the
// outside in. Pattern 1 gives a second rise only to columns 0 and 4, the two that start first.
INSTANTIATE_TEST_SUITE_P(
    Table, BashPattern,
    ::testing::Values(
        PatternCase{0, {0, 0.15f, 0.3f, 0.3f, 0.15f, 0}, 2, {3, 3, 3, 3, 3, 3}, 0, {0, 0, 0, 0, 0, 0}, 0},
        PatternCase{1, {0, 0.5f, 1.0f, 1.25f, 0.25f, 0.75f}, 2, {2, 1, 1, 1, 2, 1}, 1, {0, 0, 0, 0, 0, 0}, 0},
        PatternCase{2, {0, 0.5f, 1.0f, 1.25f, 0.25f, 0.75f}, 2, {3, 3, 3, 3, 3, 3}, 1, {0, 0, 0, 0, 0, 0}, 0},
        PatternCase{3, {0, 0.5f, 1.0f, 1.25f, 0.25f, 0.75f}, 5, {1, 1, 1, 1, 1, 1}, 1, {0, 0, 0, 0, 0, 0}, 0},
        PatternCase{4, {0, 0.25f, 0.5f, 0.75f, 1.0f, 1.25f}, 5, {1, 1, 1, 1, 1, 1}, 1, {0, 0, 0, 0, 0, 0}, 0},
        PatternCase{5, {1.25f, 1.0f, 0.75f, 0.5f, 0.25f, 0}, 5, {1, 1, 1, 1, 1, 1}, 1, {0, 0, 0, 0, 0, 0}, 0},
        PatternCase{6, {0, 0.25f, 0.5f, 0.5f, 0.25f, 0}, 5, {1, 1, 1, 1, 1, 1}, 1, {0, 0, 0, 0, 0, 0}, 0},
        PatternCase{7, {0, 0, 0, 0, 0, 0}, 3, {1, 1, 1, 1, 1, 1}, 1, {0, 0, 0, 0, 0, 0}, 0},
        PatternCase{9, {0, 0, 0, 0, 0, 0}, 3, {1, 1, 1, 1, 1, 1}, 1, {0, 0x21, 0x12, 0x12, 0x21, 0}, 1}));

// The time meter's caption is the layout's string 213, the one the firework
// game puts by its crowd meter, not the bay's time caption 212.
TEST_F(Bash, TheMetersCaptionIsString213)
{
    begin();
    auto draw = [&](QMGraphics* g) { game->draw(g); };
    EXPECT_EQ(glyphsGainedByString(uires::str::STR_FIREWORK_CAPTION_DOWN, draw), 2);
    EXPECT_EQ(glyphsGainedByString(uires::str::STR_FIREWORK_CAPTION_UP, draw), 0);
}

TEST_F(Bash, TheChainPatternLinksEveryColumnToTheOneDrawnBeforeIt)
{
    game->setup(level);
    // The order is drawn at random, so the rules are checked on 20 chains.
    for (int round = 0; round < 20; ++round) {
        BashGame::applyPattern(game->front, 8);
        int firsts = 0, waitedOn = 0;
        for (int i = 0; i < 6; ++i) {
            const BashData* d = bashData(game->front->column(i));
            EXPECT_FLOAT_EQ(d->upTime, 3);
            EXPECT_FLOAT_EQ(d->nextDelay, 0.75f);
            EXPECT_EQ(d->dropOnHit, 1);
            // m & (m - 1) clears the lowest set bit, so it is 0 only for no bit or one: 0x10
            // passes, while 0x12 would leave 0x10.
            EXPECT_TRUE(d->waitMask == 0 || (d->waitMask & (d->waitMask - 1)) == 0) << "at most one column";
            firsts += d->waitMask == 0;
            waitedOn |= d->waitMask;
            // A column that waited for itself could not be released by another one.
            EXPECT_EQ(d->waitMask & (1 << i), 0);
        }
        EXPECT_EQ(firsts, 1);
        // Every column but the last drawn is waited on, once each.
        int bits = 0;
        // Each turn clears one set bit, so the loop counts the distinct columns waited on. Five
        // waiters and five distinct bits mean that no two wait for the same column.
        for (int m = waitedOn; m; m &= m - 1)
            ++bits;
        EXPECT_EQ(bits, 5);
    }
}

// The chain's columns are drawn until every one is used, however many draws
// the last ones take: on a seed where one column takes more than 32 draws the
// chain is the one the draws give, and no draw more is taken.
TEST_F(Bash, TheChainDrawsColumnsUntilEveryOneIsUsed)
{
    game->setup(level);
    struct Chain {
        int order[6];
        int draws = 0, longest = 0;
    };
    // Repeats the draws that applyPattern should make for pattern 8: pick a column, and pick again
    // while it is taken. tries counts the successful draw too, so draws is the full number taken
    // from the generator.
    auto simulate = [](unsigned seed) {
        qmSrand(seed);
        Chain chain;
        int used = 0;
        for (int k = 0; k < 6; ++k) {
            int tries = 1, pick = irand(6);
            while (used & (1 << pick)) {
                pick = irand(6);
                ++tries;
            }
            used |= 1 << pick;
            chain.order[k] = pick;
            chain.draws += tries;
            chain.longest = std::max(chain.longest, tries);
        }
        return chain;
    };
    // The last free column is missed 32 times running with a chance of (5/6)^32, about 0.3 %, so a
    // fitting seed turns up early. The limit only keeps a failed search from running on, and the
    // assertion then reports it.
    unsigned seed = 1;
    while (simulate(seed).longest <= 32 && seed < 100000)
        ++seed;
    const Chain expected = simulate(seed);
    ASSERT_GT(expected.longest, 32) << "a seed with a long wait for the last columns";
    // The search has moved the shared generator on, so it is put back to the seed before the real
    // call.
    qmSrand(seed);
    BashGame::applyPattern(game->front, 8);
    EXPECT_EQ(randdraws::drawsBetween(seed, qmRandState()), expected.draws);
    for (int k = 0; k < 6; ++k) {
        const BashData* d = bashData(game->front->column(expected.order[k]));
        // The first column drawn waits for nothing, and each later one waits for the column drawn
        // just before it.
        EXPECT_EQ(d->waitMask, k == 0 ? 0 : 1 << expected.order[k - 1]) << k;
    }
}

// The early rise asks the progress first, with its draw once past a quarter,
// and only then whether the pattern waits: a pattern with waits keeps its
// schedule but takes the draw all the same.
TEST_F(Bash, TheEarlyRiseDrawsAgainstTheProgressBeforeAskingForWaits)
{
    game->setup(level);
    // Pattern 7 has no waits and pattern 9 has. The expected draws show the order of the
    // questions: at 0.2 nothing is drawn, while at 0.5 one draw is taken even for pattern 9, which
    // then keeps its schedule anyway.
    const struct {
        const char* name;
        int pattern;
        float progress;
        int next; // the next draw, or -1 for any
        int draws;
        bool longRise;
    } cases[] = {
        {"early, no waits", 7, 0.2f, -1, 0, true},
        {"early, waits", 9, 0.2f, -1, 0, false},
        {"late, waits", 9, 0.5f, 32767, 1, false},
        {"late, the draw reaches the progress", 7, 0.5f, 32767, 1, true},
        {"late, the draw falls short", 7, 0.5f, 0, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BashGame::applyPattern(game->front, c.pattern);
        if (c.next >= 0)
            randdraws::setNext(c.next);
        // Read after the next draw has been fixed, so only the draws of overrideEarly are counted.
        const unsigned from = qmRandState();
        BashGame::overrideEarly(game->front, c.progress);
        EXPECT_EQ(randdraws::drawsBetween(from, qmRandState()), c.draws);
        const BashData* d = bashData(game->front->column(1));
        // A long rise lasts 5 - 3 x progress: 4.4 seconds at 0.2 and 3.5 at 0.5. Otherwise it
        // stays at 3, the value both patterns have. Column 1 is looked at because pattern 9 gives
        // it a wait mask.
        EXPECT_FLOAT_EQ(d->upTime, c.longRise ? 5 - 3 * c.progress : 3);
        EXPECT_EQ(d->waitMask, c.longRise || c.pattern != 9 ? 0 : 0x21);
    }
}

TEST_F(Bash, FewerColumnsThanTheTableDropWaitsOnMissingColumns)
{
    // With four columns the table's 0x21 loses column 5 and becomes 0x01, and 0x12 loses column 4
    // and becomes 0x02. A bit for a column that does not exist would leave a wait that no column
    // could end.
    level->columns = 4;
    game->setup(level);
    BashGame::applyPattern(game->front, 9);
    EXPECT_EQ(bashData(game->front->column(1))->waitMask, 0x01);
    EXPECT_EQ(bashData(game->front->column(2))->waitMask, 0x02);
    BashGame::applyPattern(game->front, 8);
    // Below 1 << 4 only bits 0 to 3 can be set, so the chain too stays among the four columns.
    for (int i = 0; i < 4; ++i)
        EXPECT_LT(bashData(game->front->column(i))->waitMask, 1 << 4);
}

// Early in the level every wave without waits becomes one long rise of all
// columns; the patterns with waits keep their schedule.
TEST_F(Bash, EarlyWavesWithoutWaitsBecomeOneLongRise)
{
    game->setup(level);
    // Set after setup and below a quarter, where the override needs no draw and so applies to
    // every pattern without waits.
    BashGame::run().progress = 0.2f;
    std::set<int> seen;
    // Enough rounds for each of the ten patterns to come up, which the size of seen confirms at
    // the end.
    for (int round = 0; round < 60; ++round) {
        game->startWave(game->waves[0]);
        const int pattern = game->waves[0].lastPattern;
        seen.insert(pattern);
        const bool waits = pattern == 8 || pattern == 9;
        for (int i = 0; i < 6; ++i) {
            const BashData* d = bashData(game->front->column(i));
            if (waits) {
                // Patterns 8 and 9 share these two values, so one check does for both.
                EXPECT_FLOAT_EQ(d->upTime, 3);
                EXPECT_EQ(d->dropOnHit, 1);
                continue;
            }
            // 5 - 3 x 0.2 = 4.4 seconds, whatever up time the pattern itself had set.
            EXPECT_FLOAT_EQ(d->upTime, 5 - 3 * 0.2f) << pattern;
            EXPECT_FLOAT_EQ(d->nextUpTime, 5 - 3 * 0.2f);
            EXPECT_EQ(d->pops, 1);
            EXPECT_EQ(d->waitMask, 0);
            EXPECT_EQ(d->dropOnHit, 0);
            EXPECT_FLOAT_EQ(d->nextDelay, 0.75f);
        }
    }
    EXPECT_EQ(seen.size(), 10u);
}

// At the end of the level a random draw never reaches the progress: every
// wave keeps its pattern's own schedule.
TEST_F(Bash, LateWavesKeepTheirPatternsSchedule)
{
    // Indexed by pattern, with the same up times as in the pattern table and 3 for the chain.
    constexpr float kUp[BashGame::kPatterns] = {2, 2, 2, 5, 5, 5, 5, 3, 3, 3};
    game->setup(level);
    BashGame::run().progress = 1;
    for (int round = 0; round < 40; ++round) {
        game->startWave(game->waves[0]);
        const int pattern = game->waves[0].lastPattern;
        for (int i = 0; i < 6; ++i) {
            const BashData* d = bashData(game->front->column(i));
            EXPECT_FLOAT_EQ(d->upTime, kUp[pattern]) << pattern;
            // The chain's own delay is 0.75 and is checked in its own test. Of the rest only
            // pattern 0 has no pause between rises.
            if (pattern != 8) {
                EXPECT_FLOAT_EQ(d->nextDelay, pattern == 0 ? 0 : 1) << pattern;
            }
        }
    }
}

TEST_F(Bash, AWaveNeverRepeatsTheLastPatternAndIsRefusedWhileTheRowWaits)
{
    game->setup(level);
    for (int round = 0; round < 40; ++round) {
        const int before = game->waves[0].lastPattern;
        game->startWave(game->waves[0]);
        EXPECT_NE(game->waves[0].lastPattern, before);
    }
    // State -1 marks a row that is not in play yet. A refusal must leave no trace: no pattern
    // chosen and no tiles built.
    game->waves[1].state = -1;
    game->startWave(game->waves[1]);
    EXPECT_EQ(game->waves[1].lastPattern, -1);
    EXPECT_EQ(game->back->tileCount(), 0);
}

// ---- Refill ----

TEST_F(Bash, RefillBuildsSunkTotemsOfTheLevelsKindsWithAtMostOneTarget)
{
    game->setup(level);
    for (int round = 0; round < 30; ++round) {
        game->refill(game->front);
        for (Stack* c = game->front->firstColumn; c; c = c->rightColumn) {
            // Fatal, because the next line reads through the pointer.
            ASSERT_NE(c->bottom, nullptr);
            const int kind = c->bottom->cell->pictureId;
            EXPECT_TRUE(kind == TileKind::kMonkeyTiki || kind == TileKind::kParrotTiki) << std::hex << kind;
            int marks = 0;
            for (Tile* t = c->bottom; t; t = t->up) {
                // A mark is any nonzero overlay, whatever the kind of the piece.
                marks += t->overlayId != 0;
                EXPECT_EQ((t->flags & Tile::JoinUp) != 0, t->up != nullptr);
                EXPECT_EQ((t->flags & Tile::JoinDown) != 0, t->down != nullptr);
            }
            EXPECT_LE(marks, 1);
            // The depth grows with the column: three pieces of 48 pixels sink by 4.5 x 48 = 216,
            // which hides the whole stack and half as much again of one tile's height below it.
            EXPECT_FLOAT_EQ(c->yOffset, (static_cast<float>(c->count) + 1.5f) * 48);
            EXPECT_GT(c->bottom->y, game->front->y) << "out of sight below the line";
            EXPECT_TRUE(bashData(c)->active);
        }
    }
    EXPECT_EQ(tileCoinCount, 0) << "coin boxes are not counted coins";
}

TEST_F(Bash, EveryTwentySecondsARefillPutsAClockOnOneColumn)
{
    game->setup(level);
    // Preset to the full 20 seconds, so the very next refill owes a clock. Placing it sets the
    // timer back to 0.
    BashGame::run().clockTimer = 20;
    game->refill(game->front);
    int clocks = 0;
    // Counts only a marked clock on top of a column, as an unmarked one could not be hit as a
    // target.
    for (Stack* c = game->front->firstColumn; c; c = c->rightColumn)
        clocks += c->top->cell->pictureId == TileKind::kBashClock && c->top->overlayId != 0;
    EXPECT_EQ(clocks, 1);
    EXPECT_FLOAT_EQ(BashGame::run().clockTimer, 0);
}

// The redraw of a totem picture is bounded: a level without tiki kinds falls
// back to a registered totem, and with none registered the columns stay empty.
TEST_F(Bash, ARefillWithoutTikiKindsEndsWithAFallback)
{
    // The only kind the level offers is one that cannot serve as a totem, so drawing again would
    // never find a fitting one.
    auto* p = new GameParams;
    p->setKindCount(1);
    p->setKind(0, TileKind::kBigRedTiki);
    level->setParams(p);
    game->setup(level);
    game->refill(game->front);
    for (Stack* c = game->front->firstColumn; c; c = c->rightColumn) {
        ASSERT_NE(c->bottom, nullptr);
        EXPECT_NE(c->bottom->cell->pictureId, TileKind::kBigRedTiki);
    }
    // The tiles point at cells of the registered pictures, so they have to go before the registry
    // is freed.
    game->clearLevel();
    freeTilePictureRegistry();
    addPicture(TileKind::kBashTarget, 1, 1);
    game->setup(level);
    game->refill(game->front);
    // Empty columns pass, and so does one that holds nothing but target pieces; any other picture
    // would have to come from the registry just freed.
    for (Stack* c = game->front->firstColumn; c; c = c->rightColumn)
        EXPECT_FALSE(c->bottom && c->bottom->cell->pictureId != TileKind::kBashTarget);
}

// ---- Hits ----

TEST_F(Bash, ACoinFliesToTheCounterAndPaysOnArrival)
{
    begin();
    quieten();
    // The coin piece is the marked one, so hitting it takes both the piece and the column's mark.
    Stack* c = raise(game->front, 2, {TileKind::kMonkeyTiki, TileKind::kMonkeyTiki, TileKind::kBashCoin}, true);
    const unsigned before = c->count;
    clickAt(c->top->x, centreY(c->top));
    game->update(0.016f);
    EXPECT_EQ(c->count, before - 1);
    EXPECT_FALSE(columnMarked(c));
    EXPECT_EQ(BashGame::run().targetsHit, 0);
    EXPECT_EQ(BashGame::run().misses, 0);
    // The coin is in the air and has paid nothing yet.
    EXPECT_EQ(liveCoinCount, 1);
    // Only the effects run from here, so the payment can come from nothing but the coin's arrival.
    // 400 steps, or 6.4 seconds, bound the wait.
    for (int i = 0; i < 400 && liveCoinCount > 0; ++i)
        updateFx(0.016f);
    EXPECT_EQ(BashGame::run().coinsCollected, 1);
}

// One click and what it should change. top 0 stands for a column of plain totems without a mark,
// where any click is a miss.
struct HitCase {
    const char* name;
    int top;        // kind on top, marked; -1: a coin box on the middle piece
    float timeLeft; // before the click
    bool onBox;     // the click lands in the coin box (coin-box columns)
    int targets, clocks, misses;
    float timeAfter;
};
class BashHit : public Bash, public ::testing::WithParamInterface<HitCase> {};

// Builds the column for the case, aims at one piece, clicks once and checks all the counters, so
// that a click counted twice or in the wrong place also shows.
TEST_P(BashHit, TheClickCountsByWhatItHits)
{
    const HitCase h = GetParam();
    begin();
    quieten();
    Stack* c = nullptr;
    Tile* aimed = nullptr;
    if (h.top == -1) {
        // The box sits on the middle piece, so the mark has to be found below the top as well.
        c = raise(game->front, 3, {TileKind::kMonkeyTiki, TileKind::kMonkeyTiki, TileKind::kMonkeyTiki}, false);
        aimed = c->bottom->up;
        aimed->overlayId = -1;
        aimed->coin = new TileCoin;
        aimed->coin->randomize(2);
    } else if (h.top == 0) {
        c = raise(game->front, 3, {TileKind::kMonkeyTiki, TileKind::kMonkeyTiki}, false);
        aimed = c->top;
    } else {
        c = raise(game->front, 3, {TileKind::kMonkeyTiki, TileKind::kMonkeyTiki, h.top}, true);
        aimed = c->top;
    }
    LevelState::timeLeft = h.timeLeft;
    float x = aimed->x, y = centreY(aimed);
    if (h.top == -1) {
        float box[4];
        // Gives left, top, width and height of the box on the screen.
        ASSERT_TRUE(coinBoxRect(aimed, box));
        x = box[0] + box[2] / 2;
        y = h.onBox ? box[1] + box[3] / 2 : box[1] - 4; // just above the box, still on the column
        if (!h.onBox)
            x = box[0] - 4;
    }
    // A nonzero start makes a stray change in either direction visible.
    tileCoinCount = 2; // other games' counted coins
    clickAt(x, y);
    game->update(0.016f);
    EXPECT_EQ(BashGame::run().targetsHit, h.targets);
    EXPECT_EQ(BashGame::run().clocksHit, h.clocks);
    EXPECT_EQ(BashGame::run().misses, h.misses);
    EXPECT_FLOAT_EQ(LevelState::timeLeft, h.timeAfter);
    EXPECT_EQ(tileCoinCount, 2) << "a coin box never touches the count";
    EXPECT_FALSE(columnMarked(c));
    // Three ways lead here. A miss drops the column, and hitting the only mark in the row sends
    // the whole row down, whether it was a target, a clock or a coin box.
    EXPECT_LE(bashData(c)->upTime, 0) << "down at once: a miss, or the row's last target";
    if (h.misses) {
        // No rises are left either, so a missed column does not come up again in this wave.
        EXPECT_EQ(bashData(c)->pops, 0);
        for (Tile* t = c->bottom; t; t = t->up)
            EXPECT_GT(t->burstTimer, 0);
        EXPECT_GT(liveExplosions(), 0);
    }
    if (h.top == -1 && h.onBox) {
        EXPECT_EQ(aimed->coin, nullptr);
    }
}

// A clock adds 15 seconds up to the limit of 60: 40 becomes 55, while 50 becomes 60 and not 65. A
// miss costs 5 seconds when at least 10 are left, so 10 drops to 5 but 9.5 stays.
INSTANTIATE_TEST_SUITE_P(Table, BashHit,
                         ::testing::Values(HitCase{"target", TileKind::kBashTarget, 50, false, 1, 0, 0, 50},
                                           HitCase{"clock", TileKind::kBashClock, 40, false, 0, 1, 0, 55},
                                           HitCase{"clockCapped", TileKind::kBashClock, 50, false, 0, 1, 0, 60},
                                           HitCase{"coinBox", -1, 50, true, 1, 0, 0, 50},
                                           HitCase{"besideTheBox", -1, 50, false, 0, 0, 1, 45},
                                           HitCase{"missAt10", 0, 10, false, 0, 0, 1, 5},
                                           HitCase{"missAt9_5", 0, 9.5f, false, 0, 0, 1, 9.5f}),
                         [](const auto& info) { return std::string(info.param.name); });

// A coin box is drawn and hit at three quarters of its picture on both rows,
// though the back row's totems are smaller, centred half a tile height above
// its piece's foot.
TEST_F(Bash, ACoinBoxKeepsItsSizeOnTheBackRow)
{
    const UIrect* src = resources->rects.get(uires::rect::RECT_BASH_COIN_BOX);
    ASSERT_NE(src, nullptr);
    begin();
    quieten();
    int hits = 0;
    for (BashFrame* f : {game->front, game->back}) {
        SCOPED_TRACE(f == game->front ? "front" : "back");
        Stack* c = raise(f, 2, {TileKind::kMonkeyTiki, TileKind::kMonkeyTiki, TileKind::kMonkeyTiki}, false);
        Tile* boxed = c->bottom->up;
        boxed->overlayId = -1;
        boxed->coin = new TileCoin;
        boxed->coin->randomize(2);
        float box[4];
        ASSERT_TRUE(coinBoxRect(boxed, box));
        // Taken from the picture's size alone: the column's scale does not come in, and neither
        // does it in the half tile height of 24 pixels below.
        EXPECT_FLOAT_EQ(box[2], src->w * 0.75f);
        EXPECT_FLOAT_EQ(box[3], src->h * 0.75f);
        EXPECT_FLOAT_EQ(box[1] + box[3] / 2, boxed->y - LevelState::tileHeight / 2) << "half a tile above its foot";
        RecordingRenderer g;
        f->draw(&g);
        bool drawn = false;
        // The draw call takes left, top, right and bottom, so the right and bottom edges are
        // turned back into a width and height for the comparison.
        for (const RecordedCall& call : g.callsOf("drawSpriteCoords"))
            drawn |= std::fabs(call.args[0] - box[0]) < 0.01f && std::fabs(call.args[1] - box[1]) < 0.01f &&
                     std::fabs(call.args[2] - box[0] - box[2]) < 0.01f &&
                     std::fabs(call.args[3] - box[1] - box[3]) < 0.01f;
        EXPECT_TRUE(drawn) << "the box is drawn where it is hit";
        // A click just inside the box's top edge breaks it.
        clickAt(box[0] + box[2] / 2, box[1] + 1);
        game->update(0.016f);
        EXPECT_EQ(boxed->coin, nullptr);
        // The counter runs on across both rows, 1 after the front and 2 after the back.
        EXPECT_EQ(BashGame::run().targetsHit, ++hits);
        EXPECT_EQ(BashGame::run().misses, 0);
    }
}

// A raised column without a target runs its up time down three times as fast
// while the column that waits for it has no target left to wait for.
TEST_F(Bash, AnUnmarkedColumnHurriesOffWhenItsWaiterHasNothingToWaitFor)
{
    // The triple rate needs three things at once: the raised column has no mark, some column has
    // it in its wait mask, and no column in that mask still has a mark. Each of the last three
    // cases breaks one of them.
    const struct {
        const char* name;
        bool marked;      // the raised column carries a target
        int waiterMask;   // the wait mask of column 1; 0: nobody waits
        bool otherMarked; // column 4, also in the mask, carries a target
        float rate;       // up time lost per second
    } cases[] = {
        {"unmarked, waited for", false, 1 << 0, false, 3},
        {"unmarked, waited for with another", false, (1 << 0) | (1 << 4), false, 3},
        {"marked", true, 1 << 0, false, 1},
        {"unmarked, nobody waits", false, 0, false, 1},
        {"unmarked, the waiter still waits on a target", false, (1 << 0) | (1 << 4), true, 1},
    };
    begin();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // Clears the masks and columns of the case before, as the level is begun only once for all
        // of them.
        quieten();
        Stack* c = raise(game->back, 0, {TileKind::kMonkeyTiki, TileKind::kBashTarget}, k.marked);
        Stack* other = raise(game->back, 4, {TileKind::kMonkeyTiki, TileKind::kBashTarget}, k.otherMarked);
        // Keeps this column from moving or running its time down; it is here only for its mark.
        bashData(other)->delay = 1000; // stays still
        bashData(game->back->column(1))->waitMask = k.waiterMask;
        const float before = bashData(c)->upTime;
        // In 0.1 seconds the up time falls by 0.1 at the plain rate and by 0.3 at the triple one.
        game->back->update(0.1f);
        EXPECT_NEAR(before - bashData(c)->upTime, 0.1f * k.rate, 1e-4f);
    }
}

TEST_F(Bash, AClockFillsAtMostToTheLimit)
{
    // The limit is the level's own and not a fixed 60: 290 + 15 = 305 is cut to 300.
    level->timeLimit = 300;
    begin();
    quieten();
    Stack* c = raise(game->front, 1, {TileKind::kMonkeyTiki, TileKind::kBashClock}, true);
    LevelState::timeLeft = 290;
    clickAt(c->top->x, centreY(c->top));
    game->update(0.016f);
    EXPECT_FLOAT_EQ(LevelState::timeLeft, 300);
}

// A button held down over a column is one click: the first step hits the
// target, the steps after it neither hit again nor count the bare totem under
// the pointer as a miss.
TEST_F(Bash, AHeldButtonIsOneHit)
{
    begin();
    quieten();
    Stack* c = raise(game->front, 2, {TileKind::kMonkeyTiki, TileKind::kMonkeyTiki, TileKind::kBashTarget}, true);
    // Without another marked column the hit would take the row's last target, and everything would
    // sink at once.
    raise(game->front, 4, {TileKind::kMonkeyTiki, TileKind::kBashTarget}, true); // keeps the wave going
    // The height of the piece under the target. The pointer moves there after the first step,
    // where a second click would count as a miss.
    const float x = c->top->x, y = centreY(c->top->down);
    clickAt(x, centreY(c->top));
    for (int i = 0; i < 30; ++i) {
        game->update(0.016f);
        input.cursorX = static_cast<int>(x);
        input.cursorY = static_cast<int>(y);
        EXPECT_TRUE(input.buttons & MouseLeft);
    }
    EXPECT_EQ(BashGame::run().targetsHit, 1);
    EXPECT_EQ(BashGame::run().misses, 0);
    // Untouched time confirms that no miss was charged; the clock itself is not ticked here.
    EXPECT_FLOAT_EQ(LevelState::timeLeft, level->timeLimit);
}

TEST_F(Bash, APressBelowTheBaseLineHitsNothing)
{
    begin();
    quieten();
    Stack* c = raise(game->front, 2, {TileKind::kMonkeyTiki, TileKind::kMonkeyTiki}, false);
    // Lowered by 30 pixels, the bottom piece covers the point 6 pixels below the line. The click
    // is thus on the piece but must not count, since that part of it is out of sight.
    c->yOffset = 30; // the bottom piece reaches below the line
    game->front->update(0);
    clickAt(c->bottom->x, game->front->y + 6);
    game->update(0.016f);
    EXPECT_EQ(BashGame::run().misses, 0);
}

// ---- Wait masks and motion ----

TEST_F(Bash, InTheInwardPatternTheInnerColumnsWaitForTheOuterOnes)
{
    // The refill comes first, so that the columns have tiles and start sunk, and the pattern then
    // sets who waits for whom.
    game->setup(level);
    game->refill(game->front);
    BashGame::applyPattern(game->front, 9);
    auto offset = [&](int i) { return game->front->column(i)->yOffset; };
    const float sunk1 = offset(1), sunk2 = offset(2);
    // 30 steps make about half a second.
    for (int i = 0; i < 30; ++i)
        game->front->update(0.016f);
    EXPECT_LT(offset(0), (game->front->column(0)->count + 1.5f) * 48) << "the outer columns rise";
    EXPECT_LT(offset(5), (game->front->column(5)->count + 1.5f) * 48);
    EXPECT_FLOAT_EQ(offset(1), sunk1) << "columns 1 and 4 wait for 0 and 5";
    EXPECT_FLOAT_EQ(offset(2), sunk2);
    // Columns 0 and 5 done: 1 and 4 rise, 2 and 3 still wait for them.
    for (int i : {0, 5}) {
        // A wait ends when the columns in the mask are no longer active; their height plays no
        // part. Clearing the flag by hand saves playing out their whole rise.
        bashData(game->front->column(i))->active = 0;
    }
    for (int i = 0; i < 30; ++i)
        game->front->update(0.016f);
    EXPECT_LT(offset(1), sunk1);
    EXPECT_FLOAT_EQ(offset(2), sunk2);
    for (int i : {1, 4})
        bashData(game->front->column(i))->active = 0;
    for (int i = 0; i < 30; ++i)
        game->front->update(0.016f);
    EXPECT_LT(offset(2), sunk2);
}

// Follows one column through both of its rises by updating the row alone, so neither clicks nor
// new waves interfere.
TEST_F(Bash, AColumnRisesBouncesToRestSinksAndComesBackForItsNextRise)
{
    game->setup(level);
    game->refill(game->front);
    quieten();
    Stack* c = raise(game->front, 0, {TileKind::kMonkeyTiki, TileKind::kMonkeyTiki}, false);
    BashData* d = bashData(c);
    // Starts hidden at the depth a refill uses, and not at rest as raise() leaves it.
    c->yOffset = BashFrame::sunkDepth(c, 1.5f);
    d->upTime = 1;
    d->pops = 2;
    d->nextDelay = 0.5f;
    d->nextUpTime = 1;
    float highest = 1e9f;
    int steps = 0;
    // 40 steps are 0.64 seconds, less than the up time of 1, so the column is still up when it is
    // checked. The lowest offset seen being 0 shows that the bounce never lifts it above its
    // resting place.
    for (; steps < 40; ++steps) {
        game->front->update(0.016f);
        highest = std::min(highest, c->yOffset);
    }
    EXPECT_FLOAT_EQ(highest, 0);
    EXPECT_FLOAT_EQ(c->yOffset, 0);
    EXPECT_FLOAT_EQ(d->speed, 0) << "the bounce has died away";
    // A positive delay marks the pause between two rises, so the loop stops once the column is
    // down.
    for (int i = 0; i < 200 && d->delay <= 0; ++i)
        game->front->update(0.016f);
    // Between rises it sinks only half a tile past its own height and not the one and a half of
    // its first start. One rise has been used up, and the up time is loaded again from nextUpTime.
    EXPECT_FLOAT_EQ(c->yOffset, BashFrame::sunkDepth(c, 0.5f));
    EXPECT_EQ(d->pops, 1);
    EXPECT_FLOAT_EQ(d->upTime, 1);
    for (int i = 0; i < 400 && d->active; ++i)
        game->front->update(0.016f);
    EXPECT_FALSE(d->active);
    EXPECT_EQ(c->count, 0u) << "the last rise empties the column";
    EXPECT_EQ(BashGame::run().missedTargets, 0);
}

TEST_F(Bash, ATargetThatSinksUnhitIsAMissedTargetButACoinIsNot)
{
    game->setup(level);
    quieten();
    // Both kinds are marked and left to sink, and the counter is read once after both. Only the
    // target may have raised it.
    for (int kind : {TileKind::kBashTarget, TileKind::kBashCoin}) {
        Stack* c = raise(game->front, 1, {TileKind::kMonkeyTiki, kind}, true);
        bashData(c)->upTime = 0.1f;
        for (int i = 0; i < 400 && bashData(c)->active; ++i)
            game->front->update(0.016f);
    }
    EXPECT_EQ(BashGame::run().missedTargets, 1);
}

TEST_F(Bash, ARowWhoseTargetsAreAllHitSinksAtOnce)
{
    begin();
    quieten();
    Stack* a = raise(game->front, 1, {TileKind::kMonkeyTiki, TileKind::kBashTarget}, true);
    Stack* b = raise(game->front, 4, {TileKind::kMonkeyTiki}, false);
    // Three rises left and no target. Hitting the row's only mark ends the current rise and cuts
    // the rest to this last one.
    bashData(b)->pops = 3;
    clickAt(a->top->x, centreY(a->top));
    game->update(0.016f);
    EXPECT_FLOAT_EQ(bashData(b)->upTime, 0);
    EXPECT_EQ(bashData(b)->pops, 1);
}

// ---- Stages, score and the end ----

TEST_F(Bash, ThePlayMovesFromTheFrontRowToTheBackAndThenToBoth)
{
    // A slower level than the fixture's, so that the short early stages last long enough to be
    // seen.
    level->speed = 1.0f / 120;
    level->timeLimit = 120;
    begin();
    step();
    // State 0 is a row in play, and -1 one that still waits for its turn.
    EXPECT_EQ(game->waves[0].state, 0);
    EXPECT_EQ(game->waves[1].state, -1);
    EXPECT_GT(game->front->tileCount(), 0);
    bool backPlayed = false, bothPlayed = false;
    // The front row plays alone until the progress reaches 0.1, the back row follows, and from 0.2
    // both play. 3600 steps are 57.6 seconds, which is under half of the time limit but well past
    // those stages.
    for (int i = 0; i < 3600 && !LevelState::won; ++i) {
        step();
        if (BashGame::run().progress >= 0.1f && BashGame::run().progress < 0.2f && game->waves[1].state == 0)
            backPlayed = true;
        if (game->waves[0].state == 0 && game->waves[1].state == 0)
            bothPlayed = BashGame::run().progress >= 0.2f;
        EXPECT_LE(BashGame::run().progress, 1.0f);
    }
    EXPECT_TRUE(backPlayed);
    EXPECT_TRUE(bothPlayed);
}

TEST_F(Bash, TheHudShowsCoinsTimesTheMultiplierAndTargets)
{
    begin();
    // The multiplier acts only on the shown number: 2 coins are stored and 2 x 4 = 8 is displayed.
    LevelState::difficultyMultiplier = 4;
    EFFECT_Coin::pay(1);
    EFFECT_Coin::pay(1);
    BashGame::run().targetsHit = 1234;
    // A step of 0 refreshes the texts without moving the game on.
    game->update(0);
    EXPECT_EQ(BashGame::run().coinsCollected, 2);
    EXPECT_EQ(std::u16string(hudText(uires::wid::W_POPPING_COINS)), u"8");
    const std::u16string targets = hudText(uires::wid::W_POPPING_TARGETS);
    // The separator itself is not compared, only its place: one character between 1 and 234.
    EXPECT_EQ(targets.size(), 5u) << "with the thousands separator";
    EXPECT_EQ(targets.front(), u'1');
    EXPECT_EQ(targets.substr(2), u"234");
}

TEST_F(Bash, TheLevelIsWonWhenTheClockRunsOutAndEverythingSinks)
{
    begin();
    // Misses made earlier do not keep the level from being won.
    BashGame::run().misses = 3;
    // Four steps of 0.016 use this up. The win is declared then, but finished is set only later,
    // once the columns have had time to go down.
    LevelState::timeLeft = 0.05f;
    for (int i = 0; i < 10; ++i)
        step();
    EXPECT_TRUE(LevelState::won);
    EXPECT_FALSE(LevelState::lost);
    for (int i = 0; i < 300; ++i)
        step();
    EXPECT_TRUE(LevelState::finished);
    for (BashFrame* f : {game->front, game->back})
        for (Stack* c = f->firstColumn; c; c = c->rightColumn)
            EXPECT_LE(bashData(c)->upTime, 0);
    // Taken after the end, so that the 600 further steps would show any target still being
    // counted.
    const int missed = BashGame::run().missedTargets;
    for (int i = 0; i < 600; ++i)
        step();
    EXPECT_EQ(BashGame::run().missedTargets, missed) << "not counted once the level is decided";
}

TEST_F(Bash, ALostLevelStopsTakingClicks)
{
    begin();
    quieten();
    Stack* c = raise(game->front, 2, {TileKind::kMonkeyTiki, TileKind::kBashTarget}, true);
    // Set by hand after the column is up. The click lands on a real target and must still be
    // ignored, while the column goes down.
    LevelState::lost = 1;
    clickAt(c->top->x, centreY(c->top));
    game->update(0.016f);
    EXPECT_EQ(BashGame::run().targetsHit, 0);
    EXPECT_LE(bashData(c)->upTime, 0);
}

// One whole round: the scripted player clicks every target it sees, never
// misses, and the level ends won when the clock runs out.
TEST_F(Bash, TheScriptedPlayerPlaysARoundToItsEnd)
{
    BashPlayer player(*game, input);
    begin();
    int steps = 0;
    // The cap is 12000 steps, 192 seconds of play against a limit of 60, so it is reached only if
    // the level fails to end.
    for (; steps < 60 * 200 && !LevelState::finished; ++steps) {
        // The player puts its click into input first, so that the frame that follows takes it.
        player.step();
        step();
    }
    EXPECT_TRUE(LevelState::won);
    EXPECT_TRUE(LevelState::finished);
    EXPECT_EQ(BashGame::run().misses, 0);
    EXPECT_GT(BashGame::run().targetsHit, 10);
    EXPECT_GT(BashGame::run().coinsCollected + BashGame::run().clocksHit, 0);
    EXPECT_GT(player.clicks, BashGame::run().targetsHit / 2);
}

} // namespace
