#include "widgets/DecorWidgets.h"

#include <algorithm>

#include "engine/Random.h"
#include "puzzle/GameManager.h"
#include "render/GDMath.h"
#include "render/QMFont.h"
#include "render/QMGraphics.h"
#include "render/QMSprite.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIutil.h"
#include "ui/UIwidgetI.h"
#include "ui/UIwidgetS.h"
#include "widgets/Swing.h"
#include "widgets/WidgetHelpers.h"
#include "widgets/WidgetSlots.h"

namespace {

UIrect placeholderRect(const UIwidget* p) { return UIrect{0, 0, p ? p->w : 0, p ? p->h : 0}; }

float seconds(int ms) { return static_cast<float>(ms) * 0.001f; }

} // namespace

// ---- TorchW ----

TorchW::TorchW(UIwidget* placeholder, uint32_t colour)
    : UIwidget(placeholderRect(placeholder)), flicker(frand01()), colour(colour)
{
    appendTo(placeholder, this);
}

void TorchW::update(int ms)
{
    flicker = 0.8f * flicker + 0.2f * frand01();
    UIwidget::update(ms);
}

void TorchW::draw(QMGraphics* g)
{
    QMSprite* glow = uiResources ? uiResources->images.get(uires::img::IMG_GLOW) : nullptr;
    const UIrect* src = uiResources ? uiResources->rects.get(uires::rect::RECT_GLOW) : nullptr;
    if (!g || !glow || !src)
        return;
    const float s = 1 + 0.1f * flicker;
    const float cx = absX + w / 2, cy = absY + h / 2;
    const int a = uiTrunc((0.75f + 0.25f * flicker) * static_cast<float>(colour >> 24));
    const uint32_t c =
        uiScaleAlpha((colour & 0xFFFFFFu) | (static_cast<uint32_t>(std::clamp(a, 0, 255)) << 24), uiGlobalAlpha);
    g->drawSpriteCoordsColour(glow, c, cx - s * w, cy - s * h, cx + s * w, cy + s * h, src->x, src->y, src->x + src->w,
                              src->y + src->h);
}

// ---- PulserW ----

PulserW::PulserW(UIwidget* placeholder, float minScale, float maxScale, int periodMs, int anchor)
    : UIwidget(placeholderRect(placeholder)), periodMs(periodMs), minScale(minScale), maxScale(maxScale),
      scale(minScale)
{
    flags &= ~(FlagVisible | FlagEnabled);
    if (UIwidgetS* group = asScaling(placeholder))
        group->anchor = anchor;
    appendTo(placeholder, this);
}

void PulserW::update(int ms)
{
    UIwidget::update(ms);
    UIwidgetS* group = asScaling(parent);
    if (!group || periodMs <= 0)
        return;
    bool hovered = false;
    float cx = 0, cy = 0;
    if (group->isEnabled() && cursorPosition(cx, cy)) {
        const UIwidget* top = group->root()->hitTestTopmost(UIpoint{static_cast<int>(cx), static_cast<int>(cy)});
        hovered = top && top->isDescendantOf(group) && uiPointerReaches(top);
    }
    hoverSound(hovering, hovered);
    if (hovered) {
        time += ms;
        if (time > periodMs)
            time -= periodMs;
        const float c = static_cast<float>(time) / static_cast<float>(periodMs);
        const float u = 1 - 2 * std::min(c, 1 - c);
        group->scale = scale = minScale + (1 - u * u) * (maxScale - minScale);
        return;
    }
    if (group->scale > minScale && maxScale > 0) {
        const float shrink = static_cast<float>(ms) / (static_cast<float>(periodMs) / maxScale) * (maxScale * 0.25f);
        group->scale = std::max(minScale, group->scale - shrink);
    }
    time = 0;
    scale = group->scale;
}

// ---- LeafW ----

const char* LeafW::checkChildren(const UIwidget* placeholder)
{
    if (!placeholder || !placeholder->firstChild)
        return "no leaf picture";
    if (!asImage(placeholder->firstChild))
        return "its first child is not a picture";
    if (!placeholder->firstChild->firstChild)
        return "its leaf picture has no pivot";
    return nullptr;
}

