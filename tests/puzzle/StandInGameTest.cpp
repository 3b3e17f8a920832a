// The stand-in controller that plays a level whose game does not exist yet.
#include "PuzzleFixture.h"

#include <memory>

#include "games/firework/FireworkPop.h"
#include "puzzle/Stack.h"
#include "puzzle/StackFrame.h"
#include "support/board/StandInGame.h"
#include "state/LevelDef.h"
#include "state/TileKinds.h"

namespace {

class StandIn : public PuzzleTest {
protected:
    std::unique_ptr<LevelDef> level;
    StandInGame game;
    TilePicture* mask = nullptr;
    void SetUp() override
    {
        PuzzleTest::SetUp();
        // A tiki kind: no board mode deals it by itself.
        mask = addPicture(0x3000, 1, 2);
        level = std::make_unique<LevelDef>(u"t", 2, BoardMode::kTiki, 0, 3, 6, 72.0f, 48.0f);
        auto* p = new GameParams;
        p->setKindCount(1);
        p->setKind(0, 0x3000);
        p->initialRows = 2;
        level->setParams(p);
        currentGameManager = &game;
    }
    void TearDown() override
    {
        game.clearLevel();
        clearPops();
        currentGameManager = nullptr;
        LevelState::level = nullptr;
        PuzzleTest::TearDown();
    }
    int tiles() const
    {
        int n = 0;
        for (Stack* c = game.board ? game.board->firstColumn : nullptr; c; c = c->rightColumn)
            n += static_cast<int>(c->count);
        return n;
    }
    // The clock runs past the countdown into play.
    void play(float seconds)
    {
        game.startClock(level->timeLimit);
        for (float t = 0; t < seconds; t += 0.016f) {
            game.update(0.016f);
            game.tickClock(0.016f);
        }
    }
};

TEST_F(StandIn, ABoardWithoutFeedersGetsOneUnderEachColumnAndTheLevelsKinds)
{
    game.setup(level.get());
    for (Stack* c = game.board->firstColumn; c; c = c->rightColumn)
        EXPECT_NE(c->pushIn, nullptr);
    EXPECT_GT(mask->copies, 0);
    play(6);
    EXPECT_GT(tiles(), 0) << "the first rows are dealt when play begins";
}

TEST_F(StandIn, ATutorialLevelPlaysAsAnOrdinaryOneWithItsClockRunning)
{
    level->tutorial = 1;
    level->timeLimit = 60;
    game.setup(level.get());
    EXPECT_FALSE(LevelState::tutorialActive);
    play(6);
    EXPECT_TRUE(LevelState::clockRunning);
    EXPECT_LT(LevelState::timeLeft, 60.0f);
    EXPECT_GT(tiles(), 0);
}

TEST_F(StandIn, EachClearedPictureCountsAgainstTheGoal)
{
    game.setup(level.get());
    EXPECT_FALSE(game.reportCleared(0x3000, nullptr)) << "the board pops it as usual";
    game.reportCleared(0x3000, nullptr);
    EXPECT_EQ(LevelState::goalLeft, 1);
    game.reportCleared(0x3000, nullptr);
    game.reportCleared(0x3000, nullptr);
    EXPECT_EQ(LevelState::goalLeft, 0) << "never below zero";
}

// The board reports a picture only where its pop hides it (the firework
// pop, the stand-in's own, which lowers the goal itself); the fruit pop of
// the Smoothie Stall's board takes it off unreported. Either way it counts,
// and only once.
TEST_F(StandIn, APictureCountsOnceWhicheverPopTakesItOff)
{
    struct Case {
        const char* name;
        int boardMode;
        float tileHeight;
        PopMgr** pop;
    };
    for (const Case& c : {Case{"fruit pop", BoardMode::kFruit, 36.0f, &fruitPopMgr},
                          Case{"firework pop", BoardMode::kTiki, 48.0f, &fireworkPopMgr}}) {
        level = std::make_unique<LevelDef>(u"t", 1, c.boardMode, 0, 3, 6, 72.0f, c.tileHeight);
        auto* p = new GameParams;
        p->setKindCount(1);
        p->setKind(0, 0x3000);
        level->setParams(p);
        game.setup(level.get());
        LevelState::feedEnabled = 0;
        Stack* column = game.board->firstColumn;
        for (int row = 0; row < 2; ++row) {
            auto* tile = new Tile(mask->cellAt(0, 1 - row), false);
            tile->popManager = *c.pop;
            column->insertTiles(tile, static_cast<float>(row), 0, false);
        }
        for (int i = 0; i < 125; ++i) {
            game.update(0.016f);
            updatePops(0.016f);
        }
        EXPECT_EQ(column->count, 0u) << c.name << ": the picture is gone";
        EXPECT_EQ(LevelState::goalLeft, 2) << c.name;
        game.clearLevel();
        clearPops();
    }
}

} // namespace
