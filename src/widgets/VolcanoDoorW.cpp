/*
 * Runs and draws a challenge door that sits inside a placeholder widget. The placeholder is the
 * door's parent and matters throughout: its id picks the sign, and the pointer being over it is
 * what counts as hovering. Each update advances the opening, the hover glow, the swing phase and
 * the ray clock, and drawSelf mixes its layers from those values. Signs come from a table shared
 * by all doors and are looked up at each draw, so a sign registered later still reaches a door
 * that already exists.
 */
#include "widgets/VolcanoDoorW.h"

#include <algorithm>
#include <cmath>

#include "engine/Random.h"
#include "fx/FxUi.h"
#include "render/GDMath.h"
#include "render/QMGraphics.h"
#include "render/QMSprite.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "widgets/WidgetHelpers.h"

namespace {

constexpr float kPi = 3.14159265f;

uint32_t white(float a) { return packColour(1, 1, 1, std::clamp(a, 0.0f, 1.0f)); }

QMSprite* sheetOf(int i) { return uiResources ? uiResources->images.get(i) : nullptr; }
const UIrect* rectOf(int i) { return uiResources ? uiResources->rects.get(i) : nullptr; }

// A rectangle of the sheet at k times its size, turned by a degrees about
// (cx, cy) and centred at (cx, cy) + offset along the turned axes.
void drawTurned(QMGraphics* g, QMSprite* s, const UIrect* r, uint32_t colour, float cx, float cy, float halfW,
                float halfH, float k, float degrees)
{
    if (!s || !r)
        return;
    const float a = degrees * kPi / 180.0f, c = std::cos(a), n = std::sin(a);
    // With y growing downwards a positive angle turns counterclockwise: at 90 degrees the offset
    // (1, 0) goes to (0, -1), which is up.
    auto at = [&](float dx, float dy) { return Vec2{cx + k * (dx * c + dy * n), cy + k * (dy * c - dx * n)}; };
    g->drawSpritePointsSubColour(s, colour, at(-halfW, -halfH), at(halfW, -halfH), at(-halfW, halfH), at(halfW, halfH),
                                 *r);
}

void drawWhole(QMGraphics* g, QMSprite* s, const UIrect* r, uint32_t colour, float x0, float y0, float x1, float y1)
{
    if (s && r)
        g->drawSpriteCoordsColour(s, colour, x0, y0, x1, y1, r->x, r->y, r->x + r->w, r->y + r->h);
}

} // namespace

namespace {
// The games' doors' signs, by the door's placeholder.
KeyedTable<VolcanoDoorW::Sign, VolcanoDoorW::kSigns> signs;
} // namespace

VolcanoDoorW::Sign VolcanoDoorW::signFor(int id)
{
    using namespace uires;
    // The registered table is asked first, so an entry for a run door's id replaces that door's
    // built-in sign.
    if (const Sign* own = signs.find(id))
        return *own;
    switch (id) {
    case wid::W_DOOR_RUN_MEDIUM: return {img::IMG_SIGNS_A, rect::RECT_SIGN_RUN_MEDIUM, false, false};
    case wid::W_DOOR_RUN_HARD: return {img::IMG_SIGNS_B, rect::RECT_SIGN_RUN_HARD, false, false};
    default: return {img::IMG_SIGNS_B, rect::RECT_SIGN_RUN_EASY, false, false};
    }
}

bool VolcanoDoorW::setSign(int door, const Sign& sign) { return signs.set(door, sign); }

void VolcanoDoorW::forgetSigns() { signs.clear(); }

// Folds the phase twice and rounds the result with a parabola, so the sign slows down at its
// extremes. For p = 0.125, v is 0.25, m is 0.5 and s is 0.75, giving -7.5 degrees; 0.25 gives -10
// and 0.75 gives +10. The phase must lie in 0..1, which update ensures.
float VolcanoDoorW::swingAngle(float p)
{
    const float t = std::min(p, 1 - p);
    const float u = 2 * t;
    const float v = std::min(u, 1 - u);
    const float m = 2 * v;
    float s = 1 - (1 - m) * (1 - m);
    if (p <= 0.5f)
        s = -s;
    return 10 * s;
}

VolcanoDoorW::VolcanoDoorW(UIwidget* placeholder)
    : UIwidget(UIrect{0, 0, placeholder ? placeholder->w : 0, placeholder ? placeholder->h : 0})
{
    // A random start and a slightly different speed for each door keep neighbouring doors from
    // swinging in step.
    phaseA = unitRand();
    speedA = 0.95f + frand(0.1f);
    time = unitRand();
    if (!placeholder)
        return;
    UIwidget* first = placeholder->firstChild;
    if (!first) {
        // Nothing to splice after: the door is the placeholder's only child.
        placeholder->addChild(this);
        return;
    }
    // Linked in by hand. The first child's old successor has to be taken over before its link is
    // overwritten, or the rest of the children would drop out of the list.
    parent = placeholder;
    nextSibling = first->nextSibling;
    first->nextSibling = this;
}

// Calling this with true on a door that is already open does not restart the opening, since
// openness is left as it is.
void VolcanoDoorW::setOpen(bool open)
{
    isOpen = open;
    if (!open)
        openness = 0;
}

