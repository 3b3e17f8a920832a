/*
 * Replaces the old screen by animating its snapshot: a wipe with a soft edge, a spinning zoom, or
 * a shatter into flower pieces. In each effect update advances the clock and returns false once it
 * has finished, while draw only reads the state that update left. shatterScreen lays a grid of
 * flower pieces over an 800 by 600 screen and hands each one to addEffect. The pieces wait, then
 * fly off while their patch of the snapshot fades into a tinted flower.
 */
#include "fx/Transitions.h"

#include <cmath>

#include "engine/Random.h"
#include "fx/FxGlobals.h"
#include "fx/FxHooks.h"
#include "fx/FxHub.h"
#include "fx/FxUi.h"
#include "fx/Particles.h"
#include "fx/ShapeSet.h"
#include "render/GDMath.h"
#include "render/QMGraphics.h"
#include "render/QMSprite.h"

namespace {

// Source rectangles address the whole snapshot as 512 by 512 whatever the screen size, so a
// fraction of the screen times this gives the source position.
constexpr float kSnapshotTexels = 512.0f;

// Turns the offset (ox, oy) about (cx, cy). The caller passes the cosine and sine, so one pair
// serves all corners of a shape.
Vec2 turned(float cx, float cy, float ox, float oy, float c, float s)
{
    return Vec2(cx + ox * c - oy * s, cy + ox * s + oy * c);
}

} // namespace

// ------------------------------------------------------------------ wipe

EFFECT_Wipe::EFFECT_Wipe() { t = 1.25f; }

// The edge e sweeps from right to left as t falls from 1.25 to -0.25. At W = 800 it goes from 1000
// to -200, so it starts and ends outside the screen.
bool EFFECT_Wipe::update(float dt)
{
    t -= dt;
    float W = static_cast<float>(fxScreenWidth()), H = static_cast<float>(fxScreenHeight());
    float e = t * W;
    for (int i = 0; i < 8 && wipeParticles; ++i) {
        PARTICLE* p = wipeParticles->take(1);
        if (!p)
            break;
        // For unitRand from 0 to 1 this is 64 to 96 pixels left of the edge, just beyond the
        // 64-pixel fading band that draw puts there.
        p->x = p->trailX = e - 64.0f - 32.0f * unitRand();
        p->y = p->trailY = H * unitRand();
        p->vx = -128.0f;
        p->vy = -32.0f - 128.0f * unitRand();
        p->life = 1.0f;
        p->lifetime = 0.25f;
        p->decayRate = 4.0f;
        p->gravity = 0.0f;
        p->drag = 0.0f;
        p->birthSize = 32.0f;
        p->deathSize = 128.0f;
        p->angle = 6.2831855f * unitRand();
        p->spin = 0.5f;
        p->birthColour = 0x80FFFF40u;
        p->deathColour = 0x00FF0000u;
    }
    return t > -0.25f;
}

void EFFECT_Wipe::draw(QMGraphics* g)
{
    float W = static_cast<float>(fxScreenWidth()), H = static_cast<float>(fxScreenHeight());
    float e = t * W;
    // The band's left end as a fraction of the width: with W = 800 and t = 0.5, l is 0.42 and the
    // solid part takes 215 of the 512 source columns.
    float l = t - 64.0f / W;
    g->drawSpritePointsSub(snapshotSprite, Vec2(0, 0), Vec2(e - 64.0f, 0), Vec2(0, H), Vec2(e - 64.0f, H),
                           UIrect{0, 0, kSnapshotTexels * l, kSnapshotTexels});
    // Corners go top left, top right, bottom left, bottom right, so the left side is opaque and
    // the right side clear.
    const Colour band[4] = {0xFFFFFFFFu, 0x00FFFFFFu, 0xFFFFFFFFu, 0x00FFFFFFu};
    g->drawSpritePointsSubColours(snapshotSprite, band, Vec2(e - 64.0f, 0), Vec2(e, 0), Vec2(e - 64.0f, H), Vec2(e, H),
                                  UIrect{kSnapshotTexels * l, 0, kSnapshotTexels * 64.0f / W, kSnapshotTexels});
}

