/*
 * Moves a shown value toward the target in update and draws it as a bar with a flash and turning
 * swirls. The game sets only the target; update derives value, flash and spin from elapsed time,
 * and draw reads them without changing them.
 */
#include "games/tiki/TikiCompleteW.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "render/GDMath.h"
#include "render/QMGraphics.h"
#include "render/QMSprite.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "widgets/WidgetHelpers.h"

namespace {

using namespace widgetdraw;

constexpr float kPi = 3.14159265f;

} // namespace

TikiCompleteW::TikiCompleteW(UIwidget* placeholder) : UIwidget(placeholderRect(placeholder))
{
    appendTo(placeholder, this);
}

// Clears both at once, so the bar jumps to empty instead of draining; a flash under way still
// fades out and the spin carries on.
void TikiCompleteW::reset() { target = value = 0; }

void TikiCompleteW::setTarget(float fraction) { target = fraction; }

void TikiCompleteW::update(int ms)
{
    const float dt = seconds(ms);
    // From 0 to a target of 0.5 takes 2.5 seconds. The min and max stop the value exactly on the
    // target, so it cannot swing around it.
    if (target > value) {
        flashing = true;
        value = std::min(target, value + 0.2f * dt);
    } else if (target < value) {
        value = std::max(target, value - 0.2f * dt);
    }
    UIwidget::update(ms);
    // While the value rises, flashing is set again in every step, which holds flash at 1 after it
    // gets there. Once the rise ends, it fades in a third of a second.
    if (flashing) {
        flash += 6 * dt;
        if (flash > 1) {
            flash = 1;
            flashing = false;
        }
    } else {
        flash = std::max(0.0f, flash - 3 * dt);
    }
    spin += 0.05f * dt;
}

void TikiCompleteW::draw(QMGraphics* g)
{
    if (!g)
        return;
    // A full flash makes the bar a tenth larger about its centre: 200 wide becomes 220, starting
    // 10 further left.
    const float W = w * (1 + 0.1f * flash), H = h * (1 + 0.1f * flash);
    const float X = absX - (W - w) / 2, Y = absY - (H - h) / 2;
    // The swirls never vanish; the flash itself is the update's alone.
    const float glow = std::max(flash, 0.1f);

    if (QMSprite* swirl = image(uires::img::IMG_GLOW_WHOLE)) {
        // The blend mode belongs to the sprite, which other drawing may share, so it is put back
        // after the loop.
        const int blend = swirl->blendMode;
        swirl->blendMode = BlendAdditive;
        const UIrect whole{0, 0, static_cast<float>(swirl->width), static_cast<float>(swirl->height)};
        const float s = 65 * 0.75f;
        for (int i = 0; i < 3; ++i) {
            const float cx = absX + 25 + static_cast<float>(i) * 0.333333f * w, cy = absY + h / 2;
            // Each swirl is two quads turning opposite ways, the first once in 10 seconds and the
            // second once in 20.
            for (float t : {4 * kPi * spin, -2 * kPi * spin}) {
                const float c = std::cos(t), sn = std::sin(t);
                // Turned counter-clockwise on the screen for a positive angle.
                auto corner = [&](float x, float y) { return Vec2{cx + x * c + y * sn, cy + y * c - x * sn}; };
                g->drawSpritePointsSubColour(swirl, white(glow), corner(-s, -s), corner(s, -s), corner(-s, s),
                                             corner(s, s), whole);
            }
        }
        swirl->blendMode = blend;
    }

    QMSprite* sheet = image(uires::img::IMG_TIKI_METER);
    const UIrect* bar = rect(uires::rect::RECT_TIKI_COMPLETE_BAR);
    if (!sheet || !bar)
        return;
    drawRect(g, sheet, bar, 0xFF606060u, X, Y, X + W, Y + H);
    // Short of full, the fill stops 3 pixels before the end.
    float v = value < 1 && W > 0 ? value * (W - 3) / W : value;
    // The clamp also catches a bar under 3 pixels wide, where the line above gives a negative
    // share.
    v = std::clamp(v, 0.0f, 1.0f);
    // The source is cut by the same share as the target, so the fill uncovers the picture instead
    // of squeezing it.
    if (v > 0)
        g->drawSpriteCoordsColour(sheet, 0xFFFFFFFFu, X, Y, X + W * v, Y + H, bar->x, bar->y, bar->x + bar->w * v,
                                  bar->y + bar->h);
}