void VolcanoDoorW::update(int ms)
{
    const float dt = static_cast<float>(ms) * 0.001f;
    openness = isOpen ? std::min(1.0f, openness + dt) : 0.0f;
    float cx = 0, cy = 0;
    UIwidget* under = nullptr;
    if (uiMainRoot && cursorPosition(cx, cy))
        under = uiMainRoot->hitTestClickable(UIpoint{static_cast<int>(cx), static_cast<int>(cy)});
    // The hit has to be the placeholder itself. Testing under first keeps a door without a parent
    // from matching when nothing was hit.
    const bool now = under && under == parent && uiPointerReaches(under);
    if (now && !hovered && isOpen) {
        // The door finds the start of a hover itself, so hoverSound gets a fresh flag and plays
        // each time it is reached. As hovered is also tracked while shut, a door that opens under
        // a resting pointer stays silent.
        bool flag = false;
        hoverSound(flag, true);
        ++hoverSounds;
    }
    hovered = now;
    // The glow rises or falls fully in a quarter of a second.
    glow = std::clamp(glow + (hovered ? 4 : -4) * dt, 0.0f, 1.0f);
    // One swing takes about 8 seconds at speed 1. Subtracting the floor keeps the phase within
    // 0..1 even after a long step.
    phaseA += speedA * dt * 0.125f;
    phaseA -= std::floor(phaseA);
    time += 0.1f * dt;
    UIwidget::update(ms);
}

void VolcanoDoorW::drawSelf(QMGraphics* g)
{
    if (!g)
        return;
    using namespace uires;
    const float cx = absX + w / 2;
    QMSprite* doors = sheetOf(img::IMG_DOORS);
    // The open and closed pictures cross-fade: at openness 0.25 the open one has alpha 0.25 and
    // the closed one 0.75. At either end only one of them is drawn.
    if (openness > 0) {
        if (const UIrect* open = rectOf(rect::RECT_DOOR_OPEN))
            drawWhole(g, doors, open, white(openness), absX + 16, absY, absX + 16 + open->w, absY + h);
        if (const UIrect* edge = rectOf(rect::RECT_DOOR_EDGE))
            drawWhole(g, doors, edge, white(openness), absX + w - edge->w, absY + 16, absX + w + edge->w,
                      absY + 16 + h);
    }
    if (openness < 1)
        drawWhole(g, doors, rectOf(rect::RECT_DOOR_CLOSED), white(1 - openness), absX, absY, absX + w, absY + h);

    const Sign sign = signFor(parent ? parent->resourceId : 0);
    const float cy = absY + h / 2 + (sign.lowered ? 8 : 0);
    const float angle = swingAngle(phaseA);
    const float k = 1 + 0.1f * glow;

    if (QMSprite* rays = sheetOf(img::IMG_GLOW_WHOLE)) {
        // The blend mode belongs to the shared sheet, so it is put back afterwards; otherwise
        // later draws from that sheet would be additive too.
        const int blend = rays->blendMode;
        rays->blendMode = BlendAdditive;
        // r pulses between 0.5 and 1, and the two copies of the rays turn in opposite directions
        // with alphas r and 1 - r, so their sum stays at openness.
        const float t3 = 3 * time, f = t3 - std::floor(t3);
        const float r = 0.5f + std::min(f, 1 - f);
        const UIrect whole{0, 0, static_cast<float>(rays->width), static_cast<float>(rays->height)};
        const float turn = 8 * kPi * time;
        g->drawRotatedRect(rays, white(r * openness), cx, cy, 128, 128, turn, whole);
        g->drawRotatedRect(rays, white((1 - r) * openness), cx, cy, 128, 128, -turn, whole);
        rays->blendMode = blend;
    }

    QMSprite* signSheet = sheetOf(sign.image);
    const UIrect* signRect = rectOf(sign.rect);
    QMSprite* emblemSheet = sheetOf(img::IMG_SIGNS_A);
    const UIrect* emblemRect = rectOf(rect::RECT_SIGN_EMBLEM);
    const float a = angle * kPi / 180.0f;
    // The emblem hangs 32 pixels from the sign's centre along the turned axis, so it swings with
    // the sign: at 10 degrees and k = 1 it sits about 5.6 right and 31.5 down.
    const float ex = cx + 32 * k * std::sin(a), ey = cy + 32 * k * std::cos(a);
    auto drawSign = [&](uint32_t colour) {
        if (signRect)
            drawTurned(g, signSheet, signRect, colour, cx, cy, signRect->w / 2, signRect->h / 2, k, angle);
        if (sign.emblem && emblemRect)
            drawTurned(g, emblemSheet, emblemRect, colour, ex, ey, 0.35f * emblemRect->w, 0.35f * emblemRect->h, k,
                       angle);
    };
    // The alpha follows openness, so a shut door shows no sign.
    drawSign(white(openness));
    if (glow > 0) {
        // Sign and emblem may share one sheet, which is then listed twice; setting the same mode
        // twice does no harm.
        QMSprite* sheets[2] = {signSheet, sign.emblem ? emblemSheet : nullptr};
        for (QMSprite* s : sheets)
            if (s)
                s->blendMode = BlendAdditive;
        drawSign(white(0.5f * glow * openness));
        for (QMSprite* s : sheets)
            if (s)
                s->blendMode = BlendAlpha;
    }
}
