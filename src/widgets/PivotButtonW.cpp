/*
 * Sways a menu sign about a pivot and lights it while the pointer is on its placeholder. The
 * constructor takes over the placeholder's picture and text children, update advances the swing,
 * glow and attention phases, and draw turns the children's rectangles by the resulting angle. The
 * children's own rectangles stay unturned; the turned corners are worked out afresh for each draw.
 * A null sign pointer marks a placeholder that failed its check, and both hovering and drawing
 * test for it.
 */
#include "widgets/PivotButtonW.h"

#include <algorithm>
#include <cmath>

#include "engine/Random.h"
#include "render/GDMath.h"
#include "render/QMFont.h"
#include "render/QMGraphics.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidgetI.h"
#include "ui/UIwidgetT.h"
#include "widgets/Swing.h"
#include "widgets/WidgetHelpers.h"
#include "widgets/WidgetSlots.h"

namespace {

// Clamping keeps the shift from spilling: 0.5 gives 0x7FFFFFFF, and anything above 1 stays opaque.
uint32_t white(float alpha)
{
    const int a = std::clamp(static_cast<int>(alpha * 255.0f), 0, 255);
    return (static_cast<uint32_t>(a) << 24) | 0xFFFFFFu;
}

// Counts from zero and gives null when the list is too short or w is null.
const UIwidget* nthChild(const UIwidget* w, int n)
{
    const UIwidget* c = w ? w->firstChild : nullptr;
    for (int i = 0; c && i < n; ++i)
        c = c->nextSibling;
    return c;
}

UIwidget* nthChild(UIwidget* w, int n) { return const_cast<UIwidget*>(nthChild(static_cast<const UIwidget*>(w), n)); }

UIrect rectOf(const UIwidget* w) { return UIrect{w->x, w->y, w->w, w->h}; }

void drawQuad(QMGraphics* g, QMSprite* sprite, uint32_t colour, const Vec2 p[4], const UIrect& src)
{
    if (sprite)
        g->drawSpritePointsSubColour(sprite, colour, p[0], p[1], p[2], p[3], src);
}

} // namespace

const char* PivotButtonW::checkChildren(const UIwidget* placeholder)
{
    if (!placeholder)
        return "no placeholder";
    // A child at index 4 proves that all five exist, so the lookups in the constructor cannot give
    // null.
    if (!nthChild(placeholder, 4))
        return "fewer than five children";
    auto* self = const_cast<UIwidget*>(placeholder);
    if (!asImage(nthChild(self, 0)))
        return "its first child is not a picture";
    if (!asImage(nthChild(self, 1)))
        return "its second child is not a picture";
    if (!asText(nthChild(self, 2)))
        return "its third child is not a text";
    return nullptr;
}

// Random starting phases keep several signs from swaying in step.
PivotButtonW::PivotButtonW(UIwidget* placeholder, float minAngle, float maxAngle)
    : UIwidget(UIrect{0, 0, placeholder ? placeholder->w : 0, placeholder ? placeholder->h : 0}), minAngle(minAngle),
      angleRange(maxAngle - minAngle), swingPhase(frand01()), time(frand01())
{
    if (!placeholder)
        return;
    // The check returns null for success. The children are looked up before addChildFront below,
    // which moves each of them one place along.
    if (!checkChildren(placeholder)) {
        highlight = asImage(nthChild(placeholder, 0));
        sign = asImage(nthChild(placeholder, 1));
        caption = asText(nthChild(placeholder, 2));
        const UIwidget* pivot = nthChild(placeholder, 3);
        marker = nthChild(placeholder, 4);
        // The pivot lies 0.375 of the way into the reference child: at x 100 and width 40 it is
        // 115.
        pivotX = pivot->x + 0.375f * pivot->w;
        pivotY = pivot->y + 0.375f * pivot->h;
        highlight->setVisible(false);
        sign->setVisible(false);
        caption->setVisible(false);
    }
    placeholder->addChildFront(this);
}

PivotButtonW::~PivotButtonW()
{
    // The shared slots must not keep pointing at a destroyed sign.
    for (PivotButtonW*& s : signButtons)
        if (s == this)
            s = nullptr;
}

// The swing is centred between the limits and scaled by swingAmount. With limits -10 and 10 and a
// shape value of 1, amount 0.05 gives 0.5 degrees and amount 1 gives the full 10.
float PivotButtonW::angle() const { return minAngle + angleRange * (1 + swingAmount * swing::shape(swingPhase)) / 2; }

float PivotButtonW::shownGlow() const
{
    // The pulse rises over the first quarter of the phase, holds at 1 and falls over the last
    // quarter; phase 0.1 gives 0.4. The exact test for zero works because update clamps glow to 0.
    if (attention && glow == 0)
        return std::min(1.0f, 4 * std::min(attentionPhase, 1 - attentionPhase));
    return glow;
}

