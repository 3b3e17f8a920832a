/*
 * Reads firework shapes and runs fixed arrays of fragments in which slots 0 to count - 1 are live:
 * push fills the slot at count, and remove closes a gap with the last live record, so order is not
 * kept. PMgr2D::update ages, moves and drops fragments, and a bursting one pushes a whole shape
 * into its own pool. The two draws that collect quads share one file-wide table, which
 * drawCollected draws upright, then mirrored, and empties.
 */
#include "fx/Fireworks.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "audio/QMActiveWave.h"
#include "engine/Exception.h"
#include "engine/QMBuffer.h"
#include "engine/Random.h"
#include "fx/FxGlobals.h"
#include "fx/FxHooks.h"
#include "fx/Particles.h"
#include "render/Colour.h"
#include "render/QMGraphics.h"
#include "render/QMSprite.h"

const char* const kFireworkShapeNames[24] = {"big ball", "circle",    "ring_h", "ring_v",  "banana",   "bee",
                                             "bomb",     "butterfly", "croc",   "dolphin", "elephant", "flower",
                                             "frog",     "giraffe",   "hippo",  "lion",    "monkey",   "parrot",
                                             "penguin",  "sheep",     "snake",  "morlop",  "star",     "wolf"};

namespace {

PMgr_Expl2D rocketSparksPool(256);
PMgr_Expl2Dline rocketSparkLinesPool(256);
PMgr_Expl2D_Ref fireworkFragmentsPool(512);
PMgr_Expl2Dline fireworkLinesPool(256);
PMgr_Expl2D_Sparkles fireworkSparklesPool(256);

} // namespace

PMgr_Expl2D* rocketSparks = &rocketSparksPool;
PMgr_Expl2Dline* rocketSparkLines = &rocketSparkLinesPool;
PMgr_Expl2D_Ref* fireworkFragments = &fireworkFragmentsPool;
PMgr_Expl2Dline* fireworkLines = &fireworkLinesPool;
PMgr_Expl2D_Sparkles* fireworkSparkles = &fireworkSparklesPool;

FireworkShape* fireworkShapes[kFireworkShapeSlots] = {};
int fireworkShapeCount = 0;
QMWave* distantPopSample = nullptr;
QMWave* crackleSamples[2] = {};

// ------------------------------------------------------------------ reader

FireworkShape* loadFireworkShape(QMBuffer& in)
{
    // The unique_ptr frees a half-read shape on every failing path; on success the caller takes
    // ownership. A count of 0 gives a valid shape with null points.
    auto shape = std::make_unique<FireworkShape>();
    try {
        int n = in.readU16();
        if (static_cast<int64_t>(n) * 8 > in.remaining())
            return nullptr;
        if (n > 0) {
            shape->points = new float[n][2]();
            shape->count = n;
            for (int i = 0; i < n; ++i) {
                shape->points[i][0] = in.readFloat();
                shape->points[i][1] = in.readFloat();
            }
        }
    } catch (IOException* e) {
        deleteException(e);
        return nullptr;
    }
    return shape.release();
}

// ------------------------------------------------------------------ pools

namespace {

int alphaOf(uint32_t colour) { return static_cast<int>(colour >> 24); }

} // namespace

void playDelayedSfx(QMWave* sample, float volume, float pitch, uint32_t frames)
{
    if (QMActiveWave* v = fxHooks().playVoice(sample, false, volume, pitch))
        v->startDelayFrames += frames;
}

PMgr2D::PMgr2D(int cap) : capacity(cap > 0 ? cap : 0) { fragments = capacity ? new Fragment2D[capacity] : nullptr; }

PMgr2D::~PMgr2D() { delete[] fragments; }

