#pragma once
// The board controller: plays a level on one board of falling columns (with
// the belt a game may add) and implements the basic move: press on a tile,
// carry it with everything resting on it, release over another column. The
// games derive from it and replace the rules; its own board registers no pop
// manager and deals no pictures, which the games and the stand-in do.
#include "puzzle/GameManager.h"

class StackFrame;
class ConveyorFrame;
class SubImage;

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
    // row 16: a top cell, a bottom cell, then middleCount middle cells (1 to 3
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

    StackFrame* board = nullptr;
    ConveyorFrame* conveyor = nullptr;
    float conveyorTimer = 1.0f;
};
