// The tiki game on a headless board: the goal and its multiplier, the score,
// the combo's sparks, the bonded pieces, the end test, the board's push
// warnings and the arrows, the tower pops with their runs, the tutorial's
// tower step with a wrong picture, and a level won by the scripted player.
#include "GameFixture.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "TikiPlayer.h"
#include "engine/QMInput.h"
#include "fx/CoinEffect.h"
#include "fx/Effect.h"
#include "fx/FxHooks.h"
#include "fx/FxHub.h"
#include "fx/FxGlobals.h"
#include "fx/Particles.h"
#include "games/GameHooks.h"
#include "games/tiki/TikiFrame.h"
#include "games/tiki/TikiGame.h"
#include "games/tiki/TikiPowerEffects.h"
#include "games/tiki/VolcanoPop.h"
#include "puzzle/Hud.h"
#include "puzzle/BoardArt.h"
#include "puzzle/PushIn.h"
#include "puzzle/Stack.h"
#include "puzzle/StackFrame.h"
#include "games/tiki/TikiPop.h"
#include "state/GameState.h"
#include "state/LevelDef.h"
#include "state/PelnoraProfile.h"
#include "state/TileKinds.h"
#include "support/ProjectLayout.h"
#include "support/RandDraws.h"
#include "support/RecordingRenderer.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "render/QMFont.h"
#include "ui/UIwidget.h"
#include "ui/UIwidgetT.h"
#include "widgets/TutorialWidgets.h"
#include "widgets/WidgetSlots.h"

namespace {

constexpr int kMonkey = 0x3000, kGreen = 0x3001, kParrot = 0x3002, kIsland = 0x3003, kOrange = 0x3004, kBlue = 0x3006,
              kBigRed = 0x3008;

struct FakeCounter : HudCounter {
    float value = 0;
    float& target() override { return value; }
    void setValue(int v) override { value = static_cast<float>(v); }
};

int sparks = 0;

class Tiki : public GameTest<TikiGame> {
protected:
    LevelSetProgress set{0};
    LevelDef* level = nullptr;
    GameParams* params = nullptr;
    FakeCounter score;

    void SetUp() override
    {
        PuzzleTest::SetUp();
        initFx();
        addPicture(kMonkey, 1, 2);
        addPicture(kGreen, 1, 2);
        addPicture(kIsland, 1, 3);
        addPicture(TileKind::kBombTiki, 1, 2);
        addPicture(TileKind::kVolcanoTiki, 1, 2);
        auto def = std::make_unique<LevelDef>(u"t", GameKind::kTiki, BoardMode::kTiki, 0, 12, 6, 72.0f, 36.0f);
        params = new GameParams;
        params->setKindCount(2);
        params->setKind(0, kMonkey);
        params->setKind(1, kGreen);
        params->initialRows = 2;
        params->coinChance = 0;
        def->setParams(params);
        def->timeLimit = 300;
        level = def.get();
        set.setLevel(0, std::move(def));
        set.current = 0;
        currentLevelSet = &set;
        takeInput();
        hudScore = &score;
        sparks = 0;
        makeGame();
        TikiGame::spawnMoneySpark = [](float, float, float) { ++sparks; };
    }
    void TearDown() override
    {
        dropGame();
        TikiGame::spawnMoneySpark = nullptr;
        hudScore = nullptr;
        releaseLevel();
        shutdownFx();
        PuzzleTest::TearDown();
    }
    void begin() { beginLevel(level, 600); }
    void step(float dt = 0.016f) override
    {
        game->update(dt);
        game->tickClock(dt);
        updatePops(dt);
        input.pressed = input.released = 0;
    }
    TikiFrame* frame() { return game->tikiBoard(); }
    void emptyBoard()
    {
        for (Stack* c = frame()->firstColumn; c; c = c->rightColumn)
            while (c->bottom)
                c->deleteTile(c->bottom);
    }
    // A completed picture of the kind flown onto the tower and landed.
    static void landOnTower(int kind)
    {
        auto* mgr = static_cast<TikiPopMgr*>(tikiPopMgr);
        Pop* p = mgr->beginPop(1);
        TilePicture* picture = findTilePicture(kind);
        std::vector<Tile*> tiles;
        for (int i = 0; i < picture->cellCount; ++i) {
            auto* t = new Tile(picture->cell(i), false);
            t->x = 400 + 72.0f * static_cast<float>(i / 2);
            t->y = 336 - 36.0f * static_cast<float>(i % 2);
            mgr->addTile(t);
            tiles.push_back(t);
        }
        mgr->endPop();
        mgr->startPop(p->key);
        for (Tile* t : tiles)
            delete t;
        for (int i = 0; i < 100 && mgr->active; ++i)
            mgr->update(0.016f);
        mgr->update(0.016f);
    }
    Tile* place(int column, int kind, int row, float at)
    {
        auto* t = new Tile(findTilePicture(kind)->cellAt(0, row), false);
        t->popManager = tikiPopMgr;
        t->overlayId = -1;
        frame()->column(column)->insertTiles(t, at, 0.0001f, false);
        return t;
    }
};

// ---- Goal ----

struct GoalCase {
    const char* name;
    int goal;
    float multiplier;
    bool endless;
    int cells;     // a picture of this many cells cleared, or 0 for a blasted tile
    int goalAfter; // expected
};

TEST_F(Tiki, TheGoalFallsByPictureSizeTimesTheTargetMultiplier)
{
    const GoalCase cases[] = {
        {"three cells at x2", 20, 1, false, 3, 14},        {"a blast at x2", 20, 1, false, 0, 18},
        {"fraction counts whole", 20, 0.9f, false, 3, 17}, {"never below 0", 4, 1, false, 3, 0},
        {"endless starts over", 4, 1, true, 3, 4},
    };
    for (const GoalCase& c : cases) {
        SCOPED_TRACE(c.name);
        level->goal = c.goal;
        level->endless = c.endless;
        begin();
        TikiGame::run().targetMultiplier = c.multiplier;
        if (c.cells > 0) {
            auto* t = new Tile(findTilePicture(c.cells == 3 ? kIsland : kMonkey)->cell(0), false);
            game->onCleared(kIsland, t);
            delete t;
        } else {
            game->onTileCleared();
        }
        EXPECT_EQ(LevelState::goalLeft, c.goalAfter);
    }
}

TEST_F(Tiki, ScoreIsPaidAtTheWholeMoneyMultiplierAndTheDifficulty)
{
    begin();
    const struct {
        float multiplier;
        int difficulty, points;
        float paid;
    } cases[] = {{0, 1, 5, 5}, {0.9f, 1, 5, 5}, {1, 1, 5, 10}, {2, 2, 3, 18}};
    for (const auto& c : cases) {
        score.value = 0;
        TikiGame::run().moneyMultiplier = c.multiplier;
        LevelState::difficultyMultiplier = c.difficulty;
        game->addScore(c.points);
        EXPECT_EQ(score.value, c.paid);
    }
}

TEST_F(Tiki, ACombosSparksAreTwiceItsCountLessFourFromThree)
{
    begin();
    for (auto [combo, expected] : {std::pair{2, 0}, {3, 2}, {5, 6}}) {
        sparks = 0;
        LevelState::comboCount = combo;
        game->showCombo();
        EXPECT_EQ(sparks, expected) << combo;
    }
}

TEST_F(Tiki, ABondOnASingleKindLevelEndsWithoutOne)
{
    params->setKindCount(1);
    params->setKind(0, kIsland);
    params->verticalBondChance = 1;
    begin();
    for (int i = 0; i < 50; ++i) {
        Tile* t = game->makeTile();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->up, nullptr) << "no other picture to bond";
        EXPECT_EQ(t->popManager, tikiPopMgr);
        EXPECT_EQ(t->overlayId, -1) << "reported when it goes";
        delete t;
    }
}

// A bond's picture is drawn among the level's kinds again and again until it
// is another picture than the tile's, however many draws that takes.
TEST_F(Tiki, ABondDrawsTheLevelsKindsUntilAnotherPicture)
{
    params->setKindCount(2);
    params->setKind(0, kIsland);
    params->setKind(1, kMonkey);
    const TilePicture* own = findTilePicture(kIsland);
    for (int firstDraw : {0, 20000}) {
        SCOPED_TRACE(firstDraw);
        randdraws::setNext(firstDraw);
        const std::vector<int> next = randdraws::peek(64);
        int expected = 0;
        while (expected < 64 && next[static_cast<size_t>(expected)] * 2 / 32768 == 0)
            ++expected; // the tile's own picture, drawn again
        ++expected;
        const unsigned from = qmRandState();
        EXPECT_EQ(tiki::bondPicture(params, own), findTilePicture(kMonkey));
        EXPECT_EQ(randdraws::drawsBetween(from, qmRandState()), expected);
    }
    params->setKindCount(1);
    const unsigned from = qmRandState();
    EXPECT_EQ(tiki::bondPicture(params, own), nullptr) << "no other picture";
    EXPECT_EQ(qmRandState(), from) << "and no draw";
}

