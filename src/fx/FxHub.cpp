/*
 * Runs the particle effects: it owns the ten particle managers, steps them and fills them. initFx
 * builds the effect layers and managers, updateFx advances the layers and then the managers,
 * clearFx empties seven of the managers, and shutdownFx deletes them and nulls their globals.
 * Spawners take slots from a manager, cope with a missing manager or a refused slot, and then
 * write motion, size and colour into the slot, which may hold values from an earlier use. The two
 * kinds of shatter cut a picture into textured triangles, along breakupGrid for the screen and by
 * a ShapeSet for single images.
 */
#include "fx/FxHub.h"

#include <cmath>

#include "engine/Random.h"
#include "fx/Effect.h"
#include "fx/FxGlobals.h"
#include "fx/FxHooks.h"
#include "fx/FxUi.h"
#include "fx/Particles.h"
#include "fx/Scenery.h"
#include "fx/ShapeSet.h"
#include "render/QMSprite.h"

// These are null before initFx and again after shutdownFx, so code here tests a manager before
// using it.
ParticleMgrI* puffParticles = nullptr;
ParticleMgrVolcano* lavaParticles = nullptr;
ParticleMgrI* gameParticles = nullptr;
ParticleMgrI* mapParticles = nullptr;
ParticleMgrI* sparkleParticles = nullptr;
ParticleMgrI* ringParticles = nullptr;
ParticleMgrT* textParticles = nullptr;
ParticleMgrG* screenShards = nullptr;
ParticleMgrG2* imageShards = nullptr;
ParticleMgrI* wipeParticles = nullptr;

// Corner points of 6 rows by 8 columns of cells, hence 7 by 9, stored as x, y fractions of the
// screen from 0 to 1.
float breakupGrid[7][9][2] = {};

// The sprites and shapes below are only borrowed here: shutdownFx does not free them.
QMSprite* smokePuffSprite = nullptr;
QMSprite* particleSheetSprite = nullptr;
QMSprite* lavaBoomSprite = nullptr;
QMSprite* debrisSprite = nullptr;

ShapeSet* circleShape = nullptr;
ShapeSet* breakShape = nullptr;
ShapeSet* squareShape = nullptr;
ShapeSet* flowerShape = nullptr;
ShapeSet* break2Shape = nullptr;

namespace {

const UIrect kCell{0, 0, 32, 32};
const UIrect kSparkleCell{0, 0, 37, 34};

// Takes the pointer by reference so that the global itself becomes null. That makes a second
// shutdown harmless and keeps the null tests in the spawners truthful.
template <class T>
void destroy(T*& mgr)
{
    delete mgr;
    mgr = nullptr;
}

// Lays out an even grid and then shifts the inner points. The outer points stay exactly on 0 and
// 1, so the pieces together still cover the whole screen.
void buildBreakupGrid()
{
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 9; ++c) {
            breakupGrid[r][c][0] = static_cast<float>(c) / 8.0f;
            breakupGrid[r][c][1] = static_cast<float>(r) / 6.0f;
        }
    for (int r = 1; r <= 5; ++r)
        for (int c = 1; c <= 7; ++c) {
            // Points are visited left to right and top to bottom, so this one is still at its even
            // position while its left and upper neighbours have already moved.
            float x = breakupGrid[r][c][0], y = breakupGrid[r][c][1];
            float nx, ny;
            // The shift spans one cell width, from -0.0625 to +0.0625 as unitRand goes from 0 to
            // 1. Drawing again until x lies strictly right of the left neighbour keeps the points
            // of a row in order; the next loop does the same for y against the row above.
            do
                nx = x + 0.125f * unitRand() - 0.0625f;
            while (!(nx > breakupGrid[r][c - 1][0]));
            do
                ny = y + unitRand() / 6.0f - 1.0f / 12.0f;
            while (!(ny > breakupGrid[r - 1][c][1]));
            breakupGrid[r][c][0] = nx;
            breakupGrid[r][c][1] = ny;
        }
}

