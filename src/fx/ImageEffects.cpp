/*
 * Two self-contained effects: a picture that changes scale and fades within a second, and a
 * tumbling lava fragment that trails smoke. For both, update advances the state and returns false
 * once the effect is over, and draw only reads that state.
 */
#include "fx/ImageEffects.h"

#include "engine/Random.h"
#include "fx/FxGlobals.h"
#include "fx/Particles.h"
#include "render/QMGraphics.h"
#include "render/QMSprite.h"

EFFECT_ExpImage::EFFECT_ExpImage(QMSprite* pic, const UIrect& r, float px, float py, float from, float to)
    : picture(pic), src(r), fromScale(from), toScale(to)
{
    x = px;
    y = py;
}

bool EFFECT_ExpImage::update(float dt)
{
    t += dt;
    return t <= 1.0f;
}

float EFFECT_ExpImage::alpha() const
{
    // Opaque for the first half, then a straight fade: t = 0.75 gives 0.5. The clamp covers a t
    // that has run past 1.
    float a = t <= 0.5f ? 1.0f : 2.0f * (1.0f - t);
    return a < 0.0f ? 0.0f : (a > 1.0f ? 1.0f : a);
}

void EFFECT_ExpImage::draw(QMGraphics* g)
{
    float s = fromScale + (toScale - fromScale) * t;
    float hw = src.w * s / 2.0f, hh = src.h * s / 2.0f;
    uint32_t a = static_cast<uint32_t>(static_cast<int>(255.0f * alpha())) << 24;
    if (picture)
        picture->blendMode = BlendAlpha;
    g->setBlendMode(BlendLocked);
    g->setBlendMode(BlendUnlock);
    // Four black copies, each shifted one pixel diagonally, form an outline. They have to be drawn
    // before the white-tinted picture, which covers their middle.
    const float offsets[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (const auto& o : offsets)
        g->drawSpriteCoordsColour(picture, a, x - hw + o[0], y - hh + o[1], x + hw + o[0], y + hh + o[1], src.x, src.y,
                                  src.x + src.w, src.y + src.h);
    g->drawSpriteCoordsColour(picture, a | 0x00FFFFFFu, x - hw, y - hh, x + hw, y + hh, src.x, src.y, src.x + src.w,
                              src.y + src.h);
}

EFFECT_Debris::EFFECT_Debris(float px, float py, float power, float d)
{
    x = px;
    y = py;
    delay = d;
    float u = frand(1.0f);
    // Sideways speed lies between -power and +power, and the upward speed between one and two
    // times power.
    vx = (2.0f * u - 1.0f) * power;
    vy = -(1.0f + frand(1.0f)) * power;
    frame = 32.0f * frand(1.0f);
}

bool EFFECT_Debris::update(float dt)
{
    vx -= 0.15f * dt * vx;
    vy += dt * (600.0f - 0.15f * vy);
    x += vx * dt;
    y += vy * dt;
    // There is no limit at the top, because a fragment thrown above the screen falls back into
    // view.
    if (y > 700.0f || x < -100.0f || x > 900.0f)
        return false;
    t += dt;
    // Faster fragments tumble and smoke more: at speed 50, h is 2.5, which means 2.5 frames a
    // second and a puff after about 0.1 to 0.3 seconds.
    float h = 0.001f * (vx * vx + vy * vy);
    frame += h * dt;
    // Frame 32 would fall off the 8 x 4 sheet.
    if (frame >= 32.0f)
        frame = 0.0f;
    if (h * (t - lastPuff) > 0.25f + 0.5f * frand(1.0f)) {
        lastPuff = t;
        if (lavaParticles) {
            if (PARTICLE* p = lavaParticles->take(1)) {
                p->x = p->trailX = x;
                p->y = p->trailY = y;
                p->vx = 0.0f;
                p->vy = -1.0f;
                p->life = 0.7f;
                p->lifetime = 0.75f;
                p->decayRate = 1.3333333f;
                p->gravity = -10.0f;
                p->birthSize = 4.0f;
                p->deathSize = 28.0f;
                p->drag = 3.0f;
                float a = frand(3.0f);
                p->angle = a;
                p->spin = frand(0.5f) + a - 0.25f;
                p->birthColour = 0xFFFFFFFFu;
                p->deathColour = 0x40FFFFFFu;
            }
        }
    }
    return true;
}

void EFFECT_Debris::draw(QMGraphics* g)
{
    g->setBlendMode(BlendLocked | BlendAdditive);
    int n = static_cast<int>(frame);
    n = n < 0 ? 0 : (n > 31 ? 31 : n);
    // The sheet has eight frames to a row, so frame 13 is column 5 of row 1, at (160, 32).
    float u = 32.0f * static_cast<float>(n % 8), v = 32.0f * static_cast<float>(n / 8);
    g->drawSpriteCoordsColour(debrisSprite, 0xFFDC914Au, x - 10, y - 10, x + 10, y + 10, u, v, u + 32.0f, v + 32.0f);
}