LeafW::LeafW(UIwidget* placeholder, float minAngle, float maxAngle)
    : UIwidget(placeholderRect(placeholder)), minAngle(minAngle), range(maxAngle - minAngle), phase(frand01())
{
    if (!placeholder)
        return;
    if (!checkChildren(placeholder)) {
        leaf = asImage(placeholder->firstChild);
        pivot = leaf->firstChild;
        leaf->setVisible(false);
    }
    placeholder->addChildFront(this);
}

float LeafW::angle() const { return range * (1 + swing::shape(phase)) / 2 + minAngle; }

void LeafW::update(int ms)
{
    UIwidget::update(ms);
    phase += seconds(ms) * speed;
    while (phase > 1)
        phase -= 1;
}

void LeafW::draw(QMGraphics* g)
{
    if (!g || !leaf || !leaf->sprite)
        return;
    const float px = pivot->x + 0.375f * pivot->w, py = pivot->y + 0.375f * pivot->h;
    Vec2 p[4];
    swing::turnRect(UIrect{leaf->x, leaf->y, leaf->w, leaf->h}, px, py, angle(), absX, absY, p);
    UIrect src = leaf->sourceRect;
    if (leaf->imageFlags & UIwidgetI::FlipH) {
        src.x += src.w;
        src.w = -src.w;
    }
    g->drawSpritePointsSubColour(leaf->sprite, leaf->colour, p[0], p[1], p[2], p[3], src);
}

// ---- SparkleW ----

SparkleW::SparkleW(UIwidget* placeholder) : UIwidget(placeholderRect(placeholder)), wait(2 + frand(5))
{
    appendTo(placeholder, this);
}

void SparkleW::update(int ms)
{
    UIwidget::update(ms);
    const float dt = seconds(ms);
    if (wait > 0) {
        wait -= dt;
        return;
    }
    t += dt;
    if (t > 1) {
        t = 0;
        wait = 2 + frand(5);
    }
}

void SparkleW::draw(QMGraphics*)
{
    if (wait > 0)
        return;
    queueGlow(0xFFFFFFFFu, absX + w / 2, absY + h / 2, 2 * std::min(t, 1 - t));
}

// ---- LavaW ----

LavaW::LavaW(UIwidget* placeholder) : UIwidget(placeholderRect(placeholder)) { appendTo(placeholder, this); }

void LavaW::update(int ms)
{
    UIwidget::update(ms);
    scroll -= 0.01f * seconds(ms);
    while (scroll < 1)
        scroll += 1;
}

void LavaW::draw(QMGraphics* g)
{
    QMSprite* lava = uiResources ? uiResources->images.get(uires::img::IMG_LAVA) : nullptr;
    if (!g || !lava)
        return;
    const float u0 = -512 * scroll;
    g->drawSpriteCoordsColour(lava, 0xE5FFFFFFu, absX, absY, absX + w, absY + h, u0, 0, u0 + 1024,
                              static_cast<float>(lava->height));
}

// ---- Leaf angles ----

namespace {

struct LeafSwing {
    float minA, minB, range, speed;
};
constexpr LeafSwing kLeafSwings[5] = {
    {-55, -55, 10, 0.21f}, {75, 75, 10, 0.24f}, {-45, -45, 10, 0.22f}, {-45, 25, 10, 0.25f}, {65, 65, 10, 0.23f},
};

} // namespace

void setupLeafAngles()
{
    for (int k = 0; k < 5; ++k) {
        const LeafSwing& s = kLeafSwings[k];
        LeafW* a = k < static_cast<int>(leafGroupA.size()) ? leafGroupA[k] : nullptr;
        LeafW* b = k < static_cast<int>(leafGroupB.size()) ? leafGroupB[k] : nullptr;
        if (a) {
            a->minAngle = s.minA;
            a->range = s.range;
            a->speed = s.speed;
        }
        if (b) {
            b->minAngle = s.minB;
            b->range = s.range;
            b->speed = s.speed;
        }
    }
}
