#pragma once
// The tiki board: a row of tiki columns on a conveyor track, each with a push
// tube under it. Pieces never rain from the top; they come up through the
// tubes, which fire when the player clicks a column's arrow or when the
// column's push warning runs out. The board hands the warnings out itself,
// to the lowest columns, faster the emptier it is; a time stop cancels them.
#include <cstddef>

#include "puzzle/PushIn.h"
#include "puzzle/Stack.h"
#include "puzzle/StackFrame.h"

class QMGraphics;

// A column of the tiki board (the plain column, from its own pool).
class TikiStack : public Stack {
public:
    TikiStack() = default;
    ~TikiStack() override = default;

    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size);
};

// The push tube under a tiki column: the tube picture and the tiles in it.
class PushIn_Tiki : public PushIn {
public:
    explicit PushIn_Tiki(int columnIndex);
    ~PushIn_Tiki() override = default;

    void draw(QMGraphics* g) override;
};

class TikiFrame : public StackFrame {
public:
    TikiFrame(float width, float height, float unused = 0);
    ~TikiFrame() override;

    // Tiki columns left to right; bit 0 of flags gives each a rain timer
    // (never run on this board), bit 1 a push tube. Falls are slower.
    void createColumns(int n, int flags) override;
    // The arrow glows follow the warnings; the board step with the motor
    // sound when the followed tube starts or stops pushing.
    bool update(float dt) override;
    // Hands out and runs the push warnings.
    void pushStep(float dt) override;
    // A tiki board never rains.
    void dropStep(float) override {}
    void draw(QMGraphics* g) override;

    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size);

    // Cancels every running warning and adds the seconds to the time stop.
    void addTimeStop(float seconds);
    // Fires the column's tube when it is neither loaded nor pushing; answers
    // whether it fired.
    bool fireColumn(int index);
    // The tube the track and the motor follow: the first whose tube is
    // pushing, else the first column (null without columns).
    Stack* listenedColumn() const;
    // How fast the push timer and the warnings run for a board of this many
    // tiles (the board's fill is tiles / 80, above one half counting as full).
    static void warningRates(int tiles, float& timerRate, float& warnRate);

    unsigned pushWarnCount = 0;
    float pushTimer = 5;
    float* pushWarn = nullptr; // one per column, seconds left; negative = none
    float* pushGlow = nullptr; // one per column, glow phase 0..1; negative = off
    int warnColumns = 0;       // entries of the two arrays

private:
    void drawTrack(QMGraphics* g, bool front);
    void drawTilePasses(QMGraphics* g);

    bool motorRunning_ = false;
};