// A coin chance of 1 puts a coin on every middle piece: its draw lies in
// [0, 1), so even a draw of 32767 is below it. The seeds put that draw at
// each of the first dozen places of the piece's making.
TEST_F(Tiki, AMiddlePieceAlwaysTakesItsCoinAtChanceOne)
{
    params->setKindCount(1);
    params->setKind(0, kIsland);
    begin();
    params->coinChance = 1; // the set-up takes the level's tuning from its letters
    int middles = 0;
    for (int place = 1; place <= 12; ++place)
        for (unsigned low = 0; low < 8; ++low) {
            std::uint32_t state = 0x7FFF0000u | low;
            for (int k = 0; k < place; ++k)
                state = randdraws::previous(state);
            qmSrand(state);
            tileCoinCount = 0;
            Tile* t = game->makeTile();
            ASSERT_NE(t, nullptr);
            if (t->cell && t->cell->prevRow && t->cell->nextRow) {
                ++middles;
                EXPECT_NE(t->coin, nullptr) << "the draw at place " << place;
            }
            delete t;
        }
    EXPECT_GT(middles, 0);
    tileCoinCount = 0;
}

TEST_F(Tiki, TheClockAtZeroLosesAGoalLevelAndWinsAGoallessRound)
{
    for (bool round : {false, true}) {
        level->challengeRound = round;
        begin();
        LevelState::timeLeft = 0;
        game->update(0.016f);
        EXPECT_EQ(LevelState::won != 0, round);
        EXPECT_EQ(LevelState::lost != 0, !round);
    }
}

// ---- Board ----

TEST_F(Tiki, TwoRowsAreTwoPushRoundsOverEveryColumn)
{
    begin();
    emptyBoard();
    game->addTwoRows();
    for (Stack* c = frame()->firstColumn; c; c = c->rightColumn) {
        EXPECT_EQ(c->count, 2) << "each round's tube tiles become the column's bottom at once";
        EXPECT_FALSE(c->pushIn->hasTiles());
    }
}

// ---- Level tips ----

struct IntroCase {
    const char* name;
    int trophy;
    bool completed;
    bool introduced;
};

TEST_F(Tiki, ATrophyLevelNotYetPlayedOpensOnItsIntroduction)
{
    static std::vector<int> sequences;
    const GameShellHooks saved = gameShellHooks;
    gameShellHooks.startScreenSequence = [](int index) { sequences.push_back(index); };
    auto def = std::make_unique<LevelDef>(u"5", GameKind::kTiki, BoardMode::kTiki, 0, 12, 6, 72.0f, 36.0f);
    def->setParams(params);
    LevelDef* fifth = def.get();
    set.setLevel(4, std::move(def));
    set.current = 4;
    const IntroCase cases[] = {{"first trophy", 1, false, true},
                               {"last trophy", 3, false, true},
                               {"no trophy", 0, false, false},
                               {"replayed", 2, true, false}};
    for (const IntroCase& c : cases) {
        SCOPED_TRACE(c.name);
        sequences.clear();
        fifth->trophy = c.trophy;
        if (c.completed)
            set.setCompleted(4);
        game->setup(fifth);
        const bool introduced =
            std::find(sequences.begin(), sequences.end(), uires::seq::SEQ_CHALLENGE_INTRO) != sequences.end();
        EXPECT_EQ(introduced, c.introduced);
    }
    gameShellHooks = saved;
}

TEST_F(Tiki, WarningRatesFollowTheFill)
{
    const struct {
        int tiles;
        float timer, warn;
    } cases[] = {{0, 11, 6}, {40, 3, 2}, {41, 1, 1}, {8, 10, 5.5f}, {16, 4.2f, 2.6f}};
    for (const auto& c : cases) {
        float timer = 0, warn = 0;
        TikiFrame::warningRates(c.tiles, timer, warn);
        EXPECT_FLOAT_EQ(timer, c.timer) << c.tiles;
        EXPECT_FLOAT_EQ(warn, c.warn) << c.tiles;
    }
}

TEST_F(Tiki, WarningsGoOnlyToTheLowestColumnsAndFireTheirTubes)
{
    begin();
    emptyBoard();
    const int heights[6] = {3, 1, 1, 4, 1, 2};
    for (int c = 0; c < 6; ++c)
        for (int k = 0; k < heights[c]; ++k)
            place(c, kIsland, 1, static_cast<float>(k));
    for (int round = 0; round < 40; ++round) {
        for (int i = 0; i < 6; ++i)
            frame()->pushWarn[i] = -1;
        frame()->pushWarnCount = 0;
        frame()->pushTimer = 0;
        frame()->pushStep(0.001f);
        for (int i = 0; i < 6; ++i) {
            if (frame()->pushWarn[i] >= 0) {
                EXPECT_TRUE(i == 1 || i == 2 || i == 4) << i;
            }
        }
    }
    // Every column warned: the timer runs out but no warning more starts.
    for (int i = 0; i < 6; ++i)
        frame()->pushWarn[i] = 2;
    frame()->pushWarnCount = 6;
    frame()->pushTimer = 0;
    frame()->pushStep(0.001f);
    EXPECT_GE(frame()->pushTimer, 4.0f);
    // A time stop clears the warnings.
    frame()->addTimeStop(5);
    for (int i = 0; i < 6; ++i)
        EXPECT_LT(frame()->pushWarn[i], 0);
    EXPECT_FLOAT_EQ(LevelState::timeStopLeft, 5);
}

// The board's own draws: the push timer starts again at 4 plus a draw in
// [0, 1), so never at 5, and a push's motor draws its volume before its pitch,
// each in 0..1.
TEST_F(Tiki, TheBoardsTimerStaysBelowFiveAndItsMotorDrawsVolumeBeforePitch)
{
    begin();
    for (int i = 0; i < 6; ++i)
        frame()->pushWarn[i] = 2; // every column warned: the timer's is the only draw
    frame()->pushWarnCount = 6;
    frame()->pushTimer = 0;
    randdraws::setNext(32767);
    frame()->pushStep(0.001f);
    EXPECT_FLOAT_EQ(frame()->pushTimer, 4 + 32767.0f / 32768.0f);

    fx.soundCalls.clear();
    game->onCommand(tiki::kFirstArrow + 2);
    const RecordingFx::SoundCall* motor = nullptr;
    for (int i = 0; i < 10 && !motor; ++i) {
        step();
        for (const RecordingFx::SoundCall& c : fx.soundCalls)
            if (c.sfx == Sfx::Motor)
                motor = &c;
    }
    ASSERT_NE(motor, nullptr) << "the push starts the motor";
    const int second = randdraws::valueAt(motor->randState);
    const int first = randdraws::valueAt(randdraws::previous(motor->randState));
    ASSERT_NE(first, second);
    EXPECT_FLOAT_EQ(motor->volume, 0.05f + 0.04f * (static_cast<float>(first) / 32767.0f));
    EXPECT_FLOAT_EQ(motor->pitch, 0.9f + 0.15f * (static_cast<float>(second) / 32767.0f));
}

// A stopped clock ticks once for each whole second it runs down, and not
// when a power adds to it.
struct TickCase {
    const char* name;
    float stop;  // seconds stopped at the start
    float addAt; // the stop's time left when more is added (0: none)
    float added;
    int ticks;
};

TEST_F(Tiki, AStoppedClockTicksAsEachWholeSecondRunsDown)
{
    const TickCase cases[] = {
        {"no stop", 0, 0, 0, 0},
        {"half a second", 0.5f, 0, 0, 1},
        {"three seconds", 3, 0, 0, 3},
        {"two seconds, two more at one left", 2, 1, 2, 4},
    };
    for (const TickCase& c : cases) {
        SCOPED_TRACE(c.name);
        begin();
        if (c.stop > 0)
            frame()->addTimeStop(c.stop);
        fx.played.clear();
        bool added = c.added <= 0;
        for (int i = 0; i < 600; ++i) {
            step();
            if (!added && LevelState::timeStopLeft <= c.addAt) {
                frame()->addTimeStop(c.added);
                added = true;
            }
        }
        EXPECT_TRUE(added);
        EXPECT_EQ(LevelState::timeStopLeft, 0) << "the stop ran out";
        EXPECT_EQ(std::count(fx.played.begin(), fx.played.end(), Sfx::ClockTick), c.ticks);
    }
}

