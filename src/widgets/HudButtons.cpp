/*
 * Steps and draws the HUD's interactive buttons. Both kinds poll the pointer in update and turn it
 * into ramps between 0 and 1 that move with elapsed time, so the speed does not depend on the
 * frame rate. ButtonW feeds its ramp to the scale of its parent, while PupW turns its ramps into
 * the opacity of pictures in drawSelf. PupW also reads the shared power-up points and the armed
 * power-up, and takes the mouse press out of the shared input when it is clicked.
 */
#include "widgets/HudButtons.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/QMInput.h"
#include "puzzle/BoardArt.h"
#include "puzzle/GameManager.h"
#include "puzzle/PuzzleGlobals.h"
#include "render/GDMath.h"
#include "render/QMFont.h"
#include "render/QMGraphics.h"
#include "render/QMSprite.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidgetI.h"
#include "ui/UIwidgetS.h"
#include "ui/UIwidgetT.h"
#include "widgets/WidgetHelpers.h"

namespace {

// Starts at 0, 0 with the placeholder's size; without a placeholder the rectangle is empty.
UIrect placeholderRect(const UIwidget* p) { return UIrect{0, 0, p ? p->w : 0, p ? p->h : 0}; }

uint32_t whiteAlpha(float a)
{
    // The cast drops the fraction, so 0.5 gives 127 and the colour 0x7FFFFFFF; the clamp keeps
    // values outside 0 to 1 from spilling out of the alpha byte.
    const int v = std::clamp(static_cast<int>(a * 255), 0, 255);
    return (static_cast<uint32_t>(v) << 24) | 0x00FFFFFFu;
}

} // namespace

bool hoveredAt(const UIwidget* w)
{
    float x, y;
    // The coordinates are read only after cursorPosition has succeeded, as they are not
    // initialised here.
    return cursorPosition(x, y) && hitBoxContains(w, x, y);
}

void rampStep(bool pulse, float& pulseDirection, bool enabled, bool hovered, bool& hovering, float& ramp, float dt)
{
    float r = 8;
    bool rising = false;
    if (pulse) {
        // Exact comparison works because the clamps below end on exactly 0 and 1. At 2 a second, a
        // pulse takes half a second each way.
        if (ramp == 0)
            pulseDirection = 1;
        else if (ramp == 1)
            pulseDirection = -1;
        rising = enabled && pulseDirection > 0;
        r = 2;
    }
    // A hover also overrides the falling half of a pulse: the ramp climbs to 1 and stays there
    // until the pointer leaves.
    if (rising || (enabled && hovered)) {
        if (!hovering && hovered)
            hoverSound(hovering, true);
        hovering = true;
        ramp = std::min(ramp + r * dt, 1.0f);
    } else {
        hovering = false;
        ramp = std::max(ramp - r * dt, 0.0f);
    }
}

namespace {

void drawRect(QMGraphics* g, QMSprite* s, const UIrect* r, float x, float y, float scale, uint32_t colour)
{
    if (!g || !s || !r)
        return;
    // Only the target is scaled, not the source: a 40 wide rectangle at 0.75 is drawn 30 wide.
    g->drawSpriteCoordsColour(s, colour, x, y, x + r->w * scale, y + r->h * scale, r->x, r->y, r->x + r->w,
                              r->y + r->h);
}

} // namespace

// ---- ButtonW ----

ButtonW::ButtonW(UIwidget* placeholder, float lo, float hi)
    : UIwidget(placeholderRect(placeholder)), minScale(lo), maxScale(hi)
{
    adoptChildren(placeholder, this);
    // A placeholder without a text has no caption to give the inactive font.
    if (UIwidgetT* t = asText(findFirstTextWidget(placeholder)))
        t->inactiveFont = boardart::font(uires::font::FONT_INACTIVE);
}

void ButtonW::update(int ms)
{
    UIwidget::update(ms);
    const float dt = static_cast<float>(ms) * 0.001f;
    // The click id may sit on the parent instead of on the button. A button with neither does not
    // react to the pointer but can still pulse.
    const bool clickable = clickId >= 0 || (parent && parent->clickId >= 0);
    const bool hovered = clickable && isVisible() && isEnabled() && hoveredAt(this);
    rampStep(pulse, pulseDirection, isEnabled(), hovered, hovering, ramp, dt);
    // The parent is what grows, and only if it is a scaling group. From 1.0 to 1.125, a ramp of
    // 0.5 gives 1.0625.
    if (UIwidgetS* s = asScaling(parent))
        s->scale = minScale + (maxScale - minScale) * ramp;
}

// ---- PupW ----

