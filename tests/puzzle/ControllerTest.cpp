#include "PuzzleFixture.h"

#include <memory>

#include "games/firework/FireworkPop.h"
#include "puzzle/GameManager.h"
#include "puzzle/Pop.h"
#include "puzzle/Hud.h"
#include "puzzle/Stack.h"
#include "puzzle/StackFrame.h"
#include "puzzle/StackGame.h"
#include "puzzle/StackHand.h"
#include "state/LevelDef.h"
#include "state/TileKinds.h"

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

// The board controller's start of play is its board's first fill and nothing
// more: a time stop running into it is the game's to end, not the board's.
TEST_F(ControllerTest, BeginFillsTheBoardAndLeavesATimeStopRunning)
{
    level->frameFlags = 2;
    game->setup(level.get());
    rocket->copies = 3;
    LevelState::timeStopLeft = 3;
    LevelState::timeStopActive = 1;
    game->begin();
    EXPECT_FLOAT_EQ(LevelState::timeStopLeft, 3);
    EXPECT_EQ(LevelState::timeStopActive, 1);
    int tiles = 0;
    for (Stack* c = game->board->firstColumn; c; c = c->rightColumn)
        tiles += static_cast<int>(c->count);
    EXPECT_GT(tiles, 0);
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

// Picking an item off the belt carries the whole run joined to it sideways,
// as a hand 16 px apart and as wide as the run on the belt; the press stays
// for the controller to end. The items keep their belt size until the hand
// first moves.
TEST_F(ControllerTest, PickingAJoinedItemCarriesItsRunAtBeltSizeUntilTheHandMoves)
{
    ConveyorFrame belt(720, 100);
    for (int i = 0; i < 3; ++i)
        belt.addItem(new Tile(rocket->cell(0), false));
    Stack* lone = belt.firstColumn;
    Stack* second = lone->rightColumn;
    Stack* third = second->rightColumn;
    Tile* a = second->bottom;
    Tile* b = third->bottom;
    a->right = b;
    b->left = a;
    a->flags |= Tile::JoinRight;
    b->flags |= Tile::JoinLeft;
    belt.gap = 5;
    PressState::tile = PressState::baseTile = b;
    PressState::column = third;
    PressState::frame = &belt;
    std::unique_ptr<StackFrame> hand(belt.pickUp(0, 300));
    ASSERT_TRUE(hand);
    EXPECT_TRUE(hand->isHand());
    EXPECT_EQ(hand->count, 2u);
    EXPECT_EQ(hand->firstColumn, second);
    EXPECT_EQ(hand->lastColumn, third);
    EXPECT_EQ(second->frame, hand.get());
    EXPECT_EQ(belt.count, 1u);
    EXPECT_EQ(belt.firstColumn, lone);
    EXPECT_EQ(belt.lastColumn, lone);
    EXPECT_EQ(lone->rightColumn, nullptr);
    EXPECT_FLOAT_EQ(hand->gap, 16);
    EXPECT_FLOAT_EQ(hand->width, 5 + 2 * LevelState::tileWidth);
    EXPECT_FLOAT_EQ(hand->grabX, 0);
    EXPECT_EQ(PressState::tile, b) << "the press is the controller's to end";
    EXPECT_EQ(PressState::column, third);

    hand->update(0.016f);
    EXPECT_FLOAT_EQ(second->scale, 0.75f) << "a hand that has not moved keeps its size";
    hand->x = 100;
    hand->update(0.016f);
    EXPECT_FLOAT_EQ(second->scale, 1);
    EXPECT_FLOAT_EQ(third->scale, 1);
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

// The board controller's set-up gives each board mode what the game that owns
// it registered: the stall's and the memory pairs' boards deal the fruit,
// the firework board two of each plain rocket with the belt under it, and
// each registers its pop; a tiki board registers the firework pop alone, and
// any other mode gets nothing more than the cleared copies.
TEST_F(ControllerTest, SetupGivesEachBoardModeItsCopiesBeltAndPop)
{
    using namespace TileKind;
    const int fruit[] = {kApple, kLemon, kGrapes, kOrange, kStrawberry, kPineapple, kBanana, kMelon};
    const int rockets[] = {kFireworkBlue,   kFireworkGreen, kFireworkYellow,
                           kFireworkPurple, kFireworkMetal, kFireworkRainbow};
    for (int kind : fruit)
        addPicture(kind, 1, 2);
    for (int kind : rockets)
        addPicture(kind, 1, 3);
    struct Case {
        const char* what;
        int mode;
        std::vector<std::pair<int, int>> copies; // every other kind has none
        bool belt;
        PopMgr* pop;
    } cases[] = {
        {"the stall",
         BoardMode::kFruit,
         {{kApple, 5}, {kLemon, 5}, {kGrapes, 5}, {kOrange, 5}, {kPineapple, 3}, {kBanana, 2}, {kMelon, 1}},
         false,
         fruitPopMgr},
        {"the memory pairs",
         BoardMode::kSnap,
         {{kApple, 5}, {kLemon, 5}, {kGrapes, 5}, {kOrange, 5}, {kPineapple, 3}, {kBanana, 2}, {kMelon, 1}},
         false,
         fruitPopMgr},
        {"the fireworks",
         BoardMode::kFirework,
         {{kFireworkRed, 2},
          {kFireworkBlue, 2},
          {kFireworkGreen, 2},
          {kFireworkYellow, 2},
          {kFireworkPurple, 2},
          {kFireworkMetal, 2}},
         true,
         fireworkPopMgr},
        {"the tikis", BoardMode::kTiki, {}, false, fireworkPopMgr},
        {"the fuses", BoardMode::kFuse, {}, false, nullptr},
        {"a mode nobody registered", 0x20000000, {}, false, nullptr},
    };
    ASSERT_NE(fruitPopMgr, nullptr);
    ASSERT_NE(fireworkPopMgr, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearPops();
        for (int kind : fruit)
            findTilePicture(kind)->copies = 9;
        level->boardMode = c.mode;
        game->setup(level.get());
        forEachTilePicture([&](TilePicture* p) {
            int copies = 0;
            for (const auto& [kind, n] : c.copies)
                if (kind == p->id)
                    copies = n;
            EXPECT_EQ(p->copies, copies) << std::hex << p->id;
        });
        ASSERT_EQ(game->conveyor != nullptr, c.belt);
        if (c.belt) {
            EXPECT_EQ(game->conveyor->width, 720);
            EXPECT_EQ(game->conveyor->height, 100);
            EXPECT_EQ(game->conveyor->x, 440);
            EXPECT_EQ(game->conveyor->y, 568);
            EXPECT_EQ(game->conveyor->count, 0u);
            EXPECT_EQ(game->conveyor->controller, nullptr);
            // The game that fills the belt runs it; the board controller's
            // step leaves it standing.
            game->update(0.5f);
            EXPECT_EQ(game->conveyor->beltSpeed, 0.0f);
        }
        EXPECT_EQ(defaultPopMgr, c.pop) << "the pop new tiles leave by";
        EXPECT_EQ(popMgrList, c.pop);
    }
}

// A row added to a firework board brings pieces from the pictures' maker;
// about half of those showing a middle cell arrive with another rocket's
// middle cell joined on top. Another board's row comes from the
// controller's own maker, one tile a column.
TEST_F(ControllerTest, AFireworkRowStacksAnotherRocketsMiddleOnAboutHalfItsMiddles)
{
    TilePicture* blue = addPicture(TileKind::kFireworkBlue, 1, 3);
    level->boardMode = BoardMode::kFirework;
    game->setup(level.get());
    int middles = 0, paired = 0, others = 0;
    for (unsigned seed = 1; seed <= 60; ++seed) {
        qmSrand(seed);
        game->addRow(4);
        for (Stack* c = game->board->firstColumn; c; c = c->rightColumn) {
            Tile* t = c->bottom;
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->row, 4);
            if (t->cell->index != 1) {
                ++others;
                EXPECT_EQ(t->up, nullptr) << "only a middle cell takes a partner";
            } else {
                ++middles;
                if (Tile* up = t->up) {
                    ++paired;
                    EXPECT_EQ(up->cell->index, 1);
                    EXPECT_NE(up->cell->picture, t->cell->picture) << "another rocket's middle";
                    EXPECT_EQ(up->down, t);
                    EXPECT_TRUE(t->flags & Tile::JoinUp);
                    EXPECT_TRUE(up->flags & Tile::JoinDown);
                    EXPECT_EQ(up->slideX, t->slideX);
                    EXPECT_EQ(up->row, 5);
                    EXPECT_EQ(c->count, 2u);
                }
            }
            while (c->bottom)
                c->deleteTile(c->bottom);
        }
    }
    EXPECT_GT(others, 0);
    ASSERT_GT(middles, 40);
    EXPECT_NEAR(static_cast<double>(paired) / middles, 0.5, 0.2);

    // With one kind of rocket in play no partner can differ: no partner, and
    // no endless drawing.
    blue->copies = 0;
    findTilePicture(TileKind::kFireworkRed)->copies = 2;
    for (unsigned seed = 1; seed <= 20; ++seed) {
        qmSrand(seed);
        game->addRow(0);
        for (Stack* c = game->board->firstColumn; c; c = c->rightColumn) {
            ASSERT_NE(c->bottom, nullptr);
            EXPECT_EQ(c->bottom->up, nullptr);
            c->deleteTile(c->bottom);
        }
    }

    // Another board's row is the controller's own.
    struct Maker : StackGame {
        int made = 0;
        TilePicture* p = nullptr;
        Tile* makeTile() override
        {
            ++made;
            return new Tile(p->cell(1), false);
        }
    } maker;
    maker.p = blue;
    level->boardMode = BoardMode::kTiki;
    maker.setup(level.get());
    blue->copies = 2;
    findTilePicture(TileKind::kFireworkRed)->copies = 2;
    qmSrand(1);
    maker.addRow(2);
    EXPECT_EQ(maker.made, 4);
    for (Stack* c = maker.board->firstColumn; c; c = c->rightColumn) {
        ASSERT_EQ(c->count, 1u);
        EXPECT_EQ(c->bottom->cell, blue->cell(1));
    }
}

} // namespace