// Places a particle and sets its clock: a lifetime of 2 gives a decayRate of 0.5 per second. The
// lifetime must not be zero. Setting the trail to the same point keeps it from stretching back to
// where the slot was last used. Velocity, drag, gravity, sizes, spin and colours are left to the
// caller.
void start(PARTICLE* p, float x, float y, float lifetime)
{
    p->x = p->trailX = x;
    p->y = p->trailY = y;
    p->life = 1.0f;
    p->lifetime = lifetime;
    p->decayRate = 1.0f / lifetime;
    p->angle = 0.0f;
}

// The pairs of spawnSplash and the sparkle bursts: side +1, then -1; a
// refused take skips the rest of its pair.
template <class Fill>
void spawnPairs(ParticleMgr* mgr, int pairs, Fill fill)
{
    for (int i = 0; i < pairs; ++i)
        for (float side : {1.0f, -1.0f}) {
            PARTICLE* p = mgr->take(1);
            // This leaves only the inner loop, so the next pair still asks for a slot.
            if (!p)
                break;
            fill(p, side);
        }
}

} // namespace

void initFx()
{
    // Makes a repeated initFx start afresh instead of leaking the earlier managers.
    shutdownFx();
    initEffectLayers(8);
    // The sprite globals are read from here on, so they have to be set before initFx is called.
    puffParticles = new ParticleMgrI(256, smokePuffSprite, &kCell);
    puffParticles->blendFlag = 1;
    lavaParticles = new ParticleMgrVolcano(256, lavaBoomSprite);
    lavaParticles->blendFlag = 1;
    gameParticles = new ParticleMgrI(512, particleSheetSprite, &kCell);
    mapParticles = new ParticleMgrI(64, particleSheetSprite, &kCell);
    sparkleParticles = new ParticleMgrI(256, particleSheetSprite, &kSparkleCell);
    ringParticles = new ParticleMgrI(256, particleSheetSprite, &kCell);
    textParticles = new ParticleMgrT(256, fxFont(fxui::kTextFont));
    textParticles->blendFlag = 1;
    screenShards = new ParticleMgrG(512, snapshotSprite);
    screenShards->blendFlag = 1;
    // No sprite is given because cutImage sets one on each shard, which lets shards of different
    // images share this manager.
    imageShards = new ParticleMgrG2(512, nullptr);
    imageShards->blendFlag = 1;
    wipeParticles = new ParticleMgrI(256, smokePuffSprite, &kCell);
    wipeParticles->blendFlag = 2;
    buildBreakupGrid();
    // gameParticles and mapParticles are not attached to a layer here, though updateFx still steps
    // them.
    attachParticleMgr(2, puffParticles);
    attachParticleMgr(4, textParticles);
    attachParticleMgr(4, ringParticles);
    attachParticleMgr(6, sparkleParticles);
    attachParticleMgr(6, imageShards);
    attachParticleMgr(6, lavaParticles);
    attachParticleMgr(7, screenShards);
    attachParticleMgr(7, wipeParticles);
    // Layer 7 carries the screen shards and the wipe. clearFx must spare both the layer and their
    // counts, or a transition would be cut off halfway.
    getEffectLayer(7)->clearable = false;
    resetCrossers();
    updateFx(0.0f);
}

void updateFx(float dt)
{
    // Effects in the layers may spawn particles while they update, as EFFECT_Debris does into
    // lavaParticles; with the managers stepped afterwards, those particles get their first step in
    // the same call.
    updateEffectLayers(dt);
    ParticleMgr* order[] = {puffParticles,    lavaParticles, ringParticles, gameParticles, mapParticles,
                            sparkleParticles, textParticles, screenShards,  imageShards,   wipeParticles};
    for (ParticleMgr* m : order)
        if (m)
            m->update(dt);
}

void clearFx()
{
    clearEffectLayers();
    ParticleMgr* cleared[] = {puffParticles, lavaParticles, sparkleParticles, gameParticles,
                              mapParticles,  ringParticles, textParticles};
    // Setting count to zero drops the live particles but keeps the allocated slots and their old
    // field values. Both shard managers and the wipe are left out of the list.
    for (ParticleMgr* m : cleared)
        if (m)
            m->count = 0;
}

