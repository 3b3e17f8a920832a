#pragma once
// The popping-stacks minigame: two rows of columns, a front row and a smaller
// back row, hide below their base lines. In waves the columns rise as little
// tiki totems, some carrying a target (a coin, a target, a clock on top, or a
// coin box on one of the totem's pieces), stay up a while and sink again. A
// click on a target scores it; a click on a column without one costs time and
// blows the column up. The level has no goal: it is won when the clock runs
// out, and the results report the counters below.
#include <cstdint>

#include "games/GamesState.h"
#include "puzzle/GameManager.h"
#include "puzzle/GameRun.h"
#include "puzzle/Stack.h"
#include "puzzle/StackFrame.h"
#include "puzzle/Tile.h"

class BashGame;
struct BashRun;

// The schedule of one column: when it rises, how long it stays up, how often
// it goes again in this wave and which columns it waits for.
class BashData : public SData {
public:
    uint8_t thudPending = 1; // the rising sound is still to play
    int active = 0;          // the column runs a schedule
    float delay = 0;         // seconds before it rises
    float speed = 0;         // px/s, positive rising
    float upTime = 0;        // seconds it stays up
    int pops = 1;            // rises left in this wave
    float nextDelay = -1;    // delay of each further rise
    float nextUpTime = -1;   // up time of each further rise
    int waitMask = 0;        // bit per column: held while any of them has not yet risen
    uint8_t dropOnHit = 0;   // a hit sends the column down at once
};

// A totem piece or a target. The coin target turns on the coin sheet instead
// of showing its cell.
class BashTile : public Tile {
public:
    using Tile::Tile;
    Tile* clone(bool noRef) override;
    void drawBack(QMGraphics* g, float dx, float dy, float scale) override;
    void draw(QMGraphics* g, float dx, float dy, float scale) override;

    // Frame of the coin sheet for an animation phase in [0, 1): ten a second.
    static int coinFrame(float phase);
};

// One row of columns. The pieces never fall; the columns themselves rise and
// sink by their schedules, with a bounce at the top.
class BashFrame : public StackFrame {
public:
    BashFrame(float width, float height) : StackFrame(width, height) {}

    void createColumns(int n, int flags) override;
    void press(float px, float py) override;
    StackFrame* pickUp(float, float) override { return nullptr; }
    bool update(float dt) override;
    void draw(QMGraphics* g) override;

    // The depth a column sinks to: its pieces plus the given rows below the line.
    static float sunkDepth(const Stack* c, float extraRows);
    // Some column still has a rise to make in this wave.
    bool hasPopsLeft() const;
    // Some piece of the frame still carries a target.
    bool hasMarkedPiece() const;
};

BashData* bashData(const Stack* c);
// A piece of the column carries a target.
bool columnMarked(const Stack* c);
// The box a coin box is drawn in and hit by (left, top, width, height).
bool coinBoxRect(const Tile* t, float out[4]);

// The waves of one row: the frame, the last pattern and whether it may start
// waves (0) or not (-1).
struct BashWave {
    BashFrame* frame = nullptr;
    int lastPattern = -1;
    int state = 0;
};

class BashGame : public GameManager {
public:
    static constexpr int kPatterns = 10;

    ~BashGame() override;
    void clearLevel() override;
    void update(float dt) override;
    void draw(QMGraphics* g) override;
    void press(float x, float y) override;
    void setup(LevelDef* level) override;
    bool checkLevelEnd() override;
    // A blasted totem pays no coin: the game pays its own.
    void burstCoin(const Tile*) override {}

    // A new wave on the row: fresh totems, a pattern other than the last one
    // and the early-progress override. Refused while the row may not start.
    void startWave(BashWave& wave);
    // Every column of the frame gets a fresh totem and maybe a target.
    void refill(BashFrame* frame);
    // The pattern's schedule on every column of the frame.
    static void applyPattern(BashFrame* frame, int pattern);
    // Early in the level, or when a draw reaches the progress, a pattern
    // without waits becomes one long rise of every column.
    static void overrideEarly(BashFrame* frame, float progress);
    // The click on the pressed column: a hit on its target, or a miss.
    void hitPressed();

    BashWave waves[2]; // front, then back
    BashFrame* front = nullptr;
    BashFrame* back = nullptr;

    // The running level's record (BashRun, below): the level screen's
    // while a popping-stacks level runs, else the game's idle one.
    static BashRun& run();

    // Back to the values of program start.
    static void resetState();

private:
    void updateStages(float dt);
    // The HUD's numbers, written at the end of every step.
    void writeHud();
    void updatePlay(float dt);
};

// The running level's counters and timing: the results panel reads the
// counters, and they stay readable after the level until the next one starts.
struct BashRun : GameRun {
    int missedTargets = 0;
    int misses = 0;
    int clocksHit = 0;
    int targetsHit = 0;
    int coinsCollected = 0;
    // Seconds since the last clock, the clock's interval, the level's
    // progress (0..1) and how fast it grows per second.
    float clockTimer = 0;
    float clockInterval = 20;
    float progress = 0;
    float progressRate = 0;
    // A text buffer for the HUD's numbers; the HUD writes them through the
    // board's number setter today, so nothing fills it.
    char16_t text[32] = {};
};

inline BashRun& BashGame::run() { return gameRun<BashRun>(); }
