/*
 * Draws a glow over a push arrow, its strength moved each step by rampStep according to whether
 * the pointer is on the button and play is open.
 */
#include "games/tiki/ArrowButtonW.h"

#include "puzzle/BoardArt.h"
#include "puzzle/PuzzleGlobals.h"
#include "ui/UINames.h"
#include "widgets/HudButtons.h"
#include "widgets/WidgetHelpers.h"

ArrowButtonW::ArrowButtonW(UIwidget* placeholder) : UIwidget(widgetdraw::placeholderRect(placeholder))
{
    appendTo(placeholder, this);
}

void ArrowButtonW::update(int ms)
{
    UIwidget::update(ms);
    const float dt = static_cast<float>(ms) * 0.001f;
    const bool open = !LevelState::won && !LevelState::lost && !LevelState::shopOpen;
    // The arrow hangs under its placeholder, so the button is two levels up; testing it makes the
    // whole button react, not just the arrow.
    const UIwidget* button = parent ? parent->parent : nullptr;
    const bool hovered = open && isVisible() && isEnabled() && button && hoveredAt(button);
    float direction = 0;
    rampStep(false, direction, isEnabled(), hovered, hovering, glow, dt);
}

void ArrowButtonW::draw(QMGraphics* g)
{
    const UIrect* r = boardart::rect(uires::rect::RECT_ARROW_GLOW);
    if (glow > 0 && r)
        widgetdraw::drawRect(g, boardart::image(uires::img::IMG_TIKI_METER), r, widgetdraw::white(glow), absX, absY,
                             absX + r->w, absY + r->h);
}