TEST_F(Tiki, AnArrowFiresAnIdleTubeOnlyAfterTheCountdown)
{
    game->setup(level);
    game->startClock(level->timeLimit);
    LevelState::countdown = 1;
    game->onCommand(tiki::kFirstArrow + 2);
    EXPECT_FALSE(frame()->column(2)->pushIn->isPushing()) << "during the countdown";
    begin();
    PushIn* tube = frame()->column(2)->pushIn;
    ASSERT_FALSE(tube->isPushing());
    game->onCommand(tiki::kFirstArrow + 2);
    EXPECT_TRUE(tube->isPushing());
    const unsigned before = frame()->column(2)->count;
    game->onCommand(tiki::kFirstArrow + 2); // still pushing: nothing
    for (int i = 0; i < 200 && tube->isPushing(); ++i)
        step();
    EXPECT_EQ(frame()->column(2)->count, before + 1) << "one piece came up";
}

// ---- Tower ----

struct RunCase {
    const char* name;
    std::vector<int> kinds; // landing order
    int powers;
    int rows; // the tower's height in rows once everything has landed and the tower has settled
};

TEST_F(Tiki, RunsOfAKindOnTheTowerReleasePowers)
{
    static int fired = 0;
    tikiRunHook = [](TikiPop*) { ++fired; };
    // The Big Red Tiki is two columns wide: its four cells stand two rows high.
    addPicture(kBigRed, 2, 2);
    const RunCase cases[] = {{"two alike", {kMonkey, kMonkey}, 1, 4},
                             {"three alike fire twice", {kMonkey, kMonkey, kMonkey}, 2, 6},
                             {"different", {kMonkey, kGreen}, 0, 4},
                             {"a broken run", {kMonkey, kGreen, kMonkey}, 0, 6},
                             {"a big red stands two rows", {kBigRed}, 0, 2},
                             // The monkeys' run stands at the base: the first Big Red sinks out of view.
                             {"big reds that fired keep their height", {kBigRed, kBigRed, kMonkey, kMonkey}, 2, 6},
                             {"three big reds", {kBigRed, kBigRed, kBigRed}, 2, 6}};
    LevelState::level = level;
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        fired = 0;
        auto* mgr = static_cast<TikiPopMgr*>(tikiPopMgr);
        mgr->clear();
        for (int kind : c.kinds)
            landOnTower(kind);
        // Let the tower sink to its run and settle.
        for (int i = 0; i < 300; ++i)
            mgr->update(0.016f);
        EXPECT_EQ(fired, c.powers);
        int height = 0;
        for (Pop* p = mgr->tower; p; p = p->next)
            height += static_cast<TikiPop*>(p)->height();
        EXPECT_EQ(height, c.rows);
        EXPECT_EQ(mgr->towerHeight, c.rows);
    }
    tikiRunHook = nullptr;
    static_cast<TikiPopMgr*>(tikiPopMgr)->clear();
    EXPECT_EQ(static_cast<TikiPopMgr*>(tikiPopMgr)->tower, nullptr);
}

struct SparkleCase {
    const char* name;
    std::vector<int> kinds;     // landing order
    std::vector<int> sparkling; // the tower's pops that sparkle, from the bottom
};

TEST_F(Tiki, TheTopRunOfTheTowerSparkles)
{
    tikiRunHook = nullptr;
    const SparkleCase cases[] = {{"a lone tiki", {kMonkey}, {}},
                                 {"a different tiki on top", {kMonkey, kGreen}, {1}},
                                 {"the top of a fired run", {kMonkey, kMonkey}, {1}},
                                 {"a broken run", {kMonkey, kGreen, kMonkey}, {2}}};
    LevelState::level = level;
    auto* mgr = static_cast<TikiPopMgr*>(tikiPopMgr);
    for (const SparkleCase& c : cases) {
        SCOPED_TRACE(c.name);
        mgr->clear();
        for (int kind : c.kinds)
            landOnTower(kind);
        std::vector<int> seen;
        for (int frameNo = 0; frameNo < 60; ++frameNo) {
            fx.towerSparks.clear();
            mgr->update(0.016f);
            for (const auto& [x, y] : fx.towerSparks) {
                int i = 0;
                for (Pop* p = mgr->tower; p && !(p->centre[0] == x && p->centre[1] == y); p = p->next)
                    ++i;
                if (std::find(seen.begin(), seen.end(), i) == seen.end())
                    seen.push_back(i);
            }
        }
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, c.sparkling);
    }
    mgr->clear();
}

// ---- Powers ----

// The effects of one class in layer 6.
template <class T>
std::vector<T*> inLayer6()
{
    std::vector<T*> found;
    for (EFFECT* e = getEffectLayer(6)->head; e; e = e->next)
        if (auto* x = dynamic_cast<T*>(e))
            found.push_back(x);
    return found;
}

// Sparks 1/n apart while their sum, in single precision, stays at most 1.
int floatSparkCount(int n)
{
    int count = 0;
    for (float d = 0; d <= 1.0f; d += 1.0f / static_cast<float>(n))
        ++count;
    return count;
}

struct ReleaseCase {
    const char* name;
    int kind, level;
    int money, goal, time, rocks, moneyMult, goalMult, pauses;
    float duration; // of the one multiplier or pause
};