void PivotButtonW::update(int ms)
{
    UIwidget::update(ms);
    const float dt = static_cast<float>(ms) * 0.001f;
    time += 2 * dt;
    bool hovered = false;
    float cx = 0, cy = 0;
    if (usable() && parent && isEnabled() && parent->isEnabled() && uiMainRoot && cursorPosition(cx, cy)) {
        // Any widget under the placeholder counts as a hover, but one lying over it from elsewhere
        // in the tree blocks it.
        const UIwidget* top = uiMainRoot->hitTestTopmost(UIpoint{static_cast<int>(cx), static_cast<int>(cy)});
        hovered = top && top->isDescendantOf(parent) && uiPointerReaches(top);
    }
    if (attention) {
        attentionPhase += dt;
        while (attentionPhase >= 1)
            attentionPhase -= 1;
    }
    hoverSound(hovering, hovered);
    // The glow takes a quarter of a second to fill or fade.
    glow = hovered ? std::min(1.0f, glow + 4 * dt) : std::max(0.0f, glow - 4 * dt);
    // The sway builds from 0.05 to 1 in just under half a second but needs 3.8 seconds to settle;
    // the floor of 0.05 keeps a resting sign moving.
    swingAmount = hovering ? std::min(1.0f, swingAmount + 2 * dt) : std::max(0.05f, swingAmount - 0.25f * dt);
    swingPhase += dt;
    // A loop rather than one subtraction, since a long step can pass several whole cycles.
    while (swingPhase >= 1)
        swingPhase -= 1;
}

void PivotButtonW::turned(const UIwidget* child, Vec2 out[4]) const
{
    // The pivot and the child's rectangle are both in placeholder coordinates. The sign sits at
    // 0,0 there, so its own absolute position serves as their origin.
    swing::turnRect(rectOf(child), pivotX, pivotY, angle(), absX, absY, out);
}

void PivotButtonW::drawMarker(QMGraphics* g, float alpha) const
{
    QMSprite* image = uiResources ? uiResources->images.get(uires::img::IMG_CURSOR) : nullptr;
    const UIrect* src = uiResources ? uiResources->rects.get(uires::rect::RECT_ATTENTION) : nullptr;
    if (!image || !src)
        return;
    Vec2 p[4];
    turned(marker, p);
    // The marker first turns with the sign, then wobbles up to 20 degrees either way about its own
    // centre, the mean of its corners.
    const float mx = (p[0].x + p[1].x + p[2].x + p[3].x) / 4, my = (p[0].y + p[1].y + p[2].y + p[3].y) / 4;
    const float a = 20 * std::cos(time) * 3.14159265f / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    for (Vec2& v : p) {
        const float x = v.x - mx, y = v.y - my;
        v = Vec2{x * c + y * s + mx, y * c - x * s + my};
    }
    drawQuad(g, image, white(alpha), p, *src);
}

void PivotButtonW::draw(QMGraphics* g)
{
    if (!g || !usable())
        return;
    // The product is cut to whole 256ths, so 255 for both alphas gives 254/256, about 0.99.
    const float A = static_cast<float>((alpha * uiGlobalAlpha) >> 8) / 256.0f;
    const float shown = shownGlow();
    Vec2 signQuad[4];
    turned(sign, signQuad);
    // This pass puts the highlight picture on the sign's corners, not on the highlight's own.
    if (!pivotSignDepthPass) {
        // The silhouette that casts the sign's shadow: no glow, no caption.
        drawQuad(g, highlight->sprite, white(A), signQuad, highlight->sourceRect);
    } else {
        if (shown > 0) {
            Vec2 lit[4];
            turned(highlight, lit);
            for (int i = 0; i < 2; ++i)
                drawQuad(g, highlight->sprite, white(shown * A), lit, highlight->sourceRect);
        }
        drawQuad(g, sign->sprite, white(A), signQuad, sign->sourceRect);

        Vec2 box[4];
        turned(caption, box);
        // Corners 1 and 2 are the neighbours of corner 0 along the width and the height.
        // Normalizing leaves only direction, so the text's size comes from the caption's scale.
        Vec2 xAxis{box[1].x - box[0].x, box[1].y - box[0].y};
        Vec2 yAxis{box[2].x - box[0].x, box[2].y - box[0].y};
        xAxis.normalize();
        yAxis.normalize();
        const char16_t* text = caption->text ? caption->text : u"";
        UIfont* plain = uiResources ? uiResources->fonts.get(uires::font::FONT_SIGN) : nullptr;
        UIfont* bright = uiResources ? uiResources->fonts.get(uires::font::FONT_MAIN) : nullptr;
        // The plain caption stays at full strength under the bright one until the glow reaches 1,
        // so the text does not thin out halfway.
        if (shown < 1 && plain) {
            const uint32_t a = static_cast<uint32_t>(static_cast<float>(caption->colour >> 24) * A);
            // Only the alpha byte is scaled; the limit of 255 stops a larger value from losing its
            // top bits in the shift.
            plain->drawBoxTransformed(g, text, (caption->colour & 0xFFFFFFu) | (std::min(a, 255u) << 24),
                                      caption->textFlags, box[0].x - 2, box[0].y, caption->w, caption->h, xAxis, yAxis,
                                      caption->scale);
        }
        if (shown > 0 && bright)
            bright->drawBoxTransformed(g, text, white(shown * A), caption->textFlags, box[0].x, box[0].y, caption->w,
                                       caption->h, xAxis, yAxis, caption->scale);
    }
    if (attention)
        drawMarker(g, A);
}
