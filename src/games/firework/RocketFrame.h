#pragma once
// The firework board: a frame of rocket columns, each with a launch tube under
// it that the player fires up into the column, and a lamp in the launch rail
// that brightens as rockets leave the column. The frame draws the rails, the
// lamps, the tubes and the tiles between the board's two overlay pictures.
#include <cstddef>

#include "puzzle/PushIn.h"
#include "puzzle/Stack.h"
#include "puzzle/StackFrame.h"

class QMGraphics;

// A column of the firework board with its lamp.
class RocketStack : public Stack {
public:
    RocketStack() = default;
    ~RocketStack() override = default;

    bool update(float dt, int feed) override;
    // The lamp is raised by the frame after its completion pass (it sees
    // every column's bottom tile), so a column's own pass hook does nothing.
    void onClearPass() override {}

    // The lamp's target brightness rises by a tenth, to at most 1.
    void raiseGlow();

    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size);

    float glowTarget = 0; // 0..1: where the lamp is heading
    float glow = 0;       // 0..1: the lamp's brightness
};

// The launch tube under a rocket column, with the push button's highlight.
class PushIn_Rocket : public PushIn {
public:
    explicit PushIn_Rocket(int columnIndex);
    ~PushIn_Rocket() override = default;

    void draw(QMGraphics* g) override;

    float glow = 0;                // 0..1: brightness of the cap's highlight
    unsigned char highlighted = 0; // the pointer is over this tube's push button (or a joined tube's)
};

class RocketFrame : public StackFrame {
public:
    RocketFrame(float width, float height, float unused = 0);
    ~RocketFrame() override = default;

    // The board step, with the motor sound when the leftmost pushing tube
    // starts or stops pushing and the lamps raised after the completion pass.
    bool update(float dt) override;
    void draw(QMGraphics* g) override;

    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size);

    // The tube the rails and the motor follow: the first whose tube is
    // pushing, else the first column (null on a frame without columns).
    Stack* pushingColumn() const;

protected:
    // Its columns are rocket columns and their feeders launch tubes.
    Stack* makeColumn() override;
    PushIn* makeFeeder(int column) override;

private:
    void drawRails(QMGraphics* g, bool upper);
    void drawTilePasses(QMGraphics* g);

    // Whether the followed tube was pushing at the end of the last update.
    // Kept between updates because a push button starts the tube outside the
    // board step.
    bool motorRunning_ = false;
};

// Pool statistics (tests): firework frames handed out and not yet returned.
// Their columns' launch tubes are plain heap blocks that only a frame's
// deletion frees.
int liveRocketFrames();