void shutdownFx()
{
    // The layers go first because eight of the ten managers were attached to them.
    shutdownEffectLayers();
    destroy(puffParticles);
    destroy(lavaParticles);
    destroy(gameParticles);
    destroy(mapParticles);
    destroy(sparkleParticles);
    destroy(ringParticles);
    destroy(textParticles);
    destroy(screenShards);
    destroy(imageShards);
    destroy(wipeParticles);
}

// ------------------------------------------------------------------ spawners

void spawnRing(int count, float x, float y, float rx, float ry, float birthSize, float deathSize, uint32_t colour,
               unsigned cell, float drag)
{
    if (!ringParticles || count <= 0)
        return;
    // Dividing by the larger radius makes the ring as fast as that radius along its own axis and
    // slower along the other: rx = 100 and ry = 50 give at most 100 sideways and 25 vertically.
    // Two zero radii would divide by zero, hence the tests below.
    float m = std::fmax(rx, ry);
    // Bits 0 and 3 of cell choose the column, bits 1 and 2 the row. Cell 13, binary 1101, gives
    // column 3 and row 2, so the source starts at (96, 64).
    UIrect src{32.0f * static_cast<float>(((cell >> 2) & 2) | (cell & 1)), 32.0f * static_cast<float>((cell >> 1) & 3),
               32.0f, 32.0f};
    for (int i = 0; i < count; ++i) {
        PARTICLE_I* p = static_cast<PARTICLE_I*>(ringParticles->take(1));
        if (!p)
            return;
        float a = static_cast<float>(i) * 6.2831855f / static_cast<float>(count);
        start(p, x, y, 2.0f);
        p->vx = m != 0.0f ? std::cos(a) * rx * rx / m : 0.0f;
        // The constant -256 throws the whole ring upwards, since y grows downwards; gravity then
        // pulls it back.
        p->vy = (m != 0.0f ? std::sin(a) * ry * ry / m : 0.0f) - 256.0f;
        p->gravity = 50.0f;
        p->drag = drag;
        p->birthSize = birthSize;
        p->deathSize = deathSize;
        p->spin = p->vx < 0.0f ? -1.0f : 1.0f;
        p->birthColour = colour;
        // Same colour with zero alpha, so the particle fades without changing hue.
        p->deathColour = colour & 0x00FFFFFFu;
        p->srcRect = src;
    }
}

void spawnStar(float x, float y, float scale)
{
    if (!puffParticles)
        return;
    for (int i = 0; i < 24; ++i) {
        PARTICLE* p = puffParticles->take(1);
        if (!p)
            return;
        // 0.2617994 is 15 degrees in radians, so 24 steps close the circle.
        float a = static_cast<float>(i) * 0.2617994f;
        float dx = 16.0f * scale * std::cos(a), dy = 8.0f * scale * std::sin(a);
        // Normalising cancels a positive scale out of the speed, leaving it to affect only the
        // spin. At 45 degrees the direction becomes about (0.89, 0.45), for a velocity of about
        // (114, 29). A zero scale has no direction and leaves the particle without velocity.
        float len = std::sqrt(dx * dx + dy * dy);
        if (len > 0.0f)
            dx /= len, dy /= len;
        else
            dx = dy = 0.0f;
        p->startDelay = 0.1f * unitRand();
        start(p, x, y, 0.5f + 0.5f * unitRand());
        p->vx = 128.0f * dx;
        p->vy = 64.0f * dy;
        p->gravity = 5.0f;
        p->drag = 1.0f;
        p->birthSize = 0.0f;
        p->deathSize = 32.0f;
        p->spin = 4.8f * scale * std::cos(a);
        p->birthColour = 0xFFFFFFFFu;
        p->deathColour = 0x00FFFFFFu;
    }
}

ParticleMgr* spawnSplash(float x, float y, float scale, float spread)
{
    if (!puffParticles)
        return nullptr;
    spawnPairs(puffParticles, 12, [&](PARTICLE* p, float side) {
        // The signed offset m drives the rest: with m = 10 and scale 1, the particle lives 0.65
        // seconds and moves sideways at 50. The spread widens only the starting positions, not the
        // speeds.
        float m = side * 20.0f * unitRand();
        p->startDelay = 0.1f * unitRand();
        float am = std::fabs(m);
        start(p, x + m * spread, y, 0.3f + 0.035f * am);
        p->vx = 5.0f * m * scale;
        p->vy = -4.0f * am * unitRand() * scale;
        p->gravity = 1.0f;
        p->drag = 3.0f;
        p->birthSize = 4.0f * scale;
        p->deathSize = 16.0f * scale;
        p->spin = 0.3f * m;
        p->birthColour = 0x80FFFFFFu;
        p->deathColour = 0x00808080u;
    });
    // Returned even if the manager had no room for a single particle, so a result that is not null
    // does not prove that something was spawned.
    return puffParticles;
}