void PMgr2D::update(float dt)
{
    const float W = static_cast<float>(fxScreenWidth());
    const float H = static_cast<float>(fxScreenHeight());
    int i = 0;
    // count is read afresh each round, so fragments pushed by a burst are updated in this same
    // pass. After a remove, i stays, because the former last record may now sit in slot i and has
    // not been updated yet.
    while (i < count) {
        Fragment2D& f = fragments[i];
        if (f.delay > 0.0f) {
            f.delay -= dt;
            ++i;
            continue;
        }
        // Shrinking, trail and drag work per step, not per second: after 60 steps a fragment has
        // about 55% of its size, whatever dt was.
        f.size *= 0.99f;
        float oldLife = f.life;
        f.life -= dt;
        // True only in the step where life crosses burstTime: with 0.25, going from 0.26 to 0.24
        // fires, and the next step does not because oldLife is already below. The flag can thus
        // stay set, and drawReflectedSparkles keeps reading it.
        if (f.burst && f.life < f.burstTime && f.burstTime <= oldLife) {
            playDelayedSfx(distantPopSample, 0.5f, 0.9f + 0.2f * unitRand(), 3000);
            if (frand01() < 0.5f) {
                int k = static_cast<int>(2.0f * unitRand());
                playDelayedSfx(crackleSamples[k], 0.5f, 1.0f, 4000);
            }
            int index;
            if (frand01() > 0.1f)
                index = static_cast<int>(4.0f * unitRand());
            else
                index = 4 + static_cast<int>(unitRand() * static_cast<float>(fireworkShapeCount - 4));
            // With 24 shapes, a unitRand of 0.5 in the rarer branch gives 4 + 10 = 14. With four
            // or fewer, that branch lands past the end: the pop has been asked for, but no shape
            // opens.
            const FireworkShape* shape = index >= 0 && index < fireworkShapeCount && index < kFireworkShapeSlots
                                             ? fireworkShapes[index]
                                             : nullptr;
            // A shape opens whole or not at all. The bursting fragment still holds its own slot,
            // so a 512-slot pool has room for at most 511 points.
            if (shape && capacity - count >= shape->count) {
                // The pushes below write past the live part only, so f stays put.
                const Fragment2D src = f;
                for (int p = 0; p < shape->count; ++p) {
                    float px = shape->points[p][0], py = shape->points[p][1];
                    // Velocity is proportional to the point, so the cloud spreads as a growing
                    // copy of the shape. Point (0.5, -0.5) on a resting fragment gives vx 128 and
                    // vy -128 - 64 = -192; the 64 lifts the whole shape.
                    float vx = src.vx + 256.0f * px, vy = src.vy + 256.0f * py - 64.0f;
                    int alpha = 64 + static_cast<int>(128.0f * unitRand());
                    float life = 2.0f + unitRand();
                    float size = 8.0f + 2.0f * unitRand();
                    if (!push(src.sprite, src.srcRect, src.x, src.y, vx, vy, withAlpha(src.colour, alpha), 0.0f, size,
                              life, 0.04f))
                        break;
                    if (p % 2 == 0) {
                        uint32_t colour = frand01() < 0.5f ? 0xFFFFFF00u : src.colour;
                        float sl = 2.0f + 2.0f * unitRand();
                        float ss = 10.0f + 2.0f * unitRand();
                        fireworkSparkles->push(src.sprite, UIrect{0, 64, 32, 32}, src.x, src.y, 0.75f * vx, 0.75f * vy,
                                               colour, 0.0f, ss, sl, 0.04f);
                    }
                }
            }
        }
        Fragment2D& g = fragments[i];
        if (g.life <= 0.0f) {
            remove(i);
            continue;
        }
        g.vy += 100.0f * dt;
        // The trail point closes 5% of the gap each step, so at a steady 2 pixels a step it ends
        // up about 40 pixels behind.
        g.trailX = 0.95f * g.trailX + 0.05f * g.x;
        g.trailY = 0.95f * g.trailY + 0.05f * g.y;
        g.x += g.vx * dt;
        g.y += g.vy * dt;
        g.vx *= 1.0f - g.drag;
        g.vy *= 1.0f - g.drag;
        // size is half the side, so a fragment goes only once its whole square is outside. Leaving
        // by the top counts too, although gravity might bring it back.
        if (g.y < -g.size || g.x < -g.size || g.x > W + g.size || g.y > H + g.size) {
            remove(i);
            continue;
        }
        ++i;
    }
}

