/*
 * Runs a coin from pop-up to payout. While the delay lasts it grows and starts to spin; after
 * that, update moves it along a cubic curve and drops particles on the way. On arrival it pays,
 * makes its sparkles and sound, and returns false. That must be the last update, since another
 * call would pay again.
 */
#include "fx/CoinEffect.h"

#include "engine/Random.h"
#include "fx/FxGlobals.h"
#include "fx/FxHooks.h"
#include "fx/FxHub.h"
#include "fx/FxUi.h"
#include "fx/Particles.h"
#include "render/QMGraphics.h"

QMWave* coinSamples[3] = {};

// The four weights sum to 1; at t = 0.5 they are 1/8, 3/8, 3/8 and 1/8.
void bezier4(float out[2], const float p0[2], const float p1[2], const float p2[2], const float p3[2], float t)
{
    float s = 1.0f - t;
    for (int k = 0; k < 2; ++k)
        out[k] = s * s * s * p0[k] + 3.0f * t * s * s * p1[k] + 3.0f * t * t * s * p2[k] + t * t * t * p3[k];
}

EFFECT_Coin::EFFECT_Coin(float px, float py, float tx, float ty, float width, float height)
    : startX(px), startY(py), targetX(tx), targetY(ty), halfW(width / 2.0f), halfH(height / 2.0f)
{
    x = px;
    y = py;
    t = 0.0f;
    delay = 2.0f;
    ++liveCoinCount;
    // Maps the start from 0..screen width to -1..1. At 200 of 800 this is -0.5, so both control
    // points are shifted to the left.
    float e = px / static_cast<float>(fxScreenWidth()) * 2.0f - 1.0f;
    float side = e < 0.0f ? -1.0f : 1.0f;
    float u1 = frand(1.0f), u2 = frand(1.0f);
    ctrl1X = (100.0f + 100.0f * u2) * side;
    ctrl1Y = -200.0f - 100.0f * u1;
    ctrl2X = 100.0f * side;
    ctrl2Y = 0.0f;
    // Only the sign matters, as it sets the turning direction in update. A whole turn back shows
    // the same frame as 0.
    spin = e > 0.0f ? -1.0f : 0.0f;
}

EFFECT_Coin::~EFFECT_Coin()
{
    // Coins of an earlier level may die after the count was reset.
    if (--liveCoinCount < 0)
        liveCoinCount = 0;
}

// The first registered payment with a function and the current board mode wins; later matches are
// not called.
void EFFECT_Coin::pay(float v)
{
    FxHooks& h = fxHooks();
    const int mode = h.boardMode();
    const int mult = h.difficultyMultiplier();
    for (const FxHooks::CoinPayment& p : h.coinPayments)
        if (p.pay && p.boardMode == mode) {
            p.pay(v, mult);
            return;
        }
    h.addPowerupPoints(mult); // the value does not count here
}

bool EFFECT_Coin::update(float dt)
{
    if (delay > 0.0f) {
        delay -= dt;
        // Grows by 2 per second, so the pop-up takes half a second. The clamp to exactly 1 is what
        // lets the equality test below start the spin.
        popIn = popIn + 2.0f * dt < 1.0f ? popIn + 2.0f * dt : 1.0f;
    }
    if (popIn == 1.0f)
        spin += spin >= 0.0f ? 1.5f * dt : -1.5f * dt;
    if (delay > 0.0f)
        return true;
    t = t + dt < 1.0f ? t + dt : 1.0f;
    const float p0[2] = {startX, startY};
    const float p1[2] = {startX + ctrl1X, startY + ctrl1Y};
    const float p2[2] = {targetX + ctrl2X, targetY + ctrl2Y};
    const float p3[2] = {targetX, targetY};
    float at[2];
    // Squaring t makes the coin start slowly and speed up: halfway through the second the curve
    // parameter is only 0.25.
    bezier4(at, p0, p1, p2, p3, t * t);
    x = at[0];
    y = at[1];
    // The threshold grows with the time step, 0.2 for a step of 0.01 s, which keeps the trail's
    // density roughly independent of the frame rate.
    if (20.0f * dt > frand01() && gameParticles) {
        if (PARTICLE_I* p = static_cast<PARTICLE_I*>(gameParticles->take(1))) {
            float ox = 16.0f * frand(1.0f) - 8.0f;
            float oy = 16.0f * frand(1.0f) - 8.0f;
            p->x = p->trailX = x + ox;
            p->y = p->trailY = y + oy;
            p->vx = 64.0f * frand(1.0f) - 32.0f + ox;
            p->vy = -32.0f * frand(1.0f) - 32.0f;
            p->life = 1.0f;
            p->lifetime = 2.0f;
            p->decayRate = 0.5f;
            p->gravity = 20.0f;
            p->drag = 3.0f;
            float k = 0.5f + 0.5f * frand(1.0f);
            p->birthSize = 8.0f * k;
            p->deathSize = 16.0f * k;
            p->angle = 0.0f;
            p->spin = p->vx >= 0.0f ? 1.0f : -1.0f;
            p->birthColour = 0xFFFFFF00u | (static_cast<uint32_t>(static_cast<int>(255.0f * k)) & 0xFFu);
            p->deathColour = 0x00C02000u;
            p->srcRect = UIrect{0, 0, 32, 32};
        }
    }
    if (t >= 1.0f) {
        pay(value);
        spawnSparkles24(x, y);
        int pick = static_cast<int>(3.0f * frand(1.0f));
        fxHooks().playSfx(coinSamples[pick < 0 ? 0 : (pick > 2 ? 2 : pick)], false, 1.0f, 1.0f);
        return false;
    }
    return true;
}

void EFFECT_Coin::draw(QMGraphics* g)
{
    // Swells to 1.5 times the size at popIn 0.75, then settles to 1 at popIn 1.
    float p = popIn < 0.75f ? popIn / 0.75f * 1.5f : 1.5f - (popIn - 0.75f) * 2.0f;
    float s = scale * p;
    int f = static_cast<int>(spin * 8.0f + 3.0f);
    // The remainder of a negative number is negative in C++, hence the second step: spin -1 gives
    // f = -5 and frame 3, at u = 192, v = 0.
    int n = ((f % 8) + 8) % 8;
    float u = 64.0f * static_cast<float>(n % 4), v = 64.0f * static_cast<float>(n / 4);
    g->drawSpriteCoords(fxImage(fxui::kCoinSheet), x - halfW * s, y - halfH * s, x + halfW * s, y + halfH * s, u, v,
                        u + 64.0f, v + 64.0f);
}