PARTICLE* spawnSpark(float x, float y, float scale)
{
    if (!puffParticles)
        return nullptr;
    PARTICLE* p = puffParticles->take(1);
    if (!p)
        return nullptr;
    // Truncating 2 x unitRand to an integer gives 0 or 1, an even choice between right and left.
    float side = static_cast<int>(2.0f * unitRand()) == 1 ? -1.0f : 1.0f;
    // As in spawnSplash, one offset sets lifetime, speed and spin: f = 10 at scale 1 gives 0.65
    // seconds, vx = 20 and vy = -5.
    float f = side * 30.0f * unitRand();
    p->startDelay = 0.1f * unitRand();
    float af = std::fabs(f);
    start(p, x + f, y, 0.3f + 0.035f * af);
    p->vx = 2.0f * f * scale;
    p->vy = 50.0f * scale * (1.0f - af / 20.0f) - 30.0f;
    p->gravity = 1.0f;
    p->drag = 3.0f;
    p->birthSize = 4.0f * scale;
    p->deathSize = 16.0f * scale;
    p->spin = 0.3f * f;
    p->birthColour = 0x80FFFFFFu;
    p->deathColour = 0x00808080u;
    return p;
}

namespace {

// Shared body of the 12 and 24 pair bursts. It returns null only when puffParticles is missing.
ParticleMgr* sparklePairs(int pairs, float x, float y)
{
    if (!puffParticles)
        return nullptr;
    spawnPairs(puffParticles, pairs, [&](PARTICLE* p, float side) {
        float d = side * 20.0f * unitRand();
        p->startDelay = 0.1f * unitRand();
        float ad = std::fabs(d);
        start(p, x + d, y, 0.3f + 0.035f * ad);
        p->vx = 5.0f * d;
        // The top upward speed falls from 320 at the centre to 80 at an offset of 20, which shapes
        // the burst like a fountain, tall in the middle and low at the sides.
        p->vy = -unitRand() * (16.0f * (20.0f - ad) + 4.0f * ad);
        p->gravity = 1.0f;
        p->drag = 3.0f;
        p->birthSize = 8.0f;
        p->deathSize = 16.0f;
        p->spin = 0.3f * d;
        p->birthColour = 0xFFFFFFFFu;
        p->deathColour = 0x00808080u;
    });
    return puffParticles;
}

} // namespace

ParticleMgr* spawnSparkles12(float x, float y) { return sparklePairs(12, x, y); }
ParticleMgr* spawnSparkles24(float x, float y) { return sparklePairs(24, x, y); }

ParticleMgr* spawnAreaSparkles(const UIrect& area)
{
    if (!puffParticles)
        return nullptr;
    const float cx = area.x + area.w / 2, cy = area.y + area.h / 2;
    for (int burst = 0; burst < 24; ++burst) {
        // Both sparkles of a burst share this point and so the same velocity; they differ only in
        // lifetime and spin. A point 10 to the right of the centre flies right at 30.
        const float x = area.x + area.w * unitRand(), y = area.y + area.h * unitRand();
        for (int i = 0; i < 2; ++i) {
            PARTICLE* p = puffParticles->take(1);
            // Unlike spawnPairs, a refused slot ends the whole spawn here.
            if (!p)
                return puffParticles;
            start(p, x, y, 0.5f + 0.5f * unitRand());
            p->vx = 3.0f * (x - cx);
            p->vy = 3.0f * (y - cy);
            p->gravity = 1.0f;
            p->drag = 3.0f;
            p->birthSize = 8.0f;
            p->deathSize = 16.0f;
            p->spin = 0.3f * (unitRand() - 0.5f);
            p->birthColour = 0xFFFFFFFFu;
            p->deathColour = 0x00808080u;
        }
    }
    return puffParticles;
}

