/*
 * Supplies the default sound and particle effects of the rockets, held behind one installed object
 * that can be swapped. Calls made through rocketFx() start voices or fill shared particle pools;
 * of those pools, only the two for exhaust sparks are stepped and drawn here, by callbacks that
 * registerRocketSparks hands over. An absent pool or sample makes an effect drop that part, or the
 * whole burst.
 */
#include "games/firework/RocketFx.h"

#include "audio/QMActiveWave.h"
#include "engine/Random.h"
#include "fx/Fireworks.h"
#include "fx/FxGlobals.h"
#include "fx/FxHooks.h"
#include "fx/FxHub.h"
#include "fx/Particles.h"
#include "puzzle/Pop.h"
#include "render/UIrect.h"
#include "state/GameState.h"

namespace {

RocketFx defaultFx;
RocketFx* installed = &defaultFx;

void updateSparks(float dt)
{
    if (rocketSparks)
        rocketSparks->update(dt);
    if (rocketSparkLines)
        rocketSparkLines->update(dt);
}

void drawSparks(QMGraphics* g)
{
    if (!g)
        return;
    for (PMgr2D* pool : {static_cast<PMgr2D*>(rocketSparks), static_cast<PMgr2D*>(rocketSparkLines)})
        if (pool) {
            pool->blendMode = 18;
            pool->draw(g);
        }
}

} // namespace

void RocketFx::delayedSound(Sfx s, float volume, float pitch, uint32_t delayFrames)
{
    QMWave* w = GameAssets::sample(sfxFileName(s));
    if (!w)
        return;
    // The voice is started first and its start then pushed back, so the delay adds to whatever the
    // voice already holds.
    if (QMActiveWave* v = fxHooks().playVoice(w, false, volume, pitch))
        v->startDelayFrames += delayFrames;
}

void RocketFx::star(float x, float y, float scale) { spawnStar(x, y, scale); }

void RocketFx::rocketExhaust(float x, float y, bool onGround)
{
    if (onGround)
        spawnSplash(x, y + 16, 3.0f, 1.0f);
    if (PARTICLE* p = puffParticles ? puffParticles->take() : nullptr) {
        p->x = p->trailX = x;
        p->y = p->trailY = y;
        p->vy = 32 + 128 * frand(1);
        p->vx = 64 * frand(1) - 32;
        p->life = 1;
        p->lifetime = 1;
        p->decayRate = 1;
        // A reused slot keeps the last owner's gravity, so the puff sets its own.
        p->gravity = 1.0f;
        p->drag = 1;
        p->birthSize = 8;
        p->deathSize = 48;
        p->angle = 2 * 3.14159265f * frand(1);
        p->spin = 0.1f;
        p->birthColour = 0x80FFFFFFu;
        p->deathColour = 0x00FFFFFFu;
    }
    static const uint32_t kSparkColours[3] = {0xFFFFFF00u, 0xFFFFC000u, 0xFFFF8000u};
    const UIrect src{0, 0, 37, 34};
    // Two sparks, then two streaks that live half as long and fly further down.
    auto emit = [&](PMgr2D* pool, float life, float downSpeed) {
        // Leaving here draws no random numbers, so a missing pool also shifts the values that
        // later effects receive.
        if (!pool)
            return;
        const float drag = 0.05f * frand(1);
        // One draw sets both drag and sideways speed: 0.2 gives drag 0.01 and factor 1.05, while
        // 0.8 gives 0.04 and 0.45, so sparks with more drag tend to start slower sideways.
        const float f = 1.25f - drag / 0.05f;
        const float size = 2 + 2 * frand(1);
        const float delay = 0.1f * frand(1);
        const uint32_t colour = kSparkColours[irand(3)];
        const float vy = 32 + downSpeed * frand(1);
        const float vx = f * (128 * frand(1) - 64);
        const float px = x - 4 + 9 * frand(1);
        pool->push(smokePuffSprite, src, px, y, vx, vy, colour, delay, size, life, drag);
    };
    for (int i = 0; i < 2; ++i)
        emit(rocketSparks, 1.0f, 64);
    for (int i = 0; i < 2; ++i)
        emit(rocketSparkLines, 0.5f, 128);
}

void RocketFx::fireworkBurst(float x, float y, uint32_t colour)
{
    const UIrect shellSrc{0, 0, 37, 34};
    const UIrect sparkSrc{32, 0, 32, 32};
    // Both pools are checked before the first draw, so with either missing the random sequence is
    // left untouched.
    if (!fireworkFragments || !fireworkSparkles)
        return;
    // Each random number in its own statement: the order they are drawn in
    // is part of the replayable sequence.
    for (int i = 0; i < 32; ++i) {
        // Keeps the caller's colour but replaces its alpha with a value from 128 to 255.
        const uint32_t c = (colour & 0x00FFFFFFu) | (static_cast<uint32_t>(128 + irand(128)) << 24);
        // About one round in ten makes a shell instead of the fragment and sparkle pair, so a
        // burst averages some 3 shells and 29 pairs.
        if (frand01() < 0.1f) {
            const float vy = 128 * frand(1) - 128;
            const float vx = 192 * frand(1) - 96;
            const float size = 8 + 2 * frand(1);
            // The push can answer null, so the burst mark is set only on a fragment that was
            // placed.
            if (Fragment2D* f =
                    fireworkFragments->push(particleSheetSprite, shellSrc, x, y, vx, vy, c, 0, size, 2.0f, 0))
                f->burst = 1;
            continue;
        }
        float vx = 256 * frand(1) - 128;
        float vy = 2 * (128 * frand(1) - 128);
        float size = 8 + 2 * frand(1);
        float life = 2 + 2 * frand(1);
        fireworkFragments->push(particleSheetSprite, shellSrc, x, y, vx, vy, c, 0, size, life, 0.04f);
        vx = 256 * frand(1) - 128;
        vy = 2 * (128 * frand(1) - 128);
        size = 2 + 2 * frand(1);
        life = 3 + 2 * frand(1);
        fireworkSparkles->push(particleSheetSprite, sparkSrc, x, y, vx, vy, 0xFFFFFF00u, 0, size, life, 0.04f);
    }
}

RocketFx* rocketFx() { return installed; }

RocketFx* setRocketFx(RocketFx* fx)
{
    RocketFx* old = installed;
    // Null falls back to the default, which keeps rocketFx() non-null. Nothing is deleted here, so
    // a replacement stays its caller's to free and must outlive its installation.
    installed = fx ? fx : &defaultFx;
    return old;
}

void registerRocketSparks() { registerPopEffects(PopEffects{updateSparks, drawSparks}); }