TEST_F(Tiki, EachKindReleasesItsPowerScaledByItsLevel)
{
    const ReleaseCase cases[] = {
        {"monkey at 0", kMonkey, 0, 5, 0, 0, 0, 0, 0, 0, 0},
        {"monkey at 1", kMonkey, 1, floatSparkCount(7), 0, 0, 0, 0, 0, 0, 0},
        {"monkey at 3", kMonkey, 3, floatSparkCount(13), 0, 0, 0, 0, 0, 0, 0},
        {"green at 0", kGreen, 0, 0, 3, 0, 0, 0, 0, 0, 0},
        {"violet at 2", 0x3007, 2, 0, floatSparkCount(4), 0, 0, 0, 0, 0, 0},
        {"orange at 1", kOrange, 1, 0, 0, floatSparkCount(6), 0, 0, 0, 0, 0},
        {"cyan at 0", 0x300A, 0, 0, 0, 5, 0, 0, 0, 0, 0},
        {"island at 0", kIsland, 0, 0, 0, 0, 2, 0, 0, 0, 0},
        {"island at 3", kIsland, 3, 0, 0, 0, 5, 0, 0, 0, 0},
        {"parrot at 2", kParrot, 2, 0, 0, 0, 0, 0, 1, 0, 20},
        {"blue at 0", kBlue, 0, 0, 0, 0, 0, 1, 0, 0, 5},
        {"big red at 3", kBigRed, 3, 0, 0, 0, 0, 0, 0, 1, 20},
        {"bomb", TileKind::kBombTiki, 3, 0, 0, 0, 0, 0, 0, 0, 0},
        {"volcano", TileKind::kVolcanoTiki, 3, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const ReleaseCase& c : cases) {
        SCOPED_TRACE(c.name);
        clearEffectLayers();
        tikifx::releasePower(c.kind, c.level);
        EXPECT_EQ(static_cast<int>(inLayer6<EFFECT_TikiPower_Money>().size()), c.money);
        EXPECT_EQ(static_cast<int>(inLayer6<EFFECT_TikiPower_Target>().size()), c.goal);
        EXPECT_EQ(static_cast<int>(inLayer6<EFFECT_TikiPower_Time>().size()), c.time);
        const auto rocks = inLayer6<EFFECT_TikiPower_Rock>();
        EXPECT_EQ(static_cast<int>(rocks.size()), c.rocks);
        for (size_t i = 0; i < rocks.size(); ++i)
            for (size_t j = i + 1; j < rocks.size(); ++j)
                EXPECT_NE(rocks[i]->column, rocks[j]->column) << "one rock a column";
        const auto moneyMult = inLayer6<EFFECT_TikiPower_MoneyMult>();
        const auto goalMult = inLayer6<EFFECT_TikiPower_TargetMult>();
        const auto pauses = inLayer6<EFFECT_TikiPower_Pause>();
        EXPECT_EQ(static_cast<int>(moneyMult.size()), c.moneyMult);
        EXPECT_EQ(static_cast<int>(goalMult.size()), c.goalMult);
        EXPECT_EQ(static_cast<int>(pauses.size()), c.pauses);
        for (float d : {moneyMult.empty() ? -1 : moneyMult[0]->duration, goalMult.empty() ? -1 : goalMult[0]->duration,
                        pauses.empty() ? -1 : pauses[0]->duration})
            if (d >= 0) {
                EXPECT_FLOAT_EQ(d, c.duration);
            }
    }
    clearEffectLayers();
}

TEST_F(Tiki, AMultiplierHoldsFromItsArrivalAndIsGivenBackAtItsEndOrWhenCleared)
{
    begin();
    auto run = [&](float seconds) {
        for (int i = 0; i < static_cast<int>(seconds / 0.05f); ++i)
            updateEffectLayer(0.05f, 6);
    };
    addEffect(new EFFECT_TikiPower_MoneyMult(5), 6, true);
    run(0.9f);
    EXPECT_EQ(TikiGame::run().moneyMultiplier, 0) << "still flying";
    run(0.2f);
    EXPECT_EQ(TikiGame::run().moneyMultiplier, 1) << "arrived";
    addEffect(new EFFECT_TikiPower_MoneyMult(8), 6, true);
    run(1.2f);
    EXPECT_EQ(TikiGame::run().moneyMultiplier, 2) << "a second one adds to the first";
    run(4.5f);
    EXPECT_EQ(TikiGame::run().moneyMultiplier, 1) << "the first ended five seconds after its arrival";
    clearEffectLayers();
    EXPECT_EQ(TikiGame::run().moneyMultiplier, 0) << "cleared early, the second is given back too";

    addEffect(new EFFECT_TikiPower_TargetMult(5), 6, true);
    run(1.2f);
    EXPECT_EQ(TikiGame::run().targetMultiplier, 1);
    TikiGame::run().targetMultiplier = 0; // reset under it: it never goes below 0
    clearEffectLayers();
    EXPECT_EQ(TikiGame::run().targetMultiplier, 0);
}

TEST_F(Tiki, ARockKnocksOutOneBottomPieceAndFallsThroughAnEmptyColumn)
{
    begin();
    emptyBoard();
    place(1, kMonkey, 1, 0);
    place(1, kGreen, 1, 1);
    for (int i = 0; i < 60; ++i)
        step();
    ASSERT_EQ(frame()->column(1)->count, 2u);
    auto* full = new EFFECT_TikiPower_Rock(1);
    auto* empty = new EFFECT_TikiPower_Rock(4);
    addEffect(full, 6, true);
    addEffect(empty, 6, true);
    bool ended = false;
    for (int i = 0; i < 500 && !ended; ++i) {
        updateEffectLayer(0.016f, 6);
        ended = !getEffectLayer(6)->hasEffects();
    }
    EXPECT_TRUE(ended) << "both rocks fade out";
    EXPECT_EQ(frame()->column(1)->count, 1u) << "one piece knocked out, the second landing knocks nothing";
    EXPECT_EQ(frame()->column(4)->count, 0u);
}

TEST_F(Tiki, TimeSparksAfterTheEndAddNothingButGoalSparksStillCount)
{
    level->goal = 40;
    begin();
    LevelState::won = 1;
    const float time = LevelState::timeLeft;
    const int goal = LevelState::goalLeft;
    addEffect(new EFFECT_TikiPower_Time(0), 6, true);
    addEffect(new EFFECT_TikiPower_Target(0), 6, true);
    for (int i = 0; i < 100; ++i)
        updateEffectLayer(0.016f, 6);
    EXPECT_FLOAT_EQ(LevelState::timeLeft, time);
    EXPECT_EQ(LevelState::goalLeft, goal - 1);
}

// A spark that waits moves, in the step that ends its wait, by the overshoot
// alone, whatever its clock's rate; from the next step on at its rate.
TEST_F(Tiki, ASparkEndingItsWaitMovesByTheOvershootAlone)
{
    begin();
    const struct {
        const char* name;
        EFFECT* spark;
        float rate; // of its clock, per second
    } cases[] = {
        {"money", new EFFECT_TikiPower_Money(0.05f, 80, 350), 1.5f},
        {"goal", new EFFECT_TikiPower_Target(0.05f), 3},
        {"time", new EFFECT_TikiPower_Time(0.05f), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.spark->update(0.032f));
        EXPECT_FLOAT_EQ(c.spark->t, 0) << "still waiting";
        EXPECT_TRUE(c.spark->update(0.032f));
        EXPECT_NEAR(c.spark->t, 0.014f, 1e-6f) << "the overshoot";
        EXPECT_TRUE(c.spark->update(0.032f));
        EXPECT_NEAR(c.spark->t, 0.014f + c.rate * 0.032f, 1e-6f);
        delete c.spark;
    }
}

// The powers' particles take their values from draws in [0, 1) in the order
// each lists them: the multiplier's burst its velocity, size and spin; the
// clock stop's trail and burst their place, velocity, lifetime, size and spin.
TEST_F(Tiki, ThePowersParticlesDrawTheirValuesInTheirOrder)
{
    begin();
    ASSERT_NE(sparkleParticles, nullptr);
    auto u = [](int v) { return static_cast<float>(v) / 32768.0f; };
    auto first = [](uint32_t before) { return static_cast<PARTICLE*>(sparkleParticles->particles[before]); };

    auto* mult = new EFFECT_TikiPower_MoneyMult(5);
    while (mult->t + 0.05f <= 1)
        mult->update(0.05f);
    sparkleParticles->count = 0;
    std::vector<int> v = randdraws::peek(4);
    mult->update(0.05f); // arrives: the burst
    ASSERT_GT(sparkleParticles->count, 0u);
    const PARTICLE* p = first(0);
    EXPECT_FLOAT_EQ(p->vx, 160 * u(v[0]) - 80);
    EXPECT_FLOAT_EQ(p->vy, 160 * u(v[1]) - 80);
    EXPECT_FLOAT_EQ(p->birthSize, 16 * (0.5f + 0.5f * u(v[2])));
    EXPECT_FLOAT_EQ(p->spin, 0.2f - 0.4f * u(v[3]));
    delete mult;
    TikiGame::run().moneyMultiplier = 0;

    auto* pause = new EFFECT_TikiPower_Pause(5);
    sparkleParticles->count = 0;
    randdraws::setNext(0); // the trail's chance holds
    v = randdraws::peek(7);
    pause->update(0.1f);
    ASSERT_EQ(sparkleParticles->count, 1u) << "one trail particle";
    p = first(0);
    EXPECT_FLOAT_EQ(p->x, pause->path.drawnX + 16 * u(v[1]) - 8);
    EXPECT_FLOAT_EQ(p->y, pause->path.drawnY + 16 * u(v[2]) - 8);
    EXPECT_FLOAT_EQ(p->vy, -16 * u(v[3]));
    EXPECT_FLOAT_EQ(p->lifetime, 1.75f + 0.5f * u(v[4]));
    EXPECT_FLOAT_EQ(p->birthSize, 24 * (0.5f + 0.5f * u(v[5])));
    EXPECT_FLOAT_EQ(p->spin, 0.4f - 0.8f * u(v[6]));

    while (pause->t + 0.1f < 1)
        pause->update(0.1f);
    sparkleParticles->count = 0;
    const float x = pause->path.drawnX, y = pause->path.drawnY;
    v = randdraws::peek(6);
    EXPECT_FALSE(pause->update(0.1f)) << "arrives: the clock stops and the burst flies";
    ASSERT_GT(sparkleParticles->count, 0u);
    p = first(0);
    const float h = 260 * u(v[0]) - 130;
    EXPECT_FLOAT_EQ(p->x, x + h);
    EXPECT_FLOAT_EQ(p->y, y + 16 * u(v[1]) - 8);
    EXPECT_FLOAT_EQ(p->vx, 2 * h);
    EXPECT_FLOAT_EQ(p->vy, 25 - 100 * u(v[2]));
    EXPECT_FLOAT_EQ(p->lifetime, 1.75f + 0.5f * u(v[3]));
    EXPECT_FLOAT_EQ(p->birthSize, 24 * (0.5f + 0.5f * u(v[4])));
    EXPECT_FLOAT_EQ(p->spin, 0.4f - 0.8f * u(v[5]));
    delete pause;
    sparkleParticles->count = 0;
}

// The money spark's coin sound is one of three by int(3u) and a rock's thud
// is pitched 0.8 + 0.4u, u drawn in [0, 1).
TEST_F(Tiki, ThePowersSoundsDrawTheirPickAndPitchInZeroToOne)
{
    begin();
    struct Played {
        QMWave* sample;
        float pitch;
        unsigned state;
    };
    static std::vector<Played> played;
    played.clear();
    const FxHooks hooks = fxHooks();
    fxHooks().playSfx = [](QMWave* w, bool, float, float pitch) { played.push_back({w, pitch, qmRandState()}); };
    QMWave* saved[3] = {coinSamples[0], coinSamples[1], coinSamples[2]};
    char fakes[3] = {};
    for (int i = 0; i < 3; ++i)
        coinSamples[i] = reinterpret_cast<QMWave*>(&fakes[i]);

    ParticleMgrI* sparkles = sparkleParticles;
    sparkleParticles = nullptr; // no sparkle draws on the way
    auto* money = new EFFECT_TikiPower_Money(0, 80, 350);
    while (money->t + 1.5f * 0.05f <= 3)
        money->update(0.05f);
    randdraws::setNext(21845); // 3 x 21845 / 32768 is just below 2
    EXPECT_FALSE(money->update(0.05f)) << "pays and ends";
    sparkleParticles = sparkles;
    delete money;
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].sample, coinSamples[1]);
    for (int i = 0; i < 3; ++i)
        coinSamples[i] = saved[i];

    played.clear();
    emptyBoard();
    place(1, kMonkey, 1, 0);
    for (int i = 0; i < 60; ++i)
        step();
    addEffect(new EFFECT_TikiPower_Rock(1), 6, true);
    for (int i = 0; i < 200 && played.empty(); ++i)
        updateEffectLayer(0.016f, 6);
    ASSERT_FALSE(played.empty()) << "the rock lands with a thud";
    const int drawn = randdraws::valueAt(played[0].state);
    ASSERT_GT(drawn, 1000) << "a draw that tells the two ranges apart";
    EXPECT_EQ(played[0].pitch, 0.8f + 0.4f * (static_cast<float>(drawn) / 32768.0f));
    fxHooks() = hooks;
    clearEffectLayers();
}