PARTICLE* spawnSparkle(ParticleMgrI* mgr, float x, float y, float spread)
{
    if (!mgr)
        return nullptr;
    PARTICLE_I* p = static_cast<PARTICLE_I*>(mgr->take(1));
    if (!p)
        return nullptr;
    float px = x + spread * (frand01() - 0.5f);
    float py = y + spread * (frand01() - 0.5f);
    start(p, px, py, 2.0f);
    p->vx = p->vy = 0.0f;
    p->gravity = 15.0f;
    // One random value sets both size and colour, so bigger sparkles are also whiter until the
    // blue wraps. With s = 0.75 blue is 191; with s = 1.5 it is 382, which wraps to 126.
    float s = 0.5f + 0.5f * unitRand() * spread;
    p->birthSize = 0.5f * s;
    p->deathSize = 1.5f * s;
    p->drag = 3.0f;
    p->spin = frand01() - 0.5f;
    // The blue channel keeps only the low byte, so wide spreads wrap round.
    uint32_t blue = static_cast<uint32_t>(static_cast<int>(255.0f * s)) & 0xFFu;
    p->birthColour = 0xFFFFFF00u | blue;
    p->deathColour = 0x00C02000u;
    // About a third of the sparkles use the top cell of the sheet's first column, the others the
    // third cell down.
    p->srcRect = frand01() < 0.33f ? UIrect{0, 0, 32, 32} : UIrect{0, 64, 32, 32};
    return p;
}

PARTICLE* spawnIcePuff(ParticleMgrI* mgr, float x, float y, float spreadX, float spreadY, float lifetime)
{
    if (!mgr)
        return nullptr;
    PARTICLE_I* p = static_cast<PARTICLE_I*>(mgr->take(1));
    if (!p)
        return nullptr;
    // The offsets dx and dy also steer the velocity, while v links the size to the tint.
    float dx = spreadX * unitRand(), dy = spreadY * unitRand(), v = unitRand();
    start(p, x + dx, y + dy, lifetime);
    // Maps the start offset to a speed from -spreadX to +spreadX, so the puff opens outwards: with
    // spreadX = 40, an offset of 10 gives -20 and an offset of 30 gives 20.
    p->vx = 2.0f * dx - spreadX;
    p->vy = dy - 20.0f;
    // Roughly one in five is a spinning piece that has a size from the start; the rest grow from
    // nothing and do not spin.
    if (frand01() < 0.2f) {
        p->gravity = 5.0f;
        p->birthSize = 8.0f * v;
        p->deathSize = 16.0f * v;
        p->drag = 1.0f;
        p->spin = 6.0f * unitRand() - 3.0f;
        p->srcRect = UIrect{64, 0, 32, 32};
    } else {
        p->gravity = 10.0f;
        p->birthSize = 0.0f;
        p->deathSize = 25.0f * v;
        p->drag = 2.0f;
        p->spin = 0.0f;
        p->srcRect = UIrect{32, 96, 32, 32};
    }
    // Red and green rise with v while blue stays full: v = 0.5 gives red 127 and green 192, a pale
    // blue. The masks keep each value inside its own byte before the shifts.
    uint32_t red = static_cast<uint32_t>(static_cast<int>(255.0f * v)) & 0xFFu;
    uint32_t green = (128u + static_cast<uint32_t>(static_cast<int>(128.0f * v))) & 0xFFu;
    p->birthColour = 0x800000FFu | (red << 16) | (green << 8);
    p->deathColour = 0x000020C0u;
    return p;
}

namespace {

// Common part of both text spawners: slot, position, sizes and text, with a fixed life of 2
// seconds. The caller must still set velocity, drag, gravity and colours.
PARTICLE_T* takeText(const char16_t* text, float x, float y, float birthSize, float deathSize, UIfont* font)
{
    if (!textParticles)
        return nullptr;
    PARTICLE_T* p = static_cast<PARTICLE_T*>(textParticles->take(1));
    if (!p)
        return nullptr;
    start(p, x, y, 2.0f);
    p->sprite = nullptr;
    p->birthSize = birthSize;
    p->deathSize = deathSize;
    p->spin = 0.0f;
    p->setText(text, font ? font : fxFont(fxui::kTextFont));
    return p;
}

} // namespace

