/*
 * Draws one round's light as up to two layers from the same sheet: a pulsing blink and, over it, a
 * won or passed picture. Fusetastic sets the flags through the setters, update turns time into the
 * phase and the fade, and draw reads both. A light that is not blinking draws nothing, so a lit
 * one must keep blinking to be seen.
 */
#include "games/fuse/FuseLightW.h"

#include <algorithm>

#include "games/fuse/Fusetastic.h"
#include "render/QMGraphics.h"
#include "render/QMSprite.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "widgets/WidgetHelpers.h"

namespace {

using namespace widgetdraw;

} // namespace

FTLightW::FTLightW(UIwidget* placeholder, int index) : UIwidget(placeholderRect(placeholder)), index(index)
{
    appendTo(placeholder, this);
}

void FTLightW::setBlinking(bool on)
{
    blinking = on;
    if (!on)
        phase = 0;
}

void FTLightW::setLit(bool on)
{
    lit = on;
    if (!on)
        litFade = 0;
}

void FTLightW::update(int ms)
{
    const float dt = seconds(ms);
    phase += dt;
    if (blinking)
        while (phase >= 1)
            phase -= 1;
    else
        phase = std::min(phase, 1.0f);
    litFade = std::clamp(litFade + (lit ? dt : -dt), 0.0f, 1.0f);
    UIwidget::update(ms);
}

void FTLightW::draw(QMGraphics* g)
{
    if (!g || !blinking)
        return;
    QMSprite* sheet = image(uires::img::IMG_SUN);
    const float x1 = absX + w, y1 = absY + h;
    // A triangle wave: phase 0.25 gives alpha 0.5, 0.5 gives 1 and 0.75 gives 0.5 again.
    const float blink = phase <= 0.5f ? 2 * phase : 2 * (1 - phase);
    drawRect(g, sheet, rect(uires::rect::RECT_FUSE_LIGHT_BLINK), white(blink), absX, absY, x1, y1);
    if (litFade <= 0)
        return;
    const int lights = Fusetastic::run().litLights;
    // The range check keeps the shift within a positive int.
    const bool passed = index >= 0 && index < 31 && (lights & (1 << index));
    drawRect(g, sheet, rect(passed ? uires::rect::RECT_FUSE_LIGHT_PASSED : uires::rect::RECT_FUSE_LIGHT_WON),
             white(litFade), absX, absY, x1, y1);
}