TEST_F(Tiki, ARisingPieceReleasesAtItsPeakUnlessTheLevelIsDecidedAndHoldsTheResultsUntilPaid)
{
    level->goal = 40;
    begin();
    for (bool decided : {true, false}) {
        SCOPED_TRACE(decided ? "decided" : "in play");
        clearEffectLayers();
        LevelState::won = decided;
        score.value = 0;
        Pop pop(1);
        pop.addTile(new Tile(findTilePicture(kMonkey)->cell(0), false));
        pop.addTile(new Tile(findTilePicture(kMonkey)->cell(1), false));
        addEffect(new Effect_TikiPower(pop), 4, true);
        for (int i = 0; i < 40; ++i)
            updateEffectLayers(0.016f);
        EXPECT_EQ(static_cast<int>(inLayer6<EFFECT_TikiPower_Money>().size()), decided ? 0 : 5);
        int steps = 0;
        while (anyEffectOfType(1) && steps < 1000) {
            updateEffectLayers(0.016f);
            ++steps;
        }
        EXPECT_LT(steps, 1000);
        EXPECT_EQ(score.value, decided ? 0 : 5) << "each spark paid one point before the page could show";
    }
}

// ---- Endless levels ----

TEST_F(Tiki, AnEndlessGoalReachedPaysFiveCoinsAndStartsOver)
{
    for (bool endless : {true, false}) {
        SCOPED_TRACE(endless ? "endless" : "with a goal");
        level->goal = 4;
        level->endless = endless;
        begin();
        clearEffectLayers();
        const int start = LevelState::goalStart;
        game->lowerGoal(3);
        EXPECT_TRUE(inLayer6<EFFECT_Coin>().empty()) << "the goal is not reached yet";
        game->lowerGoal(3);
        const std::vector<EFFECT_Coin*> coins = inLayer6<EFFECT_Coin>();
        if (!endless) {
            EXPECT_TRUE(coins.empty());
            EXPECT_EQ(LevelState::goalLeft, 0);
            continue;
        }
        EXPECT_EQ(LevelState::goalLeft, start) << "the goal starts over";
        ASSERT_EQ(coins.size(), 5u);
        float before = 0;
        for (const EFFECT_Coin* coin : coins) {
            EXPECT_EQ(coin->value, 5);
            EXPECT_GT(coin->delay, before) << "the coins leave one after another";
            before = coin->delay;
        }
        EXPECT_FLOAT_EQ(coins.front()->delay, 0.5f);
        EXPECT_FLOAT_EQ(coins.back()->delay, 1.5f);
    }
    clearEffectLayers();
}

TEST_F(Tiki, EveryTenPicturesOfAnEndlessLevelAddTheirCountInSeconds)
{
    const struct {
        bool endless;
        int pictures;
        float gained;
    } cases[] = {{true, 9, 0}, {true, 10, 10}, {true, 23, 20}, {false, 10, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pictures);
        level->goal = 1000;
        level->endless = c.endless;
        begin();
        emptyBoard();
        LevelState::timeLeft = 100;
        auto* t = new Tile(findTilePicture(kMonkey)->cell(0), false);
        for (int i = 0; i < c.pictures; ++i) {
            game->onCleared(kMonkey, t);
            game->update(0); // the bonus is paid by the game's own step
        }
        delete t;
        EXPECT_FLOAT_EQ(LevelState::timeLeft, 100 + c.gained);
    }
}

// ---- Special tikis ----

struct SpecialCase {
    const char* name;
    bool bombs, volcanos;
    float bombShare, volcanoShare;
};

TEST_F(Tiki, BombAndVolcanoTikisComeAtTheirChances)
{
    const SpecialCase cases[] = {{"bombs", true, false, 0.1f, 0},
                                 {"volcanos", false, true, 0, 0.25f},
                                 {"bombs before volcanos", true, true, 0.1f, 0},
                                 {"neither", false, false, 0, 0}};
    for (const SpecialCase& c : cases) {
        SCOPED_TRACE(c.name);
        begin();
        // After the set-up, which settles them from the level's letters.
        params->bombTiles = c.bombs;
        params->volcanoTikis = c.volcanos;
        constexpr int kTiles = 4000;
        int bombs = 0, volcanos = 0;
        for (int i = 0; i < kTiles; ++i) {
            Tile* t = game->makeTile();
            ASSERT_NE(t, nullptr);
            const int kind = t->cell && t->cell->picture ? t->cell->picture->id : 0;
            if (kind == TileKind::kBombTiki) {
                ++bombs;
                EXPECT_EQ(t->popManager, expandingPopMgr) << "a bomb blasts";
            } else if (kind == TileKind::kVolcanoTiki) {
                ++volcanos;
                EXPECT_EQ(t->popManager, tikiVolcanoPopMgr) << "a volcano erupts";
            } else {
                EXPECT_EQ(t->popManager, tikiPopMgr) << "an ordinary tiki flies to the tower";
            }
            while (t) {
                Tile* up = t->up;
                delete t;
                t = up;
            }
        }
        EXPECT_NEAR(static_cast<float>(bombs) / kTiles, c.bombShare, 0.02f);
        EXPECT_NEAR(static_cast<float>(volcanos) / kTiles, c.volcanoShare, 0.025f);
    }
}

// ---- Drawing on the project's layout ----

class TikiDraw : public Tiki {
protected:
    void SetUp() override
    {
        {
            RecordingRenderer loading; // the layout's pictures are made for the current renderer
            resources = loadProjectUi();
        }
        ASSERT_NE(resources, nullptr) << "the sample UI file is built with the tests";
        uiResources = resources.get();
        Tiki::SetUp();
    }
    void TearDown() override
    {
        Tiki::TearDown();
        uiResources = nullptr;
    }
    // The box on screen of the glyphs of the main font drawn into g.
    static UIrect textBox(const RecordingRenderer& g)
    {
        QMSprite* page = uiResources->images.get(uires::img::IMG_FONT_MAIN);
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (const RecordedCall& c : g.callsOf("drawSpriteCoordsColour"))
            if (c.sprite == page) {
                x0 = std::min(x0, c.args[0]);
                y0 = std::min(y0, c.args[1]);
                x1 = std::max(x1, c.args[2]);
                y1 = std::max(y1, c.args[3]);
            }
        return x1 < x0 ? UIrect{0, 0, 0, 0} : UIrect{x0, y0, x1 - x0, y1 - y0};
    }
    static bool overlaps(const UIrect& a, const UIrect& b)
    {
        return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
    }
    std::unique_ptr<UIResourceSet> resources;
};

struct HudCase {
    const char* name;
    float money, target, timeStop;
    float x, y; // the text's pen: its left edge and the top of its line
};

// The money multiplier's left edge at (144, 34), the goal multiplier's at
// (144, 194), each grown by a tenth per step over its line's middle, and a
// stopped clock's caption centred at (480, 30); the clock's own text always
// shows, in the stopped font while a power stops it. On our plaque the
// money multiplier stands right of the score's row.
// A full first column, as tall as the tiki columns grow before they
// overflow, shaking and swaying, stands clear of the score plaque: none of
// its pieces reaches under the plaque's rim.
TEST_F(TikiDraw, AFullFirstColumnStandsClearOfTheScorePlaque)
{
    level->tileHeight = 48;
    begin();
    Stack* first = frame()->firstColumn;
    while (first->count < static_cast<unsigned>(LevelState::maxColumnHeight))
        place(0, kMonkey, 1, 16);
    for (int i = 0; i < 300; ++i)
        step(); // it falls into place and its overflow timer shakes it
    ASSERT_GE(first->count, static_cast<unsigned>(LevelState::maxColumnHeight));
    ASSERT_GT(first->danger, 0.0f);
    const UIwidget* plaque = resources->findWidget(uires::tree::TREE_TIKI_BACKDROP, uires::wid::W_TIKI_PLAQUE);
    ASSERT_NE(plaque, nullptr);
    const float w = LevelState::tileWidth, h = LevelState::tileHeight;
    float leftmost = 1e9f;
    int hidden = 0;
    for (int shake = 0; shake < 30; ++shake, step())
        for (const Tile* t = first->bottom; t; t = t->up) {
            if (t->y - h < plaque->y + plaque->h)
                leftmost = std::min(leftmost, t->x - w / 2);
            if (t->x - w / 2 < plaque->x + plaque->w && t->y - h < plaque->y + plaque->h)
                ++hidden;
        }
    EXPECT_EQ(hidden, 0) << "the plaque ends at " << plaque->x + plaque->w << "; the column's pieces beside it reach "
                         << leftmost;
}

