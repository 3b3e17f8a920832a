#pragma once
// The carried group (a frame of columns that follows the mouse) and the belt
// of one-piece items along the bottom of firework boards.
#include "puzzle/StackFrame.h"

class StackHand : public StackFrame {
public:
    StackHand(float width, float height, float unused = 0);
    bool update(float dt) override;
    bool isHand() const override { return true; }

    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size);

    float lastX = 0, lastY = 0;
};

class ConveyorFrame : public StackFrame {
public:
    ConveyorFrame(float width, float height, float unused = 0);
    // The pressed item, taken off the belt whole, when the belt holds the
    // press (which then ends); else null.
    Stack* liftPressed(float px, float py) override;
    void applyPowerup(HudPowerup* button) override;
    StackFrame* pickUp(float px, float py) override;
    bool update(float dt) override;
    void draw(QMGraphics* g) override;

    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size);

    void addItem(Tile* piece);
    // Unlinks an item column from the belt (it keeps its tiles).
    void unlinkItem(Stack* item);

    float beltPhase = 0, beltSpeed = 0, beltTarget = 1;
};
