#pragma once
// The board controller: plays a level on one board of falling columns (with a
// belt in firework mode) and implements the basic move: press on a tile, carry
// it with everything resting on it, release over another column. The games
// derive from it and replace the rules.
#include "puzzle/GameManager.h"

class StackFrame;
class ConveyorFrame;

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

    // Drops the pieces of one picture into random columns: bottom cell, top
    // cell, then the middle count (1 to 3 at random for 0) of middle cells.
    void dropPicturePieces(int kind, int middleCount);
    // Drops a tile into a random column whose top tile it does not continue.
    Tile* dropTileInRandomColumn(Tile* tile, float row);

    StackFrame* board = nullptr;
    ConveyorFrame* conveyor = nullptr;
    float conveyorTimer = 1.0f;
};