Fragment2D* PMgr2D::push(QMSprite* sprite, const UIrect& src, float x, float y, float vx, float vy, uint32_t colour,
                         float delay, float size, float life, float drag)
{
    if (count >= capacity)
        return nullptr;
    Fragment2D& f = fragments[count++];
    f.delay = delay;
    f.size = size;
    f.startX = f.x = f.trailX = x;
    f.startY = f.y = f.trailY = y;
    // Slots are reused, so every field is set again. A caller that wants a burst or the rising
    // fade sets it on the returned record at once, since a later remove may move the record.
    f.burst = 0;
    f.burstTime = 0.25f;
    f.vx = vx;
    f.vy = vy;
    f.colour = colour;
    f.drag = drag;
    f.life = f.totalLife = life;
    f.spare0 = f.spare1 = 0.0f;
    f.fadeMode = 0;
    f.sprite = sprite;
    f.srcRect = src;
    return &f;
}

void PMgr2D::remove(int i)
{
    if (i < 0 || i >= count)
        return;
    if (i != count - 1)
        fragments[i] = fragments[count - 1];
    --count;
}

float PMgr_Expl2D::brightness(const Fragment2D& f)
{
    float t = f.totalLife > 0.0f ? std::min(f.life / f.totalLife, 1.0f) : 0.0f;
    if (f.fadeMode == 0)
        return t;
    // t runs from 1 down to 0, so this rises from dark to full at half life and falls again: 0.75
    // gives 0.5, 0.5 gives 1, 0.25 gives 0.5.
    return t <= 0.5f ? 2.0f * t : 2.0f * (1.0f - t);
}

void PMgr_Expl2D::draw(QMGraphics* g)
{
    g->setBlendMode(blendMode);
    for (int i = 0; i < count; ++i) {
        const Fragment2D& f = fragments[i];
        if (f.delay > 0.0f)
            continue;
        int a = static_cast<int>(brightness(f) * static_cast<float>(alphaOf(f.colour)));
        g->drawSpriteCoordsColour(f.sprite, withAlpha(f.colour, a), f.x - f.size, f.y - f.size, f.x + f.size,
                                  f.y + f.size, f.srcRect.x, f.srcRect.y, f.srcRect.x + f.srcRect.w,
                                  f.srcRect.y + f.srcRect.h);
    }
    g->setBlendMode(BlendUnlock);
}

void PMgr_Expl2Dline::draw(QMGraphics* g)
{
    g->setBlendMode(blendMode);
    for (int i = 0; i < count; ++i) {
        const Fragment2D& f = fragments[i];
        if (f.delay > 0.0f)
            continue;
        int b = static_cast<int>(brightness(f) * static_cast<float>(alphaOf(f.colour)));
        g->drawLineGradient(withAlpha(f.colour, b / 2), withAlpha(f.colour, b), f.x, f.y, f.trailX, f.trailY);
    }
    g->setBlendMode(BlendUnlock);
}

// ------------------------------------------------------------------ reflections