PupW::PupW(UIwidget* placeholder, const UIrect& off, const UIrect& on)
    : UIwidget(placeholderRect(placeholder)), offRect(off), onRect(on)
{
    adoptChildren(placeholder, this);
}

void PupW::update(int ms)
{
    const float dt = static_cast<float>(ms) * 0.001f;
    const int points = GameManager::powerupPoints();
    lit = static_cast<unsigned>(points) >= static_cast<unsigned>(cost_);
    // Lights up in a quarter of a second and fades over a full one.
    litRamp = lit ? std::min(litRamp + 4 * dt, 1.0f) : std::max(litRamp - dt, 0.0f);
    phase += 3 * dt;
    if (isVisible() && hoveredAt(this)) {
        // The press is consumed even when the points do not cover the cost; the click then arms
        // nothing.
        if (uiInput && (uiInput->pressed & MouseLeft)) {
            // The click is this button's: nothing updated later sees it.
            uiInput->pressed &= ~MouseLeft;
            // A second click on the armed button disarms it.
            if (LevelState::armedPowerup == this) {
                GameManager::armPowerup(nullptr);
            } else if (points >= cost_) {
                // The cosine of 0 is 1, so the glow of a newly armed button starts at full
                // strength.
                phase = 0;
                GameManager::armPowerup(this);
            }
        }
        hoverRamp = std::min(hoverRamp + 4 * dt, 1.0f);
    } else {
        hoverRamp = std::max(hoverRamp - 4 * dt, 0.0f);
    }
    // While armed, the glow replaces the hover value set above. At 3 radians a second, it repeats
    // about every 1.05 seconds.
    if (LevelState::armedPowerup == this)
        hoverRamp = std::fabs(std::cos(phase));
    UIwidget::update(ms);
}

void PupW::drawSelf(QMGraphics* g)
{
    QMSprite* sheet = boardart::image(uires::img::IMG_POWERUP_BUTTONS);
    if (!g || !sheet)
        return;
    const float x1 = absX + w, y1 = absY + h;
    // The unlit picture stays beneath until the lit one is fully opaque, which makes the change a
    // cross-fade.
    if (litRamp < 1)
        g->drawSpriteCoords(sheet, absX, absY, x1, y1, offRect.x, offRect.y, offRect.x + offRect.w,
                            offRect.y + offRect.h);
    if (litRamp > 0) {
        g->drawSpriteCoordsColour(sheet, whiteAlpha(litRamp), absX, absY, x1, y1, onRect.x, onRect.y,
                                  onRect.x + onRect.w, onRect.y + onRect.h);
        // The glow is the lit picture drawn once more. Multiplying by litRamp makes it fade along
        // with the button, and its alpha peaks at one half.
        if (hoverRamp > 0) {
            g->setBlendMode(18);
            g->drawSpriteCoordsColour(sheet, whiteAlpha(hoverRamp * litRamp * 0.5f), absX, absY, x1, y1, onRect.x,
                                      onRect.y, onRect.x + onRect.w, onRect.y + onRect.h);
            g->setBlendMode(16);
            g->setBlendMode(8);
        }
    }
    // Dims the badge and the number to half brightness when unlit, rising to full brightness as
    // litRamp reaches 1.
    const float grey = litRamp * 0.5f + 0.5f;
    const uint32_t colour = colourFromFloats(grey, grey, grey);
    const UIrect* badge = boardart::rect(uires::rect::RECT_COST_BADGE);
    QMSprite* badgeSheet = boardart::image(uires::img::IMG_CURSOR);
    // The number is placed by the badge, so without the rectangle neither is drawn.
    if (!badge)
        return;
    // Uses the badge's unscaled size although it is drawn at 0.75, so the visible gap is wider
    // than 4: for a 40 wide badge it is 14 on the right.
    const float bx = absX + w - badge->w - 4, by = absY + h - badge->h - 4;
    drawRect(g, badgeSheet, badge, bx, by, 0.75f, colour);
    if (UIfont* font = boardart::font(uires::font::FONT_TEXT)) {
        // The longest int takes 11 characters and a terminator, so 16 is enough for both buffers;
        // the digits are plain ASCII and widen one to one.
        char digits[16];
        std::snprintf(digits, sizeof digits, "%d", cost_);
        char16_t text[16];
        int i = 0;
        for (; digits[i]; ++i)
            text[i] = static_cast<char16_t>(digits[i]);
        text[i] = 0;
        // Right-aligned against the badge, centred on the badge's height.
        font->drawBox(g, colour, text, UITEXT_ALIGN_RIGHT | UITEXT_VALIGN_MIDDLE, absX, by, bx - absX, badge->h, 0.75f);
    }
}
