#include "PuzzleFixture.h"

#include <memory>

#include "puzzle/GameManager.h"
#include "puzzle/Hud.h"
#include "puzzle/Stack.h"
#include "puzzle/StackFrame.h"
#include "puzzle/StackGame.h"
#include "puzzle/StackHand.h"
#include "state/LevelDef.h"

namespace {

class ControllerTest : public PuzzleTest {
protected:
    std::unique_ptr<LevelDef> level;
    std::unique_ptr<StackGame> game;
    TilePicture* rocket = nullptr;
    void SetUp() override
    {
        PuzzleTest::SetUp();
        rocket = addPicture(0x2001, 1, 3);
        level = std::make_unique<LevelDef>(u"t", 0, 2, 0, 3, 4, 72.0f, 36.0f);
        auto* p = new GameParams;
        p->initialRows = 2;
        level->setParams(p);
        game = std::make_unique<StackGame>();
        game->setup(level.get());
        currentGameManager = game.get();
        rocket->copies = 3;
    }
    void TearDown() override
    {
        game.reset();
        clearPops();
        currentGameManager = nullptr;
        LevelState::level = nullptr;
        PuzzleTest::TearDown();
    }
};

TEST_F(ControllerTest, TileDropsIntoAColumnItDoesNotContinue)
{
    StackFrame& b = *game->board;
    // Every column but the last ends in the rocket's bottom cell, which the
    // dropped middle cell would continue from above.
    for (int i = 0; i < 3; ++i)
        b.column(i)->insertTiles(new Tile(rocket->cell(2), false), 0, 0, false);
    for (unsigned seed = 1; seed < 30; ++seed) {
        qmSrand(seed);
        Tile* t = new Tile(rocket->cell(1), false);
        game->dropTileInRandomColumn(t, 16);
        EXPECT_EQ(t->column, b.column(3)) << seed;
        t->column->deleteTile(t);
    }
}

TEST_F(ControllerTest, PicturePiecesDropEachCellOfThePicture)
{
    game->dropPicturePieces(0x2001, 2);
    std::vector<int> cells;
    for (Stack* c = game->board->firstColumn; c; c = c->rightColumn)
        for (Tile* t = c->bottom; t; t = t->up)
            cells.push_back(t->cell->index);
    std::sort(cells.begin(), cells.end());
    EXPECT_EQ(cells, (std::vector<int>{0, 1, 1, 2}));
    game->dropPicturePieces(0x9999, 0); // no such picture: nothing
    int n = 0;
    for (Stack* c = game->board->firstColumn; c; c = c->rightColumn)
        n += static_cast<int>(c->count);
    EXPECT_EQ(n, 4);
}

TEST_F(ControllerTest, BeginDropsTheFirstRowsInFromRowThirtyTwo)
{
    level->frameFlags = 2;
    struct Feeder : StackGame {
        TilePicture* p;
        Tile* makeTile() override { return new Tile(p->cell(0), false); }
    };
    game.reset();
    auto* f = new Feeder;
    f->p = rocket;
    game.reset(f);
    game->setup(level.get());
    game->board->column(1)->feedable = 0;
    game->begin();
    for (Stack* c = game->board->firstColumn; c; c = c->rightColumn) {
        ASSERT_EQ(c->count, 2u);
        EXPECT_FLOAT_EQ(c->bottom->row, 32);
        EXPECT_FLOAT_EQ(c->top->row, 35); // not joined: three rows apart
    }
    EXPECT_EQ(game->board->column(1)->feedable, 0); // restored after the fill
    EXPECT_FALSE(game->isBusy());                   // nothing has moved yet
    game->board->update(0.016f);
    EXPECT_TRUE(game->isBusy()); // the tiles fall
}

TEST_F(ControllerTest, RecycledPiecesStayWholeAndDropTheirCoins)
{
    LevelState::recycleTiles = 1;
    TileList list;
    Tile* low = new Tile(rocket->cell(2), false);
    Tile* high = new Tile(rocket->cell(1), false);
    low->flags |= Tile::JoinUp;
    high->flags |= Tile::JoinDown;
    low->up = high;
    high->down = low;
    attachCountedCoin(high);
    list.push(low, true);
    list.push(new Tile(rocket->cell(0), false), true);
    game->recycleTiles(&list);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(tileCoinCount, 0);
    EXPECT_EQ(game->tileQueue.count, 3);
    int pieces = 0;
    while (Tile* piece = game->tileQueue.pop()) {
        ++pieces;
        while (piece) {
            Tile* n = piece->up;
            delete piece;
            piece = n;
        }
    }
    EXPECT_EQ(pieces, 2);
}

TEST_F(ControllerTest, BeltSpeedAndItemPlaces)
{
    ConveyorFrame belt(720, 100);
    belt.x = 440;
    belt.y = 568;
    belt.addItem(new Tile(rocket->cell(0), false));
    belt.addItem(new Tile(rocket->cell(1), false));
    const float W = LevelState::tileWidth;
    EXPECT_FLOAT_EQ(belt.firstColumn->localX, 360 + 0.75f * W);
    EXPECT_FLOAT_EQ(belt.lastColumn->localX, 360 + 1.5f * W);
    for (int i = 0; i < 2000; ++i)
        belt.update(0.016f);
    // Both stopped: the first at the left end, the next 0.75 W behind it.
    EXPECT_FLOAT_EQ(belt.firstColumn->localX, -360 + W / 2);
    EXPECT_FLOAT_EQ(belt.lastColumn->localX, -360 + W / 2 + 0.75f * W);
    EXPECT_FLOAT_EQ(belt.beltTarget, (10 - 2) / 12.0f * 0.25f + 0.5f);
    LevelState::finished = 1;
    belt.update(0.016f);
    EXPECT_FLOAT_EQ(belt.beltTarget, 0);
}

TEST_F(ControllerTest, RemovingTheOnlyTileOfAnItemRemovesTheItem)
{
    struct Remove : HudPowerup {
        UIwidget w{UIrect{}};
        int cost() const override { return 1; }
        UIwidget* widget() override { return &w; }
    } remove;
    ConveyorFrame belt(720, 100);
    belt.addItem(new Tile(rocket->cell(0), false));
    belt.update(0);
    PressState::tile = belt.firstColumn->bottom;
    PressState::column = belt.firstColumn;
    PressState::frame = &belt;
    LevelState::powerupPoints = 1;
    LevelState::armedPowerup = &remove;
    belt.applyPowerup(&remove);
    EXPECT_EQ(belt.count, 0u);
    EXPECT_EQ(belt.firstColumn, nullptr);
    EXPECT_EQ(PressState::tile, nullptr);
}

TEST_F(ControllerTest, PopTilesSortLowerRowsFirstAndShortPopsEndUnseen)
{
    Pop pop(1);
    const float at[][2] = {{10, 100}, {50, 100}, {10, 200}, {50, 100}};
    for (auto& p : at) {
        Tile* t = new Tile(rocket->cell(0), true);
        t->x = p[0];
        t->y = p[1];
        pop.addTile(t);
    }
    std::vector<float> order;
    for (Tile* t = pop.tiles; t; t = t->up)
        order.push_back(t->popProgress);
    EXPECT_EQ(order, (std::vector<float>{200 * 800 + 10, 100 * 800 + 50, 100 * 800 + 50, 100 * 800 + 10}));
    pop.setTime(0.01f);
    EXPECT_FALSE(pop.update(0.016f));
    EXPECT_TRUE(pop.started);
}

} // namespace
