#pragma once
// Two building-block effects: a picture region that grows over one second
// with a thin black outline and fades out, and a burning rock fragment that
// falls with drag, tumbles through its frames and trails fireball smoke.
#include "fx/Effect.h"
#include "fx/FxPool.h"
#include "render/UIrect.h"

class EFFECT_ExpImage : public FxPooled<EFFECT_ExpImage, 16, EFFECT> {
public:
    EFFECT_ExpImage(QMSprite* picture, const UIrect& src, float x, float y, float fromScale, float toScale);
    bool update(float dt) override;
    void draw(QMGraphics* g) override;
    // Opaque for the first half second, then fading to nothing at one second.
    float alpha() const;

    QMSprite* picture;
    UIrect src;
    float fromScale, toScale;
};

class EFFECT_Debris : public FxPooled<EFFECT_Debris, 8, EFFECT> {
public:
    EFFECT_Debris(float x, float y, float power, float delay);
    bool update(float dt) override;
    void draw(QMGraphics* g) override;

    float vx, vy;
    float frame; // 0..32 through the 8 x 4 sheet
    float lastPuff = 0.0f;
};