namespace {

// Corners run top left, top right, bottom left, bottom right of the source picture, not round the
// outline; emitQuad depends on that order.
struct ReflectionQuad {
    float p[4][2];
    uint32_t colour;
    UIrect src;
};

ReflectionQuad reflectionQuads[kReflectionQuads];
int reflectionQuadCount = 0;

void addQuad(const float p[4][2], uint32_t colour, const UIrect& src)
{
    // Two quads per fragment can outgrow the table; the rest are dropped.
    if (reflectionQuadCount >= kReflectionQuads)
        return;
    ReflectionQuad& q = reflectionQuads[reflectionQuadCount++];
    for (int k = 0; k < 4; ++k) {
        q.p[k][0] = p[k][0];
        q.p[k][1] = p[k][1];
    }
    q.colour = colour;
    q.src = src;
}

void emitQuad(QMGraphics* g, const ReflectionQuad& q, QMSprite* sprite)
{
    float us = sprite ? sprite->uScale : 1.0f, vs = sprite ? sprite->vScale : 1.0f;
    float s0 = q.src.x * us, t0 = q.src.y * vs;
    float s1 = (q.src.x + q.src.w) * us, t1 = (q.src.y + q.src.h) * vs;
    const uint32_t c[3] = {q.colour, q.colour, q.colour};
    const float a[3][2] = {{q.p[0][0], q.p[0][1]}, {q.p[1][0], q.p[1][1]}, {q.p[2][0], q.p[2][1]}};
    const float ua[3][2] = {{s0, t0}, {s1, t0}, {s0, t1}};
    drawTexturedTriangle(g, a, ua, c);
    const float b[3][2] = {{q.p[1][0], q.p[1][1]}, {q.p[3][0], q.p[3][1]}, {q.p[2][0], q.p[2][1]}};
    const float ub[3][2] = {{s1, t0}, {s1, t1}, {s0, t1}};
    drawTexturedTriangle(g, b, ub, c);
}

// Draws the collected quads above the horizon, then their mirror below it.
void drawCollected(QMGraphics* g, QMSprite* sprite, float M, float S)
{
    if (reflectionQuadCount > 0) {
        g->setClipRect(0, 0, 800, static_cast<int>(M));
        g->beginTriangles(2 * reflectionQuadCount, sprite);
        for (int i = 0; i < reflectionQuadCount; ++i) {
            ReflectionQuad& q = reflectionQuads[i];
            emitQuad(g, q, sprite);
            // Below the horizon the factor passes 1; the channel stays a byte.
            float k = M != 0.0f ? std::max(0.0f, 1.0f - (M - q.p[0][1]) / M) : 0.0f;
            int alpha = static_cast<int>(static_cast<float>(alphaOf(q.colour)) * k);
            q.colour = withAlpha(q.colour, alpha);
            // Height above the horizon is scaled into M..S: with M = 400 and S = 600, y = 300
            // lands at 450 and y = 0 at 600. An M of 0 would divide by zero, so the corners then
            // collapse onto the horizon.
            for (int c = 0; c < 4; ++c)
                q.p[c][1] = M != 0.0f ? M + (S - M) * (M - q.p[c][1]) / M : M;
        }
        g->endTriangles();
        g->setClipRect(0, static_cast<int>(M), 800, static_cast<int>(600.0f - M));
        g->beginTriangles(2 * reflectionQuadCount, sprite);
        for (int i = 0; i < reflectionQuadCount; ++i)
            emitQuad(g, reflectionQuads[i], sprite);
        g->endTriangles();
        g->setClipRect(0, 0, 800, 600);
        // Drawn: nothing stays queued between draws.
        reflectionQuadCount = 0;
    }
    g->setBlendMode(BlendLocked);
    g->setBlendMode(BlendUnlock);
}

// Both reflected draws batch with the picture of the pool's first fragment,
// shown or still waiting.
QMSprite* startCollecting(QMGraphics* g, const Fragment2D* fragments, int count)
{
    g->setBlendMode(BlendLocked | BlendAdditive);
    reflectionQuadCount = 0;
    return count > 0 ? fragments[0].sprite : nullptr;
}

} // namespace

void PMgr_Expl2D::drawReflected(QMGraphics* g, float M, float S)
{
    QMSprite* sprite = startCollecting(g, fragments, count);
    for (int i = 0; i < count; ++i) {
        const Fragment2D& f = fragments[i];
        if (f.delay > 0.0f)
            continue;
        // Ten twinkles over a life: the fraction of u is folded into a rise and fall between 0 and
        // 0.5, then doubled. Life at 0.53 of the total gives u = 5.3 and 0.6 of the alpha; 0.58
        // gives 0.4.
        float u = f.totalLife > 0.0f ? 10.0f * f.life / f.totalLife : 0.0f;
        float fr = u - std::trunc(u);
        if (fr > 0.5f)
            fr = 1.0f - fr;
        int alpha = static_cast<int>(static_cast<float>(alphaOf(f.colour)) * 2.0f * fr);
        // The angle is 0.1 radian per pixel of y, so the square turns as it rises or falls, and
        // the sign of vx picks the direction; no spin has to be stored.
        float th = (f.vx >= 0.0f ? 1.0f : -1.0f) * std::fabs(f.y) * -0.1f;
        float c = std::cos(th), s = std::sin(th);
        const float local[4][2] = {{-f.size, -f.size}, {f.size, -f.size}, {-f.size, f.size}, {f.size, f.size}};
        float p[4][2];
        for (int k = 0; k < 4; ++k) {
            float cx = local[k][0], cy = local[k][1];
            p[k][0] = f.x + cx * c + cy * s;
            p[k][1] = f.y + cy * c - cx * s;
        }
        addQuad(p, withAlpha(f.colour, alpha), f.srcRect);
    }
    drawCollected(g, sprite, M, S);
}

