// Each game's own rules of the shared board, as the board code applies them
// through the game's controller: how far apart rows may lie and still meet,
// what a piece that leaves pays, whether a combo is heard and lapses, whether
// the links of joined pieces spark as they break, and what a burst pays.
#include "puzzle/PuzzleFixture.h"

#include <memory>

#include "games/GameFactory.h"
#include "puzzle/GameManager.h"
#include "puzzle/Stack.h"
#include "puzzle/StackFrame.h"
#include "state/TileKinds.h"

namespace {

struct RulesFx : RecordingFx {
    int rings = 0, breaks = 0;
    void ring(float, float, int, float, float, float, float, uint32_t, int, float) override { ++rings; }
    void linkBreak(float, float) override { ++breaks; }
};

class BoardRules : public PuzzleTest {
protected:
    RulesFx rfx;
    TilePicture* pair = nullptr;
    void SetUp() override
    {
        PuzzleTest::SetUp();
        setBoardFx(&rfx);
        pair = addPicture(0x3000, 1, 2);
    }
    void TearDown() override
    {
        currentGameManager = nullptr;
        clearPops();
        PuzzleTest::TearDown();
    }
};

TEST_F(BoardRules, EachGameAppliesItsOwnRulesOnTheSharedBoard)
{
    struct Case {
        const char* name;
        int kind;
        bool rowsTwoApartMeet;
        int firstCellCoins, firstCellRings; // a coin-carrying first cell leaves
        bool comboHeard, comboLapses, linksBreak;
        int burstCoins;
    } cases[] = {
        {"firework", GameKind::kRocket, false, 1, 0, true, true, true, 1},
        {"fuse", GameKind::kFuse, false, 1, 0, true, true, true, 1},
        {"stall", GameKind::kFruit, true, 0, 1, true, false, false, 1},
        {"tiki", GameKind::kTiki, false, 2, 0, false, true, false, 1},
        {"memory pairs", GameKind::kSnap, false, 1, 0, true, true, false, 1},
        {"popping stacks", GameKind::kBash, false, 1, 0, true, true, false, 0},
    };
    for (const Case& c : cases) {
        std::unique_ptr<GameManager> game = makeController(c.kind);
        ASSERT_NE(game, nullptr) << c.name;
        currentGameManager = game.get();
        rfx = RulesFx{};

        StackFrame frame(720, 468);
        frame.controller = game.get();
        frame.createColumns(1, 0);
        Stack* column = frame.firstColumn;
        Tile* low = new Tile(pair->cell(1), false);
        Tile* high = new Tile(pair->cell(0), false);
        column->insertTiles(low, 0, 0, false);
        column->insertTiles(high, 2.0f, 0, false);
        EXPECT_EQ(isPieceComplete(high, 1), c.rowsTwoApartMeet) << c.name;

        // The picture's first cell, with a coin, starts popping.
        Tile* first = pair->firstCell == high->cell ? high : low;
        first->coin = new TileCoin;
        boardrules::announcePoppedTile(first, false);
        EXPECT_EQ(rfx.coins, c.firstCellCoins) << c.name;
        EXPECT_EQ(rfx.rings, c.firstCellRings) << c.name;
        rfx.coins = 0;
        boardrules::announcePoppedTile(first, true);
        EXPECT_EQ(rfx.coins, 0) << c.name << ": a quiet pass pays nothing";

        rfx.coins = 0;
        boardrules::burstCoin(low);
        EXPECT_EQ(rfx.coins, c.burstCoins) << c.name;

        low->up = high;
        high->down = low;
        low->flags |= Tile::JoinUp;
        high->flags |= Tile::JoinDown;
        high->unjoin(Tile::JoinDown);
        EXPECT_EQ(rfx.breaks > 0, c.linksBreak) << c.name;

        rfx.sounds = 0;
        LevelState::comboCount = 0;
        game->addCombo();
        EXPECT_EQ(rfx.sounds > 0, c.comboHeard) << c.name;
        // The clock's step (held in its start delay) runs past the window.
        LevelState::comboTimer = 0.01f;
        LevelState::startDelay = 1;
        game->tickClock(0.02f);
        EXPECT_EQ(LevelState::comboCount == 0, c.comboLapses) << c.name;
        LevelState::comboCount = 0;
        LevelState::comboTimer = 0;
        LevelState::startDelay = 0;
    }
}

} // namespace
