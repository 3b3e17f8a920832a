#pragma once
// A headless board for tests and tools: a level set up on the board controller
// with a fixed seed, fed scripted mouse input step by step (16 ms each), with
// its state read back as text and as a checksum per step. It brings its own
// small picture set (made in memory), HUD counters and an effects seam whose
// coins pay their value into the score (10 when they carry none) half a second
// after their delay has run, so whole levels can be played and compared
// without the data pack.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/QMInput.h"
#include "puzzle/StackGame.h"

class LevelDef;
class GameParams;
class QMGraphics;
class QMSprite;

class StackFrame;

// The pieces of a state checksum that the harness and the play-throughs
// share: a word folded into an FNV-1a hash, a value kept to thousandths, and
// every column of a board with its tiles' pictures, cells, rows and flags.
uint32_t checksumWord(uint32_t h, uint32_t v);
uint32_t checksumValue(float v);
uint32_t checksumBoard(uint32_t h, const StackFrame* board);

// One step of scripted input: the cursor, and the left button's edges.
struct HarnessInput {
    int x = 0, y = 0;
    bool press = false, release = false;
};

// The picture kinds of the harness set: three 1x2 tikis and one 1x3.
std::vector<int> harnessKinds();
// Registers the harness pictures (cells cut from the sheet when one is given;
// null leaves them without pictures, for logic-only runs). Answers the number
// registered; pictures already present are left alone.
int registerHarnessPictures(QMSprite* sheet);

class BoardHarness {
public:
    static constexpr float kStep = 0.016f;

    struct Options {
        unsigned seed = 1;
        int kinds = 3; // how many of harnessKinds() the level uses
        int goal = 3;
        float timeLimit = 60;
        int frameFlags = 2; // feeders under the columns
        int columns = 6;
        int maxColumnHeight = 10;
        int initialRows = 2;
        float pushRateMin = 0.0f, pushRateMax = 0.25f;
    };

    explicit BoardHarness(const Options& options);
    ~BoardHarness();
    BoardHarness(const BoardHarness&) = delete;
    BoardHarness& operator=(const BoardHarness&) = delete;

    // One fixed step: input, controller, clock, end test, pops.
    void step(const HarnessInput& in);
    // Steps with the cursor resting at (x, y) and no button edges.
    void idle(int steps, int x = 400, int y = 100);
    // Press on (x0, y0), drag over `steps` steps to (x1, y1) and release.
    void drag(int x0, int y0, int x1, int y1, int steps = 10);
    // Runs until the level is finished or the step count is reached.
    int runUntilFinished(int maxSteps);

    uint32_t checksum() const;
    std::string dump() const;
    int score() const;
    int steps() const { return steps_; }
    const std::vector<uint32_t>& checksums() const { return trace_; }

    StackGame& game();
    LevelDef& level() { return *level_; }
    void draw(QMGraphics* g);

private:
    class Game;
    class Counter;
    class Fx;
    Options options_;
    std::unique_ptr<LevelDef> level_;
    std::unique_ptr<Game> game_;
    std::unique_ptr<Counter> score_, timer_, goal_;
    std::unique_ptr<Fx> fx_;
    QMInput input_;
    QMInput* previousInput_ = nullptr;
    int steps_ = 0;
    std::vector<uint32_t> trace_;
};