TEST_F(TikiDraw, TheMultipliersShowAtTheirPlacesAndTheClockAlways)
{
    begin();
    emptyBoard();
    UIfont* neon = uiResources->fonts.get(uires::font::FONT_NEON);
    ASSERT_NE(neon, nullptr);
    const float half = 0.5f * static_cast<float>(neon->lineHeight);
    const HudCase cases[] = {{"money x2", 1, 0, 0, 144, 34 - 0.1f * half},
                             {"money x4", 3, 0, 0, 144, 34 - 0.3f * half},
                             {"goal x3", 0, 2, 0, 144, 194 - 0.2f * half},
                             {"clock stopped", 0, 0, 7.5f, -1, 30 - half}};
    const UIwidget* score = uiResources->findWidget(uires::tree::TREE_TIKI_BACKDROP, uires::wid::W_TIKI_SCORE);
    const auto* clock = dynamic_cast<const UIwidgetT*>(
        uiResources->findWidget(uires::tree::TREE_TIKI_BACKDROP, uires::wid::W_TIKI_TIMER));
    ASSERT_NE(score, nullptr);
    ASSERT_NE(clock, nullptr);
    for (const HudCase& c : cases) {
        SCOPED_TRACE(c.name);
        TikiGame::run().moneyMultiplier = c.money;
        TikiGame::run().targetMultiplier = c.target;
        LevelState::timeStopLeft = c.timeStop;
        game->update(0.016f);
        RecordingRenderer g;
        game->draw(&g);
        const UIrect text = textBox(g);
        ASSERT_GT(text.w, 0) << "something is written";
        EXPECT_GE(text.y, c.y - 1) << "not above its line";
        if (c.x >= 0) {
            EXPECT_GE(text.x, c.x) << "its left edge at the pen";
            EXPECT_LT(text.x, c.x + 6);
            EXPECT_FALSE(overlaps(text, UIrect{score->x, score->y, score->w, score->h})) << "clear of the score";
        } else {
            EXPECT_NEAR(text.x + text.w / 2, 480, 2) << "the stop's caption is centred over the board";
        }
        EXPECT_TRUE(clock->isVisible()) << "the clock always shows";
        EXPECT_EQ(clock->font,
                  uiResources->fonts.get(c.timeStop > 0 ? uires::font::FONT_INACTIVE : uires::font::FONT_TIKI_TIMER));
    }
}

// Each tube shows the launch tube's back, the picture every board's feeders
// share, centred under its column with its top half a tile below the tube's
// place; the front, the cap and the glow are the launch tube's alone.
TEST_F(TikiDraw, EachTubeShowsTheSharedTubeBackHalfATileBelowIt)
{
    begin();
    emptyBoard();
    QMSprite* tube = uiResources->images.get(uires::img::IMG_TUBE);
    const UIrect* back = uiResources->rects.get(uires::rect::RECT_TUBE);
    ASSERT_NE(tube, nullptr);
    ASSERT_NE(back, nullptr);
    const float half = LevelState::tileHeight / 2;
    int columns = 0;
    for (Stack* c = frame()->firstColumn; c; c = c->rightColumn, ++columns) {
        SCOPED_TRACE(columns);
        ASSERT_NE(c->pushIn, nullptr);
        const PushIn* p = c->pushIn;
        RecordingRenderer g;
        c->pushIn->draw(&g);
        ASSERT_EQ(g.calls.size(), 1u) << "an empty tube draws its picture alone";
        const RecordedCall& call = g.calls[0];
        EXPECT_EQ(call.sprite, tube);
        EXPECT_EQ(call.op, "drawSpriteCoords");
        EXPECT_EQ(call.args,
                  (std::vector<float>{p->x - back->w / 2, p->y + half, p->x + back->w / 2, p->y + half + back->h,
                                      back->x, back->y, back->x + back->w, back->y + back->h}));
    }
    EXPECT_EQ(columns, 6);
}

// The track in two layers of strips from the launch rack's picture, the back
// rail behind and the front beam over it, each segment a little higher than
// the one right of it and its texture running on leftwards from five widths of
// the strip; a pushing tube lifts its back strip and lowers its front strip by
// up to 16 px, the front one out of a clip 25 px high.
TEST_F(TikiDraw, TheTrackPartsOutOfItsClipsWhileATubePushes)
{
    begin();
    emptyBoard();
    QMSprite* strip = uiResources->images.get(uires::img::IMG_TUBE_BAND);
    const UIrect* rails[2] = {uiResources->rects.get(uires::rect::RECT_BAND_UPPER),
                              uiResources->rects.get(uires::rect::RECT_BAND_LOWER)};
    ASSERT_NE(strip, nullptr);
    ASSERT_NE(rails[0], nullptr);
    ASSERT_NE(rails[1], nullptr);
    const float y = frame()->y;
    const int left = static_cast<int>(frame()->x - frame()->width / 2);
    for (float p : {0.0f, 0.5f, 1.0f}) {
        SCOPED_TRACE(p);
        frame()->column(1)->pushIn->raise = p;
        RecordingRenderer g;
        g.setClipRect(0, 0, 800, 600);
        g.calls.clear();
        frame()->draw(&g);
        std::vector<std::vector<float>> clips, strips[2];
        int layer = -1;
        for (const RecordedCall& call : g.calls) {
            if (call.op == "setClipRect" && call.args[0] == left) {
                clips.push_back(call.args);
                ++layer;
            } else if (call.sprite == strip && layer >= 0 && layer < 2) {
                strips[layer].push_back(call.args);
            }
        }
        ASSERT_GE(clips.size(), 2u);
        // Each clip as wide as the board's right edge plus 8 px, so the last
        // segment shows whole.
        const int wide = static_cast<int>(frame()->x + frame()->width / 2 + 8);
        EXPECT_EQ(clips[0][1], static_cast<int>(y - 14));
        EXPECT_EQ(clips[0][2], wide);
        EXPECT_EQ(clips[0][3], static_cast<int>(y));
        EXPECT_EQ(clips[1][1], static_cast<int>(y - 16));
        EXPECT_EQ(clips[1][2], wide);
        EXPECT_EQ(clips[1][3], 25) << "the front layer's clip";
        ASSERT_EQ(strips[0].size(), 6u);
        ASSERT_EQ(strips[1].size(), 6u);
        for (int n = 0; n < 6; ++n) {
            const float s = 4 - 0.65f * static_cast<float>(n);
            const float q = n == 4 ? p : 0; // column 1, the fifth from the right
            EXPECT_FLOAT_EQ(strips[0][n][1], y - 12 + s - 16 * q) << n;
            EXPECT_FLOAT_EQ(strips[0][n][3], y + 4 + s - 16 * q) << n;
            EXPECT_FLOAT_EQ(strips[1][n][1], y - 1 + s + 16 * q) << n;
            EXPECT_FLOAT_EQ(strips[1][n][3], y + 20 + s + 16 * q) << n;
        }
        // Whole in height, the texture running on leftwards segment by segment.
        for (int layer = 0; layer < 2; ++layer) {
            const UIrect* r = rails[layer];
            float u = 5 * r->w;
            for (const std::vector<float>& a : strips[layer]) {
                EXPECT_FLOAT_EQ(a[6], u) << layer;
                EXPECT_FLOAT_EQ(a[4], u - (a[2] - a[0])) << layer;
                EXPECT_FLOAT_EQ(a[5], r->y) << layer;
                EXPECT_FLOAT_EQ(a[7], r->y + r->h) << layer;
                u = a[4];
            }
        }
    }
}

// The tower's frame shakes by 2r x shake - shake with r drawn in [0, 1): a
// draw of 32767 leaves it short of the full shake.
TEST_F(TikiDraw, TheTowerShakesByADrawInZeroToOne)
{
    auto* mgr = static_cast<TikiPopMgr*>(tikiPopMgr);
    const UIwidget* tower = uiResources->widgetTrees.get(uires::tree::TREE_TIKI_TOWER);
    ASSERT_NE(tower, nullptr);
    mgr->shakeTime = 0.5f;
    mgr->shake = 2;
    randdraws::setNext(32767);
    mgr->update(0.016f);
    const float shake = 2 * 0.9f;
    EXPECT_FLOAT_EQ(tower->x, 2 + (2 * (32767.0f / 32768.0f) * shake - shake));
}

