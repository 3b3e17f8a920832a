#pragma once
// Screen transitions. The outgoing screen draws itself into snapshotSprite
// first; these effects then show the snapshot going away on layer 7, which
// every screen draws on top of its scene, so the new screen shows through.
#include <cstdint>

#include "fx/Effect.h"
#include "fx/FxPool.h"

// The snapshot up to a 64-pixel soft edge that moves from 1.25 to -0.25
// screen widths, one width a second.
class EFFECT_Wipe : public FxPooled<EFFECT_Wipe, 1, EFFECT> {
public:
    EFFECT_Wipe();
    bool update(float dt) override;
    void draw(QMGraphics* g) override;
    float edge() const { return t; }
};

// The snapshot growing to twice its size (zoom in) or shrinking to nothing
// while it turns and fades out, in one second.
class EFFECT_Zoom : public FxPooled<EFFECT_Zoom, 1, EFFECT> {
public:
    EFFECT_Zoom(bool zoomIn, float spinRate);
    bool update(float dt) override;
    void draw(QMGraphics* g) override;

    bool zoomIn;
    float angle = 0.0f;
    float spinRate;
};

// One piece of the shattered snapshot: it shows its patch of the old screen,
// cross-fades into a tinted flower once it starts moving, and falls away.
class EFFECT_ShatterFlower : public FxPooled<EFFECT_ShatterFlower, 32, EFFECT> {
public:
    EFFECT_ShatterFlower(float delay, float cx, float cy, float width, float height, float vx, float vy);
    bool update(float dt) override;
    void draw(QMGraphics* g) override;

    float width, height;
    float vx, vy;
    float gravity = 100.0f;
    float drag = 1.0f;
    float angle = 0.0f;
    float fadeTotal = 0.5f;
    float fade = 0.5f;
    float texRect[4] = {0, 0, 1, 1}; // left, top, right, bottom as fractions of the texture
    uint32_t tint;
    float flipX, flipY; // -1 or +1
};

// 99 flower pieces flying away from (x, y), the nearer ones first.
void shatterScreen(float x, float y);
// The snapshot broken into triangle particles; nothing without a snapshot.
void screenBreakupFromSnapshot(float x, float y);