// ------------------------------------------------------------------ zoom

EFFECT_Zoom::EFFECT_Zoom(bool in, float rate) : zoomIn(in), spinRate(rate) {}

bool EFFECT_Zoom::update(float dt)
{
    t += dt;
    angle += spinRate * dt;
    return t < 1.0f;
}

void EFFECT_Zoom::draw(QMGraphics* g)
{
    float W = static_cast<float>(fxScreenWidth()), H = static_cast<float>(fxScreenHeight());
    // Grows from full size to double, or shrinks to nothing.
    float k = zoomIn ? 1.0f + t : 1.0f - t;
    float hw = W / 2.0f * k, hh = H / 2.0f * k;
    float c = std::cos(angle), s = std::sin(angle);
    float a = 1.0f - t;
    // The last step can carry t past 1; without the clamp a negative alpha would spill into a
    // wrong top byte.
    uint32_t colour = (static_cast<uint32_t>(static_cast<int>(255.0f * (a < 0 ? 0 : a))) << 24) | 0x00FFFFFFu;
    g->drawSpritePointsSubColour(snapshotSprite, colour, turned(W / 2, H / 2, -hw, -hh, c, s),
                                 turned(W / 2, H / 2, hw, -hh, c, s), turned(W / 2, H / 2, -hw, hh, c, s),
                                 turned(W / 2, H / 2, hw, hh, c, s), UIrect{0, 0, kSnapshotTexels, kSnapshotTexels});
}

// ------------------------------------------------------------------ shatter

namespace {
const uint32_t kTints[6] = {0xFFFFC0C0u, 0xFFFFFFC0u, 0xFFC0C0FFu, 0xFFC0FFFFu, 0xFFFFC0FFu, 0xFFFFFFFFu};
}

EFFECT_ShatterFlower::EFFECT_ShatterFlower(float d, float cx, float cy, float w, float h, float pvx, float pvy)
    : width(w), height(h), vx(pvx), vy(pvy)
{
    x = cx;
    y = cy;
    t = 3.0f;
    delay = d;
    int k = static_cast<int>(6.0f * unitRand());
    // A unitRand of exactly 1 would give index 6, one past the last tint.
    tint = kTints[k < 0 ? 0 : (k > 5 ? 5 : k)];
    flipX = static_cast<int>(2.0f * unitRand()) == 0 ? -1.0f : 1.0f;
    flipY = static_cast<int>(2.0f * unitRand()) == 0 ? -1.0f : 1.0f;
}

bool EFFECT_ShatterFlower::update(float dt)
{
    // A waiting piece neither moves, fades nor ages, so it still covers its place on the screen.
    // The step that ends the delay does not move it either.
    if (delay > 0.0f) {
        delay -= dt;
        return true;
    }
    fade = fade - dt > 0.0f ? fade - dt : 0.0f;
    t -= dt;
    vy += dt * gravity * 20.0f;
    vx -= dt * vx * drag;
    vy -= dt * vy * drag;
    x += vx * dt;
    y += vy * dt;
    // Spin follows the sideways speed, so pieces flying left and right turn opposite ways; vx =
    // 128 gives 1.28 radians per unit of dt.
    angle += dt * vx * 0.01f;
    if (y > static_cast<float>(fxScreenHeight()) + height || t <= 0.0f)
        return false;
    return true;
}