TEST_F(TikiDraw, ARisingPiecesGlowIsCentredOnItsTile)
{
    // The cells draw from the tiki sheet, the glow from its own picture.
    QMSprite* sheet = uiResources->images.get(uires::img::IMG_TILES_TIKI);
    QMSprite* glow = uiResources->images.get(uires::img::IMG_GLOW_WHOLE);
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(glow, nullptr);
    TilePicture* monkey = findTilePicture(kMonkey);
    for (int i = 0; i < monkey->cellCount; ++i)
        monkey->cell(i)->sheet = sheet;
    static std::unique_ptr<Effect_TikiPower> rising;
    tikiRunHook = [](TikiPop* p) { rising = std::make_unique<Effect_TikiPower>(*p); };
    LevelState::level = level;
    landOnTower(kMonkey);
    landOnTower(kMonkey);
    tikiRunHook = nullptr;
    ASSERT_NE(rising, nullptr);
    for (float t : {0.25f, 0.6f, 2.0f}) {
        SCOPED_TRACE(t);
        while (rising->t < t)
            rising->update(0.01f);
        RecordingRenderer g;
        rising->draw(&g);
        std::vector<Vec2> glows, cells;
        for (const RecordedCall& c : g.callsOf("drawSpritePointsSubColour")) {
            const Vec2 centre{(c.args[0] + c.args[2] + c.args[4] + c.args[6]) / 4,
                              (c.args[1] + c.args[3] + c.args[5] + c.args[7]) / 4};
            (c.sprite == glow ? glows : cells).push_back(centre);
        }
        ASSERT_EQ(cells.size(), 2u);
        ASSERT_EQ(glows.size(), 4u) << "two passes over each tile";
        for (size_t i = 0; i < glows.size(); ++i) {
            EXPECT_NEAR(glows[i].x, cells[i % 2].x, 0.01f);
            EXPECT_NEAR(glows[i].y, cells[i % 2].y, 0.01f);
        }
        // Its words are white, each glyph drawn once: "TIKI" above the
        // piece and "POWER!" below it, with nothing drawn round them.
        const std::u16string above = uiResources->strings.get(uires::str::STR_TIKI_POWER_ABOVE);
        const std::u16string below = uiResources->strings.get(uires::str::STR_TIKI_POWER_BELOW);
        size_t letters = 0;
        for (const std::u16string* w : {&above, &below})
            letters += static_cast<size_t>(std::count_if(w->begin(), w->end(), [](char16_t c) { return c != u' '; }));
        size_t light = 0, other = 0;
        for (const RecordedCall& c : g.callsOf("drawSpriteCoordsColour")) {
            if (c.sprite == sheet || c.sprite == glow)
                continue;
            ++((c.colour & 0xFFFFFFu) == 0xFFFFFFu ? light : other);
        }
        EXPECT_EQ(light, letters) << "each letter once, in white";
        EXPECT_EQ(other, 0u) << "no edge round the letters";
    }
    rising.reset();
    static_cast<TikiPopMgr*>(tikiPopMgr)->clear();
}

// ---- The lesson, played by its hints ----

class TikiLesson : public TikiDraw {
protected:
    void SetUp() override
    {
        TikiDraw::SetUp();
        savedHooks = gameShellHooks;
        gameShellHooks.gameRoot = [] { return lessonRoot; };
        lessonRoot = &root;
        savedMainRoot = uiMainRoot;
        uiMainRoot = &mainRoot;
        tutorialInfo = new TutInfoW();
        tutorialArrow = nullptr;
        level->tutorial = 1;
        game->setup(level);
        game->startClock(level->timeLimit);
    }
    void TearDown() override
    {
        if (tutorialInfo->parent)
            tutorialInfo->parent->removeChild(tutorialInfo);
        delete tutorialInfo;
        tutorialInfo = nullptr;
        gameShellHooks = savedHooks;
        lessonRoot = nullptr;
        uiMainRoot = savedMainRoot;
        TikiDraw::TearDown();
    }
    static Tile* piece(int name) { return TikiGame::run().tutorialTiles[name]; }
    // Steps until the lesson's step is reached or the board stands still.
    void stepUntil(int tutorialStep, int maxSteps = 600)
    {
        for (int i = 0; i < maxSteps && LevelState::tutorialStep != tutorialStep; ++i)
            step();
    }
    void settle()
    {
        for (int i = 0; i < 600 && moving(); ++i)
            step();
        step();
    }
    bool moving() const
    {
        for (Stack* c = game->tikiBoard()->firstColumn; c; c = c->rightColumn)
            for (Tile* t = c->bottom; t; t = t->up)
                if (t->speed != 0)
                    return true;
        return false;
    }
    // Presses on the tile, carries it over the column of `onto` and lets go
    // above that column's top.
    void press(const Tile* t)
    {
        input.cursorX = static_cast<int>(std::lround(t->x));
        input.cursorY = static_cast<int>(std::lround(t->y - LevelState::tileHeight / 2));
        input.pressed = MouseLeft;
        step();
    }
    void dropOnto(const Tile* onto) { dropOn(onto->column); }
    void dropOn(const Stack* to)
    {
        const float top = to->top ? to->top->y : to->baseY;
        input.cursorX = static_cast<int>(std::lround(to->baseX));
        input.cursorY = static_cast<int>(std::lround(std::max(top - 1.5f * LevelState::tileHeight, 4.0f)));
        for (int i = 0; i < 4; ++i)
            step();
        input.released = MouseLeft;
        step();
    }
    // The hint shows `string` in its 512 x 128 bubble on the main root,
    // centred on the tile and ending 32 px above its foot.
    void expectHintPlacedAt(int string, const Tile* at)
    {
        ASSERT_NE(at, nullptr);
        ASSERT_NE(tutorialInfo->parent, nullptr) << "the hint shows";
        EXPECT_EQ(tutorialInfo->parent, &mainRoot) << "on the main root, over the board";
        EXPECT_EQ(tutorialInfo->text, std::u16string(uiResources->strings.get(string)));
        EXPECT_FLOAT_EQ(tutorialInfo->w, 512);
        EXPECT_FLOAT_EQ(tutorialInfo->h, 128);
        EXPECT_FLOAT_EQ(tutorialInfo->x, at->x - 256) << "centred on its tile";
        EXPECT_FLOAT_EQ(tutorialInfo->y, at->y - 128 - 32) << "ending just above it";
    }
    // As placed, with its text whole on the screen and clear of the tile.
    void expectHintAt(int string, const Tile* at)
    {
        expectHintPlacedAt(string, at);
        if (HasFatalFailure())
            return;
        const UIrect tile{at->x - LevelState::tileWidth / 2, at->y - LevelState::tileHeight, LevelState::tileWidth,
                          LevelState::tileHeight};
        expectTextOnScreen(&tile);
    }
    void expectTextOnScreen(const UIrect* clearOf)
    {
        RecordingRenderer g;
        tutorialInfo->draw(&g);
        const UIrect text = textBox(g);
        ASSERT_GT(text.w, 0) << "the hint's text is drawn";
        EXPECT_GE(text.x, 0);
        EXPECT_GE(text.y, 0);
        EXPECT_LE(text.x + text.w, 800);
        EXPECT_LE(text.y + text.h, 600);
        if (clearOf) {
            EXPECT_FALSE(overlaps(text, *clearOf)) << "the text leaves its piece visible";
        }
    }
    static inline UIwidget* lessonRoot = nullptr;
    UIwidget root{UIrect{0, 0, 800, 600}};
    UIwidget mainRoot{UIrect{0, 0, 800, 600}};
    UIwidget* savedMainRoot = nullptr;
    GameShellHooks savedHooks;
};

enum { A, B, C, D, E, F };