PARTICLE_T* spawnRisingText(const char16_t* text, uint32_t colour, float x, float y, float birthSize, float deathSize,
                            UIfont* font)
{
    PARTICLE_T* p = takeText(text, x, y, birthSize, deathSize, font);
    if (!p)
        return nullptr;
    p->vx = 0.0f;
    p->vy = -75.0f;
    p->drag = 2.0f;
    // Set every time: a slot last used by spawnTextParticle would keep 0.
    p->gravity = 1.0f;
    p->birthColour = colour;
    p->deathColour = colour & 0x00FFFFFFu;
    return p;
}

PARTICLE_T* spawnTextParticle(const char16_t* text, uint32_t colour0, uint32_t colour1, float x, float y,
                              float birthSize, float deathSize, UIfont* font)
{
    PARTICLE_T* p = takeText(text, x, y, birthSize, deathSize, font);
    if (!p)
        return nullptr;
    // Without velocity, drag or gravity the text stays where it was placed and only its size and
    // colour change.
    p->vx = p->vy = 0.0f;
    p->drag = 0.0f;
    p->gravity = 0.0f;
    p->birthColour = colour0;
    p->deathColour = colour1;
    p->rampMode = 1;
    return p;
}

void screenBreakup(QMSprite* snapshot, float x, float y)
{
    if (!screenShards || !snapshot)
        return;
    snapshot->bilinear = 1;
    // The grid's y fractions refer to the picture, which may fill only the upper part of its
    // texture. A height of 600 in a texture of 1024 gives k = 0.586, so the bottom row of points
    // samples the last picture row and not the unused space below it.
    float k =
        snapshot->texHeight > 0 ? static_cast<float>(snapshot->height) / static_cast<float>(snapshot->texHeight) : 1.0f;
    float W = static_cast<float>(fxScreenWidth()), H = static_cast<float>(fxScreenHeight());
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 8; ++c) {
            // Room for both triangles is checked before a cell is begun, so a full manager never
            // leaves half a cell on screen.
            if (screenShards->count + 2 > screenShards->capacity)
                return;
            const float* A = breakupGrid[r][c];
            const float* B = breakupGrid[r][c + 1];
            const float* C = breakupGrid[r + 1][c];
            const float* D = breakupGrid[r + 1][c + 1];
            float sA[2] = {W * A[0], H * A[1]}, sB[2] = {W * B[0], H * B[1]};
            float sC[2] = {W * C[0], H * C[1]}, sD[2] = {W * D[0], H * D[1]};
            // The average of the four corners serves both triangles of the cell as their common
            // centre, so they leave in the same direction and after the same delay.
            float gx = (sA[0] + sB[0] + sC[0] + sD[0]) / 4.0f;
            float gy = (sA[1] + sB[1] + sC[1] + sD[1]) / 4.0f;
            float dx = gx - x, dy = gy - y;
            float d = std::sqrt(dx * dx + dy * dy);
            // A piece centred on the impact has no direction of its own: it goes up.
            float nx = d > 0.0f ? dx / d : 0.0f, ny = d > 0.0f ? dy / d : -1.0f;
            // The cell is split along the diagonal from B to C. Both tables must list the corners
            // in the same order, or the picture would be twisted inside the triangle.
            const float* screen[2][3] = {{sA, sB, sC}, {sB, sD, sC}};
            const float* tex[2][3] = {{A, B, C}, {B, D, C}};
            for (int tri = 0; tri < 2; ++tri) {
                PARTICLE_G* p = static_cast<PARTICLE_G*>(screenShards->take(1));
                if (!p)
                    return;
                start(p, tri == 0 ? gx : gx - 0.5f, gy, 3.0f);
                // Lets the break run outwards from the impact: a cell 400 pixels away waits half a
                // second.
                p->holdDelay = d / 800.0f;
                p->vx = 256.0f * nx;
                p->vy = 256.0f * ny - 256.0f;
                p->gravity = 200.0f;
                p->drag = 0.0f;
                p->birthSize = p->deathSize = 0.0f;
                p->spin = p->vx < 0.0f ? -1.0f : 1.0f;
                p->birthColour = 0xFFFFFFFFu;
                p->deathColour = tri == 0 ? 0xFFFFFFFFu : 0x05FFFFFFu;
                for (int v = 0; v < 3; ++v) {
                    // Corners are stored relative to the centre, in pixels, while the texture
                    // coordinates stay absolute.
                    p->corners[v][0] = screen[tri][v][0] - gx;
                    p->corners[v][1] = screen[tri][v][1] - gy;
                    p->uvs[v][0] = tex[tri][v][0];
                    p->uvs[v][1] = k * tex[tri][v][1];
                }
            }
        }
}