void EFFECT_ShatterFlower::draw(QMGraphics* g)
{
    // The share of the snapshot patch still showing; the flower gets the rest, 1 - r.
    float r = fadeTotal > 0.0f ? fade / fadeTotal : 0.0f;
    float c = std::cos(angle), s = std::sin(angle);
    const float left = texRect[0], top = texRect[1], right = texRect[2], bottom = texRect[3];
    if (r > 0.0f && flowerShape) {
        uint32_t white = (static_cast<uint32_t>(static_cast<int>(255.0f * r)) << 24) | 0x00FFFFFFu;
        const uint32_t colours[3] = {white, white, white};
        for (int i = 0; i < flowerShape->count(); ++i) {
            const ShapePiece* piece = flowerShape->piece(i);
            if (piece->count <= 0)
                continue;
            g->beginTriangles(piece->count, snapshotSprite);
            for (int k = 0; k < piece->count; ++k) {
                const ShapeTriangle& tri = piece->triangles[k];
                float pts[3][2], uvs[3][2];
                for (int v = 0; v < 3; ++v) {
                    // Offsets are fractions of the piece's size: with no flip, sx = 0.5 lands half
                    // a width left of the centre and reads the left edge of texRect.
                    float sx = tri.X[v] * flipX, sy = tri.Y[v] * flipY;
                    Vec2 p = turned(x, y, -sx * width, -sy * height, c, s);
                    pts[v][0] = p.x;
                    pts[v][1] = p.y;
                    // The patch reads the snapshot the way it lies on screen:
                    // both axes run with the screen offsets. A v growing with
                    // sy would start every piece upside down over its place.
                    uvs[v][0] = left + (0.5f - sx) * (right - left);
                    uvs[v][1] = top + (0.5f - sy) * (bottom - top);
                }
                drawTexturedTriangle(g, pts, uvs, colours);
            }
            g->endTriangles();
        }
    }
    if (delay <= 0.0f && 1.0f - r > 0.0f) {
        const UIrect* src = fxRect(fxui::kFlowerRect);
        if (!src)
            return;
        float hw = 0.52f * width, hh = 0.55f * height;
        float cx = x - 8.0f * flipX * width / 256.0f, cy = y + 12.0f * flipY * width / 256.0f;
        // Swapping the signs of opposite corners mirrors the flower to match the flipped shape.
        float lx = flipX < 0 ? hw : -hw, rx = -lx;
        float ty = flipY < 0 ? hh : -hh, by = -ty;
        uint32_t colour = (tint & 0x00FFFFFFu) | (static_cast<uint32_t>(static_cast<int>(255.0f * (1.0f - r))) << 24);
        g->drawSpritePointsSubColour(fxImage(fxui::kFlower), colour, turned(cx, cy, lx, ty, c, s),
                                     turned(cx, cy, rx, ty, c, s), turned(cx, cy, lx, by, c, s),
                                     turned(cx, cy, rx, by, c, s), *src);
    }
}

void shatterScreen(float px, float py)
{
    // The 99 centres are 81.333 by 73.2 apart but the pieces measure 133.333 by 120, so neighbours
    // overlap and their irregular outlines leave fewer gaps.
    for (int j = 0; j <= 8; ++j)
        for (int i = 0; i <= 10; ++i) {
            float cx = 81.333f * static_cast<float>(i), cy = 73.2f * static_cast<float>(j);
            float dx = cx - px, dy = cy - py;
            float r = std::sqrt(dx * dx + dy * dy);
            // The piece at the point itself has no direction away from it: up.
            float nx = r > 0.0f ? dx / r : 0.0f, ny = r > 0.0f ? dy / r : -1.0f;
            float gk = 1.0f + unitRand();
            // The break spreads outwards from the point: a piece 400 pixels away waits 0.5. The
            // extra -128 lifts the burst, so a piece straight below the point starts with no
            // vertical speed and one straight above with -256 times gk.
            auto* piece = new EFFECT_ShatterFlower(r / 800.0f, cx, cy, 133.333f, 120.0f, 128.0f * nx * gk,
                                                   gk * (128.0f * ny - 128.0f));
            // Fractions of the snapshot, which pass 0..1 for the outer pieces: at cx = 0 the left
            // edge is about -0.083.
            piece->texRect[0] = (cx - 66.667f) / 800.0f;
            piece->texRect[1] = (cy - 60.0f) / 600.0f;
            piece->texRect[2] = piece->texRect[0] + 133.333f / 800.0f;
            piece->texRect[3] = piece->texRect[1] + 120.0f / 600.0f;
            addEffect(piece, 7, false);
        }
}

void screenBreakupFromSnapshot(float x, float y)
{
    if (snapshotSprite)
        screenBreakup(snapshotSprite, x, y);
}