TEST_F(TikiLesson, EachHintShowsAtItsPieceAndTheLessonMovesOnAsItSays)
{
    stepUntil(1);
    ASSERT_EQ(LevelState::tutorialStep, 1);
    // The hint is chosen afresh each frame: it rides over the falling top
    // half it names as the halves drop in.
    for (int i = 0; i < 3; ++i)
        step();
    ASSERT_TRUE(moving());
    ASSERT_NE(piece(A)->speed, 0.0f);
    expectHintPlacedAt(uires::str::STR_TUTORIAL_PICK_TOP, piece(A));
    settle();

    // Stacking the halves: pick up a top, let go over its bottom.
    expectHintAt(uires::str::STR_TUTORIAL_PICK_TOP, piece(A));
    press(piece(A));
    expectHintAt(uires::str::STR_TUTORIAL_DROP_TOP, piece(B));
    dropOnto(piece(B));
    for (int i = 0; i < 600 && piece(A); ++i)
        step();
    EXPECT_EQ(piece(A), nullptr) << "the finished tiki left the board";
    settle();
    expectHintAt(uires::str::STR_TUTORIAL_PICK_TOP, piece(C));
    press(piece(C));
    expectHintAt(uires::str::STR_TUTORIAL_DROP_TOP, piece(D));
    dropOnto(piece(D));
    stepUntil(2, 200);
    ASSERT_EQ(LevelState::tutorialStep, 2) << "both tikis finished";
    EXPECT_EQ(tutorialInfo->parent, nullptr);

    // The arrows: a button moves on, then all six columns fill at once.
    for (int i = 0; i < 200; ++i)
        step();
    EXPECT_EQ(LevelState::tutorialStep, 2) << "the page waits for its button";
    game->onCommand(uires::evl::EVL_TIKI_TUTORIAL_NEXT_A);
    stepUntil(4);
    ASSERT_EQ(LevelState::tutorialStep, 4);
    settle();
    ASSERT_NE(tutorialInfo->parent, nullptr);
    EXPECT_EQ(tutorialInfo->text, std::u16string(uiResources->strings.get(uires::str::STR_TIKI_TUTORIAL_CLEAR)));
    EXPECT_FLOAT_EQ(tutorialInfo->x, 230);
    EXPECT_FLOAT_EQ(tutorialInfo->y, 300);
    UIrect pieces{10000, 10000, 0, 0};
    float right = -1, bottom = -1;
    for (Stack* c = frame()->firstColumn; c; c = c->rightColumn)
        for (Tile* t = c->bottom; t; t = t->up) {
            pieces.x = std::min(pieces.x, t->x - LevelState::tileWidth / 2);
            pieces.y = std::min(pieces.y, t->y - LevelState::tileHeight);
            right = std::max(right, t->x + LevelState::tileWidth / 2);
            bottom = std::max(bottom, t->y);
        }
    pieces.w = right - pieces.x;
    pieces.h = bottom - pieces.y;
    expectTextOnScreen(&pieces);
    emptyBoard(); // as the player clears the columns
    stepUntil(5, 10);
    ASSERT_EQ(LevelState::tutorialStep, 5);
    EXPECT_EQ(tutorialInfo->parent, nullptr);

    // The tower: lift the whole left pile onto its partner.
    game->onCommand(uires::evl::EVL_TIKI_TUTORIAL_NEXT_B);
    stepUntil(7, 10);
    ASSERT_EQ(LevelState::tutorialStep, 7);
    settle();
    expectHintAt(uires::str::STR_TIKI_TUTORIAL_TOWER, piece(C));
    press(piece(A));
    expectHintAt(uires::str::STR_TUTORIAL_DROP_MIDDLE, piece(D));
    dropOnto(piece(D));
    stepUntil(9);
    ASSERT_EQ(LevelState::tutorialStep, 9) << "the tower finished three tikis";

    // The combo page's button hands the level over.
    game->onCommand(uires::evl::EVL_TIKI_TUTORIAL_NEXT_C);
    step();
    EXPECT_EQ(LevelState::tutorialActive, 0);
    EXPECT_EQ(LevelState::feedEnabled, 1);
    EXPECT_GT(LevelState::countdown, 0);
}

// The halves' hints with their piece in each of the six columns, so that
// every text is seen beside both edges of the screen: the top half alone
// (204 at it), the top half held (206 at its bottom half) and a wrong half on
// the bottom half (208 at it).
class TikiHints : public TikiLesson, public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(TikiHints, EachHalvesHintStandsAboveItsPieceWholeOnTheScreen)
{
    const auto [hint, column] = GetParam();
    stepUntil(1);
    settle();
    emptyBoard();
    Tile** slots = TikiGame::run().tutorialTiles;
    for (int i = 0; i < 6; ++i)
        slots[i] = nullptr;
    const int other = (column + 1) % 6;
    const Tile* at = nullptr;
    int string = 0;
    if (hint == uires::str::STR_TUTORIAL_PICK_TOP) {
        at = slots[A] = place(column, kMonkey, 0, 16);
        string = hint;
    } else if (hint == uires::str::STR_TUTORIAL_DROP_TOP) {
        slots[A] = place(other, kMonkey, 0, 16);
        at = slots[B] = place(column, kMonkey, 1, 16);
        string = hint;
    } else {
        at = slots[B] = place(column, kMonkey, 1, 16);
        slots[C] = place(column, kGreen, 0, 17);
        string = uires::str::STR_TUTORIAL_WRONG_PIECE;
    }
    settle();
    if (hint == uires::str::STR_TUTORIAL_DROP_TOP) {
        press(slots[A]);
        step();
        ASSERT_NE(game->hand, nullptr) << "the top half is held";
    }
    step();
    ASSERT_EQ(LevelState::tutorialStep, 1);
    EXPECT_EQ(at->column, frame()->column(column));
    expectHintAt(string, at);
}

INSTANTIATE_TEST_SUITE_P(Table, TikiHints,
                         ::testing::Combine(::testing::Values(uires::str::STR_TUTORIAL_PICK_TOP,
                                                              uires::str::STR_TUTORIAL_DROP_TOP,
                                                              uires::str::STR_TUTORIAL_WRONG_PIECE),
                                            ::testing::Range(0, 6)));

TEST_F(TikiLesson, AHalfDroppedOnTheWrongTikiIsToBeMovedAside)
{
    stepUntil(1);
    settle();
    press(piece(A));
    dropOnto(piece(D));
    settle();
    ASSERT_EQ(piece(D)->up, piece(A));
    expectHintAt(uires::str::STR_TUTORIAL_WRONG_PIECE, piece(D));
    for (int i = 0; i < 100; ++i)
        step();
    expectHintAt(uires::str::STR_TUTORIAL_WRONG_PIECE, piece(D));
    // Moved aside onto an empty column, the half is to be picked up again.
    press(piece(A));
    dropOn(frame()->column(0));
    settle();
    EXPECT_EQ(piece(D)->up, nullptr);
    expectHintAt(uires::str::STR_TUTORIAL_PICK_TOP, piece(A));
    EXPECT_EQ(LevelState::tutorialStep, 1);
}

// ---- Tutorial ----

TEST_F(Tiki, AWrongPictureInTheTowerStepResetsWithoutFreedTiles)
{
    level->tutorial = 1;
    game->setup(level);
    game->startClock(level->timeLimit);
    for (int i = 0; i < 600 && LevelState::tutorialStep < 1; ++i)
        step();
    ASSERT_EQ(LevelState::tutorialStep, 1);
    emptyBoard();
    LevelState::tutorialStep = 6;
    step();
    ASSERT_EQ(LevelState::tutorialStep, 7);
    for (int i = 0; i < 400; ++i)
        step();
    Tile* c = TikiGame::run().tutorialTiles[2];
    Tile* e = TikiGame::run().tutorialTiles[4];
    ASSERT_NE(c, nullptr);
    ASSERT_NE(e, nullptr);
    // The top of column 2 (C, a monkey top) carried onto column 3's monkey
    // bottom E would need F moved; instead put a monkey bottom under C's
    // partner directly: complete C by dropping a bottom onto column 1 and C
    // onto it, as a player could.
    Tile* bottom = place(1, kMonkey, 1, 0);
    (void)bottom;
    frame()->column(2)->removeTile(c, false);
    c->row = 5;
    frame()->column(1)->insertTiles(c, 5, 0.0001f, false);
    for (int i = 0; i < 400 && TikiGame::run().tutorialTiles[2]; ++i)
        step();
    EXPECT_EQ(TikiGame::run().tutorialTiles[2], nullptr) << "the completed piece's entry is cleared";
    for (int i = 0; i < 200 && LevelState::tutorialStep == 7; ++i)
        step();
    EXPECT_NE(LevelState::tutorialStep, 7) << "the broken layout is laid out again";
    EXPECT_EQ(tikiPopMgr->pending, nullptr) << "the shattered picture leaves no pop waiting for the next level";
}

// ---- A whole level ----

TEST_F(Tiki, TheScriptedPlayerWinsALevel)
{
    level->goal = 16;
    begin();
    TikiPlayer player;
    for (int frameNo = 0; frameNo < 60 * 240 && !LevelState::won && !LevelState::lost; ++frameNo) {
        TikiMove move;
        if (player.next(*game, move)) {
            if (move.onBoard) {
                input.cursorX = move.board.pressX;
                input.cursorY = move.board.pressY;
                input.pressed = MouseLeft;
                step();
                input.cursorX = move.board.dropX;
                input.cursorY = move.board.dropY;
                for (int i = 0; i < 4; ++i)
                    step();
                input.released = MouseLeft;
                step();
                continue;
            }
            // The arrow button's click reaches the game as its command.
            game->onCommand(tiki::kFirstArrow + move.arrow);
        }
        step();
    }
    EXPECT_TRUE(LevelState::won) << "goal left " << LevelState::goalLeft << ", moves " << player.boardPlayer.movesMade;
    EXPECT_EQ(LevelState::goalLeft, 0);
    EXPECT_GT(player.boardPlayer.movesMade + player.arrowsFired, 3) << "won by play";
}

} // namespace
