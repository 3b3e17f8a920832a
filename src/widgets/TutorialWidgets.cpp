/*
 * Animates and draws the tutorials' neon text and neon arrow. Both widgets split the work the same
 * way: update moves the timers on, and draw turns them into alpha and positions without changing
 * any state. The random buzz and ghost offsets are therefore picked in update, so a repaint
 * without an update looks the same. Both take the arrow picture from one rectangle of the glow
 * atlas and leave it out while that resource is absent.
 */
#include "widgets/TutorialWidgets.h"

#include <algorithm>
#include <cmath>

#include "engine/Random.h"
#include "render/QMFont.h"
#include "render/QMGraphics.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "widgets/WidgetHelpers.h"

namespace {

UIrect placeholderRect(const UIwidget* p) { return UIrect{0, 0, p ? p->w : 0, p ? p->h : 0}; }

float seconds(int ms) { return static_cast<float>(ms) * 0.001f; }

uint32_t white(float a)
{
    const int v = std::clamp(static_cast<int>(a * 255.0f), 0, 255);
    return (static_cast<uint32_t>(v) << 24) | 0xFFFFFFu;
}

constexpr unsigned kNeonTextFlags = 0x49; // centred, bottom-aligned, wrapped

} // namespace

// ---- TutInfoW ----

TutInfoW::TutInfoW(const UIrect& rect) : UIwidget(rect) {}

void TutInfoW::setText(const char16_t* newText, bool icon)
{
    // Set ahead of the comparison, so the arrow can be switched on or off under an unchanged text
    // without restarting the fade.
    showIcon = icon;
    const std::u16string_view t = newText ? std::u16string_view(newText) : std::u16string_view();
    if (t == text)
        return;
    text.assign(t);
    fade = 0;
    flicker = 0;
}

void TutInfoW::update(int ms)
{
    // Time runs at double rate here, so the fade reaches 1 after half a second.
    const float s = 2 * seconds(ms);
    fade = std::min(1.0f, fade + s);
    flicker += s;
    // A loop, because one long step can span several cycles: 6000 ms from 0 adds 12, which comes
    // down to 2.
    while (flicker > 5)
        flicker -= 5;
    auto jitter = [] { return frand(2.0f) - 1; };
    buzz = 0.9f + frand(0.1f);
    textJitter = Vec2{jitter(), jitter()};
    iconJitter = Vec2{jitter(), jitter()};
    UIwidget::update(ms);
}

void TutInfoW::draw(QMGraphics* g)
{
    if (!g || !uiResources)
        return;
    // The cycle opens by climbing from 0.75 to 1, then holds the buzz, and over its last half unit
    // drops towards 0: at 4.75 b is 0.5.
    float b;
    if (flicker < 0.25f)
        b = flicker + 0.75f;
    else if (flicker > 4.5f)
        b = (5 - flicker) * 2;
    else
        b = buzz;
    const uint32_t colour = white(fade * b);
    if (!text.empty())
        if (UIfont* font = uiResources->fonts.get(uires::font::FONT_NEON)) {
            const float jx = textJitter.x, jy = textJitter.y;
            font->drawBox(g, colour, text.c_str(), kNeonTextFlags, absX + jx, absY + h - 72 + jy, w, 32, 1.0f);
            font->drawBox(g, colour, text.c_str(), kNeonTextFlags, absX, absY + h - 72, w, 32, 1.0f);
        }
    if (!showIcon)
        return;
    QMSprite* sheet = uiResources->images.get(uires::img::IMG_GLOW_ATLAS);
    const UIrect* r = uiResources->rects.get(uires::rect::RECT_NEON_ARROW);
    if (!sheet || !r)
        return;
    const float x = absX + w / 2 - 16, y = absY + h - 40;
    const float jx = iconJitter.x, jy = iconJitter.y;
    g->drawSpriteCoordsColour(sheet, colour, x + jx, y + jy, x + jx + 32, y + jy + 32, r->x, r->y, r->x + r->w,
                              r->y + r->h);
    g->drawSpriteCoordsColour(sheet, colour, x, y, x + 32, y + 32, r->x, r->y, r->x + r->w, r->y + r->h);
}

// ---- NeonArrowW ----

NeonArrowW::NeonArrowW(UIwidget* placeholder) : UIwidget(placeholderRect(placeholder)) { appendTo(placeholder, this); }

void NeonArrowW::update(int ms)
{
    phase += 0.0025f * static_cast<float>(ms);
    UIwidget::update(ms);
}

void NeonArrowW::draw(QMGraphics* g)
{
    QMSprite* sheet = uiResources ? uiResources->images.get(uires::img::IMG_GLOW_ATLAS) : nullptr;
    const UIrect* src = uiResources ? uiResources->rects.get(uires::rect::RECT_NEON_ARROW) : nullptr;
    if (!g || !sheet || !src)
        return;
    const Vec2 d = direction;
    const Vec2 r{-d.y, d.x};
    // The absolute value keeps the bob, 0 to 24 pixels, on the side the direction points to.
    const float off = std::fabs(std::cos(phase)) * 24;
    const Vec2 c{absX + w / 2 + d.x * off, absY + h / 2 + d.y * off};
    // Places a picture corner by its distance across and along the direction. Pointing up, r is
    // (1, 0), so the top-left corner lands at c.x - w/2, c.y + h/2 and the picture's bottom edge
    // ends up on top.
    auto at = [&](float across, float along) {
        return Vec2{c.x + across * r.x + along * d.x, c.y + across * r.y + along * d.y};
    };
    const uint32_t colour = (static_cast<uint32_t>((255 * uiGlobalAlpha) >> 8) << 24) | 0xFFFFFFu;
    g->drawSpritePointsSubColour(sheet, colour, at(-w / 2, -h / 2), at(w / 2, -h / 2), at(-w / 2, h / 2),
                                 at(w / 2, h / 2), *src);
}
