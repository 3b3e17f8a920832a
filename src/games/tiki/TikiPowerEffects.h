#pragma once
// The tiki powers in play. When two or more tikis of one kind meet at the top
// of the tower, the run's piece rises at the tower, glows and shows its
// caption, and at the height of its rise releases the power of its kind as a
// burst of sparks that fly to the HUD: coins into the score, goal sparks,
// time sparks, a money or goal multiplier for a while, a stop of the clock,
// or rocks that knock the bottom piece out of columns. How strong a power is
// comes from the level the player bought in the power shop.
#include "fx/Effect.h"
#include "fx/FxPool.h"

class Pop;
class Tile;

namespace tikifx {
// Where a power shows and every spark starts, and where the sparks land.
constexpr float kOriginX = 80, kOriginY = 350;
constexpr float kMoneyX = 120, kMoneyY = 50;
constexpr float kGoalX = 60, kGoalY = 200;
constexpr float kTimeX = 75, kTimeY = 123;
constexpr float kMoneyMultX = 150, kMoneyMultY = 40;
constexpr float kGoalMultX = 150, kGoalMultY = 200;
constexpr float kTimeStopX = 480, kTimeStopY = 30;
constexpr int kMaxPieceTiles = 8;

// The delays of n sparks a second apart by 1/n, summed in single precision
// while the sum stays at most 1; answers how many were written (at most max).
int sparkDelays(int n, float* delays, int max);
// The power level L of a shop item, 0..3 whatever the stored profile holds.
int powerLevel(int item);
// Releases the power of a tiki kind at level L: its sparks go to effect layer 6.
void releasePower(int kind, int level);
} // namespace tikifx

// The rising piece of a run on the tower; kind 1 (it holds the results page).
class Effect_TikiPower : public FxPooled<Effect_TikiPower, 2, EFFECT> {
public:
    explicit Effect_TikiPower(const Pop& pop);
    ~Effect_TikiPower() override;
    bool update(float dt) override;
    void draw(QMGraphics* g) override;
    int kind() const override { return 1; }

    Tile* tiles[tikifx::kMaxPieceTiles] = {};
    float at[tikifx::kMaxPieceTiles][2] = {}; // relative to the piece's centre
    int count = 0;
    float box[4] = {0, 0, 0, 0}; // left, top, width, height
    float wobble = 1;
    float wobbleTimer = 0;
    float glowPhase = 0;
};

// The flight the goal, time, multiplier and pause sparks share: out from the
// origin, bulging to the right, down onto the target.
struct TikiSparkPath {
    void randomize();
    // The position at clock t and progress p toward the target.
    void at(float x, float y, float t, float p, float tx, float ty);
    float drawnX = 0, drawnY = 0;
    float swingX = 0, swingOut = 400, swingY = 0, dipY = 0;
};

class EFFECT_TikiPower_Money : public FxPooled<EFFECT_TikiPower_Money, 16, EFFECT> {
public:
    EFFECT_TikiPower_Money(float delay, float x, float y);
    bool update(float dt) override;
    void draw(QMGraphics* g) override;
    int kind() const override { return 1; }
    float drawnX = 0, drawnY = 0;
};

// A spark that flies to the goal counter and lowers the goal by one there,
// or to the clock and gives it five seconds while the level is undecided.
template <bool Goal>
class TikiFlightSpark : public FxPooled<TikiFlightSpark<Goal>, 16, EFFECT> {
public:
    explicit TikiFlightSpark(float delay);
    bool update(float dt) override;
    void draw(QMGraphics* g) override;
    TikiSparkPath path;
};
using EFFECT_TikiPower_Target = TikiFlightSpark<true>;
using EFFECT_TikiPower_Time = TikiFlightSpark<false>;

// +1 on a multiplier (the money one, or the goal one) from its arrival for
// the duration; given back when it ends or is deleted early.
template <bool Money>
class TikiMultSpark : public FxPooled<TikiMultSpark<Money>, 4, EFFECT> {
public:
    explicit TikiMultSpark(float seconds);
    ~TikiMultSpark() override;
    bool update(float dt) override;
    void draw(QMGraphics* g) override;
    TikiSparkPath path;
    float duration;
};
using EFFECT_TikiPower_MoneyMult = TikiMultSpark<true>;
using EFFECT_TikiPower_TargetMult = TikiMultSpark<false>;

class EFFECT_TikiPower_Pause : public FxPooled<EFFECT_TikiPower_Pause, 4, EFFECT> {
public:
    explicit EFFECT_TikiPower_Pause(float seconds);
    bool update(float dt) override;
    void draw(QMGraphics* g) override;
    TikiSparkPath path;
    float duration;
};

class EFFECT_TikiPower_Rock : public FxPooled<EFFECT_TikiPower_Rock, 8, EFFECT> {
public:
    explicit EFFECT_TikiPower_Rock(int column);
    bool update(float dt) override;
    void draw(QMGraphics* g) override;
    int column;
    float drawnX = 0, drawnY = 0;
    float swingX, apexX;
    float swingY;     // the spin rate in degrees per second once falling
    float riseHeight; // the fade timer once falling
    float columnX;
    float vy = 0;
    bool knocked = false;
};
