#pragma once
// The board controller: plays a level on one board of falling columns (with
// a conveyor belt on the boards whose mode has one) and implements the basic
// move: press on a tile, carry it with everything resting on it, release over
// another column. The games derive from it and replace the rules.
#include <span>

#include "puzzle/GameManager.h"

class StackFrame;
class ConveyorFrame;
class SubImage;
class PopMgr;

// What the board controller's set-up gives the levels of one board mode,
// registered by the game that owns the mode from its board registration
// (games/GameDescriptor.h), so the board names no game: the copies of its
// kinds (every other kind has none), the pop manager it registers (by the
// slot the managers are made into), whether the board has a conveyor belt,
// and whether a row added to the board (addRow) brings whole pieces' middle
// cells, about half of them with another piece's middle cell joined on top,
// rather than the controller's own tiles. A mode nobody registered gets none
// of these.
struct BoardSetup {
    struct KindCopies {
        int kind;
        int copies;
    };
    std::span<const KindCopies> copies = {};
    PopMgr** popMgr = nullptr;
    bool conveyor = false;
    bool pairsMiddleCells = false;
};
// Kept for the program's life; a mode registered again takes the new setup.
bool registerBoardSetup(int boardMode, const BoardSetup& setup);
// The setup registered for the mode, or null.
const BoardSetup* boardSetup(int boardMode);

class StackGame : public GameManager {
public:
    StackGame() = default;
    ~StackGame() override;

    void clearLevel() override;
    void update(float dt) override;
    void draw(QMGraphics* g) override;
    void drawOverlay(QMGraphics* g) override;
    void press(float x, float y) override;
    void begin() override;
    void setup(LevelDef* level) override;
    void addRow(float row) override;
    void release(Pop*) override {}
    bool isBusy() override;

    // Drops the pieces of one firework-style picture into random columns at
    // row 16: a bottom cell, a top cell, then middleCount middle cells (1 to 3
    // at random for 0), each middle one with a coin at the level's coin chance
    // (coins here are not held to the live-coin cap). Cells the picture lacks
    // drop nothing; a kind without a picture drops nothing.
    void dropPicturePieces(int kind, int middleCount);
    // Drops the tile (and the tiles chained above it) into a random column
    // whose top tile is not the cell that continues the tile downwards; when
    // every column has such a top, into the column drawn at the first refusal.
    // Answers the tile, or null with no board or no column (the tiles are then
    // deleted).
    Tile* dropTileInRandomColumn(Tile* tile, float row);
    // Drops new tiles of the cell until count live tiles show it; nothing
    // when there are count or more already.
    void topUpCellTiles(SubImage* cell, int count, float row);
    // In a challenge round a carried piece holds every pop: the combo starts
    // again and no tile of the board stays marked popping.
    void holdPopsWhileCarried();
    // A group picked up off a frame becomes the carried hand: its controller,
    // the pick-up sound at the mouse, the board's gap and its width, and no
    // completion inside it. False for none.
    bool takeHand(StackFrame* picked, float mx, float my);
    // Joins another piece's middle cell on top of the tile, for a row of a
    // board whose mode pairs middle cells.
    void stackMiddlePartner(Tile* tile);

    StackFrame* board = nullptr;
    ConveyorFrame* conveyor = nullptr;
    float conveyorTimer = 1.0f;
};
