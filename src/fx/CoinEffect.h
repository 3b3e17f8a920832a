#pragma once
// The coin: it pops up where something was earned, sits spinning, flies in
// one second along a curve to a counter, trailing sparkles, and on arrival
// pays into the running level by its board mode, bursts into sparkles and
// plays a coin sound. liveCoinCount (fx/FxGlobals.h) counts the coins alive.
#include "fx/Effect.h"
#include "fx/FxPool.h"

class EFFECT_Coin : public FxPooled<EFFECT_Coin, 16, EFFECT> {
public:
    // Centred at (x, y), flying to the target, drawn width x height. The
    // maker may then change delay (2 s), value (1), scale, popIn and spin.
    EFFECT_Coin(float x, float y, float targetX, float targetY, float width, float height);
    ~EFFECT_Coin() override;
    bool update(float dt) override;
    void draw(QMGraphics* g) override;

    float startX, startY;
    float targetX, targetY;
    float ctrl1X, ctrl1Y; // first control point, from the start
    float ctrl2X, ctrl2Y; // second control point, from the target
    float scale = 1.0f;
    float spin = 0.0f; // turns; a turn is the sheet's eight frames
    float popIn = 0.0f;
    float halfW, halfH;
    float value = 1.0f;

    // What a coin of this value pays in the running level's board mode: what
    // its game registered (setCoinPayment, fx/FxHooks.h), or else the level's
    // multiplier in power-up points, whatever the value.
    static void pay(float value);
};

// The cubic Bezier through p0..p3 at t, in single precision.
void bezier4(float out[2], const float p0[2], const float p1[2], const float p2[2], const float p3[2], float t);