void PMgr_Expl2D::drawReflectedSparkles(QMGraphics* g, float M, float S)
{
    QMSprite* sprite = startCollecting(g, fragments, count);
    for (int i = 0; i < count; ++i) {
        const Fragment2D& f = fragments[i];
        if (f.delay > 0.0f)
            continue;
        float t = f.totalLife > 0.0f ? std::min(f.life / f.totalLife, 1.0f) : 0.0f;
        float fa;
        // Unlike brightness, fade mode 0 stays full here until the last quarter: t = 0.125 gives
        // 0.5.
        if (f.fadeMode)
            fa = t <= 0.5f ? 2.0f * t : 2.0f * (1.0f - t);
        else
            fa = t <= 0.25f ? 4.0f * t : 1.0f;
        int dim = std::clamp(static_cast<int>(255.0f * (1.0f - fa)), 0, 255);
        uint32_t colour = 0;
        // dim is subtracted from all four bytes, alpha included, so weak channels reach 0 first:
        // fa = 0.5 gives dim 127, which leaves 73 of 200 and nothing of 100.
        for (int shift = 0; shift < 32; shift += 8) {
            int v = std::max(0, static_cast<int>((f.colour >> shift) & 0xFF) - dim);
            if (f.burst)
                v = std::min(255, 2 * v);
            colour |= static_cast<uint32_t>(v) << shift;
        }
        float dx = f.trailX - f.x, dy = f.trailY - f.y;
        float L = std::sqrt(dx * dx + dy * dy);
        // A fresh fragment has its trail at its own place, so L is 0 and all four corners meet in
        // one point: the streak has no area until it moves.
        if (L > 0.0f)
            dx /= L, dy /= L;
        float w = 8.0f * fa;
        float l = std::max(L - w, w);
        // A kite: w ahead, w to each side, and l back towards the trail point. L = 40 with w = 8
        // gives l = 32; a short trail falls back to l = w, a square.
        const float p[4][2] = {{f.x - w * dx, f.y - w * dy},
                               {f.x - w * dy, f.y + w * dx},
                               {f.x + w * dy, f.y - w * dx},
                               {f.x + l * dx, f.y + l * dy}};
        addQuad(p, colour, f.srcRect);
        if (f.burst) {
            const float q[4][2] = {{f.x - w, f.y - w}, {f.x + w, f.y - w}, {f.x - w, f.y + w}, {f.x + w, f.y + w}};
            addQuad(q, colour, f.srcRect);
        }
    }
    drawCollected(g, sprite, M, S);
}

void PMgr_Expl2D::drawReflectedRects(QMGraphics* g, float M, float k)
{
    g->setBlendMode(blendMode);
    for (int i = 0; i < count; ++i) {
        const Fragment2D& f = fragments[i];
        if (f.delay > 0.0f)
            continue;
        int o = static_cast<int>(brightness(f) * static_cast<float>(alphaOf(f.colour)));
        g->drawLineColour(withAlpha(f.colour, o), f.x, f.y, f.trailX, f.trailY);
        // With M = 400 and k = 0.5, y = 300 mirrors to 450. Mirrors within f.size of the horizon
        // are skipped. The sprite appears only in the reflection; above it there is just the line.
        // This draw bypasses the shared quad table.
        float my = M + k * (M - f.y);
        if (my > M + f.size) {
            uint32_t c = withAlpha(f.colour, o / 2);
            g->drawLineColour(c, f.x, my, f.trailX, M + k * (M - f.trailY));
            g->drawSpriteCoordsColour(f.sprite, c, f.x - f.size, my - k * f.size, f.x + f.size, my + k * f.size,
                                      f.srcRect.x, f.srcRect.y, f.srcRect.x + f.srcRect.w, f.srcRect.y + f.srcRect.h);
        }
    }
    g->setBlendMode(BlendUnlock);
}
