/*
 * Runs the eruption of one finished tiki. The first update plays the hiss and turns the tile
 * positions into offsets from their common centre; later ones advance launchTimer while bursts
 * come from the bottom cells. Once the timer has reached 1, the following update puts the
 * positions back and shatters the tiles.
 */
#include "games/tiki/VolcanoPop.h"

#include <algorithm>

#include "engine/Random.h"
#include "fx/FxGlobals.h"
#include "fx/Particles.h"
#include "puzzle/BoardFx.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Tile.h"
#include "puzzle/TilePicture.h"
#include "state/PelnoraProfile.h"

namespace {

constexpr int kVolcanoPower = 7;

// A tile without a cell does not count as a bottom cell.
bool isBottomCell(const Tile* t) { return t->cell && !t->cell->joinsDown(); }

void fireball(float px, float py, float timer, float u)
{
    auto* p = lavaParticles ? static_cast<PARTICLE_I*>(lavaParticles->take()) : nullptr;
    if (!p)
        return;
    p->x = p->trailX = px - 8 + frand(16);
    p->y = p->trailY = py - 90;
    p->vx = frand(500) - 250;
    // The upward push grows with time and power level: at timer 0.5 and level 1 its fixed part is
    // -1000.
    p->vy = frand(-1000) - 1000 * timer * (u + 1);
    p->life = 0.75f;
    p->lifetime = 1;
    p->decayRate = 1;
    p->gravity = -50;
    p->drag = 7.5f;
    p->birthSize = 8;
    p->deathSize = 64;
    p->angle = 0;
    p->spin = 0.3f;
    p->birthColour = 0xFFFFFFFFu;
    p->deathColour = 0x80FFFFFFu;
}

} // namespace

bool VolcanoPop::update(float dt)
{
    shake();
    if (!started) {
        started = 1;
        boardFx()->sound(volcanosfx::VolcanoHiss, 0.25f, 1.0f);
        if (tileCount > 0) {
            float sx = 0, sy = 0;
            for (Tile* t = tiles; t; t = t->up) {
                sx += t->x;
                sy += t->y;
            }
            const float n = static_cast<float>(tileCount);
            centre[0] = sx / n;
            centre[1] = sy / n;
            holdTilesFromCentre();
        }
    }
    if (!rising)
        return false;
    if (launchTimer >= 1.0f) {
        for (Tile* t = tiles; t; t = t->up) {
            // The tiles hold offsets from the centre, so it is added back before the shards are
            // made.
            t->x += centre[0];
            t->y += centre[1];
            t->shatter(0);
        }
        return false;
    }
    launchTimer += dt;
    // True in one update only. With dt 0.3 the timer passes 1 on the fourth, and the fifth
    // shatters the tiles.
    if (launchTimer >= 1.0f)
        boardFx()->sound(rocketsfx::SmallRocketLaunch, 1.0f, 0.9f + 0.2f * frand(1));
    const float tm = launchTimer;
    const float sy = 1 - 0.35f * crouch();
    const float ox = jitterX * tm;
    // Moves the burst points down with the crouch: a crouch() of 1 gives sy 0.65 and a shift of
    // 1.05 tile heights.
    const float oy = jitterY * tm + (1 - sy) * LevelState::tileHeight * 3;

    // While the board still moves the copies they hold absolute positions.
    if (tiles && (tiles->flags & Tile::Hidden))
        recentreOnBoard();
    // The stored power level is outside data: kept to the levels the shop sells.
    const PelnoraProfile* profile = currentProfile();
    const float u = static_cast<float>(
        profile ? std::clamp(profile->upgradeLevel(kVolcanoPower), 0, PelnoraProfile::kMaxUpgrade) : 0);
    for (Tile* t = tiles; t; t = t->up) {
        settle(t);
        if (!isBottomCell(t))
            continue;
        const float px = t->x + centre[0] + ox, py = t->y + centre[1] + oy;
        // Nothing bursts near the left or top edge, where it would show
        // outside the scene.
        if (!(py > 32 && px > 32 && launchTimer < 1))
            continue;
        // Multiplying by dt makes the chance a rate, here about 20 splashes a second for each
        // bottom cell, whatever the frame rate.
        if (frand01() < 20 * dt)
            boardFx()->splash(px, py - 80);
        if (launchTimer > 0.25f && frand01() < 40 * dt)
            fireball(px, py, launchTimer, u);
        if (frand01() < 1.25f * dt * (u + 3))
            boardFx()->explosionDebris(px, py - 80, 100 + 75 * u);
    }
    return true;
}
