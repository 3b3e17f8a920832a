/*
 * Eases the eject button between its states and draws it from the eased values. update settles
 * whether the button is enabled and hovered, then steps the pulse, the glow and disabledFade; draw
 * changes none of them. It crossfades two looks, the inactive caption at disabledFade and the lit
 * button with its main caption at 1 - disabledFade.
 */
#include "games/stall/EjectW.h"

#include <algorithm>
#include <cmath>

#include "puzzle/BoardArt.h"
#include "puzzle/PuzzleGlobals.h"
#include "render/GDMath.h"
#include "render/QMFont.h"
#include "ui/UINames.h"
#include "widgets/HudButtons.h"
#include "widgets/WidgetHelpers.h"

namespace {

// The layout rectangle of the sheet at its own size, its top left at (x, y).
void drawAt(QMGraphics* g, QMSprite* sheet, const UIrect* r, float x, float y, uint32_t colour)
{
    if (r)
        widgetdraw::drawRect(g, sheet, r, colour, x, y, x + r->w, y + r->h);
}

} // namespace

EjectW::EjectW(UIwidget* placeholder) : UIwidget(widgetdraw::placeholderRect(placeholder))
{
    appendTo(placeholder, this);
}

void EjectW::update(int ms)
{
    UIwidget::update(ms);
    const float dt = static_cast<float>(ms) * 0.001f;
    // The flag is only ever cleared here; FruitGame::update is what enables the button again.
    if (LevelState::shopOpen || (LevelState::tutorialActive && LevelState::tutorialStep < 10))
        flags &= ~FlagEnabled;
    const bool open = !LevelState::won && !LevelState::lost;
    const bool hovered = open && isVisible() && isEnabled() && parent && hoveredAt(parent);
    rampStep(pulse, pulseDirection, isEnabled(), hovered, hovering, glow, dt);
    // The fade runs at 2 per second while pulsing and 8 otherwise, so a 50 ms step moves it by 0.1
    // or by 0.4.
    const float e = (pulse ? 2.0f : 8.0f) * dt;
    disabledFade = isEnabled() ? std::max(disabledFade - e, 0.0f) : std::min(disabledFade + e, 1.0f);
}

void EjectW::draw(QMGraphics* g)
{
    if (!g)
        return;
    const char16_t* caption = boardart::text(uires::str::STR_EJECT);
    // The caption lies on a slanted box: its x axis runs along (1.25, -0.1).
    const float len = std::sqrt(1.25f * 1.25f + 0.1f * 0.1f);
    // Both axes have unit length and stand at right angles (0.125 - 0.125 = 0), so the caption is
    // turned without being stretched.
    const Vec2 xAxis(1.25f / len, -0.1f / len), yAxis(0.1f / len, 1.25f / len);
    auto drawCaption = [&](int fontIndex, float alpha) {
        UIfont* font = boardart::font(fontIndex);
        if (font && caption)
            font->drawBoxTransformed(g, caption, widgetdraw::white(alpha), 5, absX, absY + 4, w, h, xAxis, yAxis,
                                     0.75f);
    };
    QMSprite* sheet = boardart::image(uires::img::IMG_STALL_PARTS);
    if (disabledFade > 0)
        drawCaption(uires::font::FONT_INACTIVE, disabledFade);
    if (disabledFade < 1)
        drawAt(g, sheet, boardart::rect(uires::rect::RECT_EJECT), absX, absY, widgetdraw::white(1 - disabledFade));
    if (glow > 0)
        drawAt(g, sheet, boardart::rect(uires::rect::RECT_EJECT_GLOW), absX, absY, widgetdraw::white(glow));
    if (disabledFade < 1)
        drawCaption(uires::font::FONT_MAIN, 1 - disabledFade);
}