namespace {

void cutImage(QMSprite* image, float x, float y, const UIrect& dst, const UIrect& src, float hold,
              const ShapeSet& shape, bool squares, float speed)
{
    if (!imageShards)
        return;
    // The scales turn source pixels into texture coordinates; without an image they fall back to
    // 1.
    float us = image ? image->uScale : 1.0f, vs = image ? image->vScale : 1.0f;
    for (int i = 0; i < shape.count(); ++i) {
        const ShapePiece* piece = shape.piece(i);
        float px = piece->x, py = piece->y;
        // Chosen once per piece and given to all of its triangles, so that a piece flies as one.
        float vx, vy, spin;
        if (squares) {
            vx = 200.0f * speed;
            vy = 0.0f;
            spin = vx >= 0.0f ? -4.0f : 4.0f;
        } else {
            // Pieces fly away from the middle of the image: px = 0.5 adds 100 to the sideways
            // speed before scaling. py counts upwards, so higher pieces get the stronger upward
            // throw. Speed scales only the sideways part.
            vx = speed * (100.0f * frand01() - 50.0f + 200.0f * px);
            vy = 100.0f * frand01() - 50.0f + 100.0f * std::fabs(px) - 200.0f - 200.0f * py;
            spin = vx < 0.0f ? 2.0f : -2.0f;
        }
        for (int k = 0; k < piece->count; ++k) {
            PARTICLE_G* p = static_cast<PARTICLE_G*>(imageShards->take(1));
            // Leaves only this piece; the loop still goes on to the next one.
            if (!p)
                break;
            const ShapeTriangle& tri = piece->triangles[k];
            p->sprite = image;
            for (int v = 0; v < 3; ++v) {
                p->corners[v][0] = dst.w * tri.X[v];
                p->corners[v][1] = dst.h * tri.Y[v];
                // Shape coordinates are centred on the image, hence the 0.5. With px = 0.25, X =
                // -0.05 and a source 32 wide starting at 64, the sample lies at 0.7 x 32 + 64 =
                // 86.4 pixels before scaling.
                p->uvs[v][0] = ((px + tri.X[v] + 0.5f) * src.w + src.x) * us;
                p->uvs[v][1] = ((tri.Y[v] - py + 0.5f) * src.h + src.y) * vs;
            }
            // y subtracts where x adds, because py points up and screen y points down.
            start(p, x + px * dst.w + dst.x, y - py * dst.h + dst.y, 3.0f);
            p->holdDelay = hold;
            p->vx = vx;
            p->vy = vy;
            p->gravity = 100.0f;
            p->drag = 0.0f;
            p->birthSize = p->deathSize = 0.0f;
            p->spin = spin;
            p->birthColour = 0xFFFFFFFFu;
            p->deathColour = 0x00FFFFFFu;
        }
    }
}

} // namespace

void shatterImage(QMSprite* image, float x, float y, const UIrect& dst, const UIrect& src, float hold, float speed,
                  const ShapeSet* shape)
{
    const ShapeSet* s = shape ? shape : breakShape;
    if (!s)
        return;
    cutImage(image, x, y, dst, src, hold, *s, false, speed);
}

ParticleMgr* shatterImageSquares(QMSprite* image, float x, float y, const UIrect& dst, const UIrect& src, float hold,
                                 float speed)
{
    // Tested before cutting, so a null result means nothing was spawned.
    if (!squareShape || squareShape->count() == 0)
        return nullptr;
    cutImage(image, x, y, dst, src, hold, *squareShape, true, speed);
    return imageShards;
}
