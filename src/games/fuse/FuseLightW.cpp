#include "games/fuse/FuseLightW.h"

#include <algorithm>

#include "games/fuse/Fusetastic.h"
#include "render/QMGraphics.h"
#include "render/QMSprite.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "widgets/WidgetHelpers.h"

namespace {

UIrect placeholderRect(const UIwidget* p) { return UIrect{0, 0, p ? p->w : 0, p ? p->h : 0}; }

float seconds(int ms) { return static_cast<float>(ms) * 0.001f; }

QMSprite* image(int i) { return uiResources ? uiResources->images.get(i) : nullptr; }
const UIrect* rect(int i) { return uiResources ? uiResources->rects.get(i) : nullptr; }

uint32_t white(float a)
{
    const int v = std::clamp(static_cast<int>(a * 255.0f), 0, 255);
    return (static_cast<uint32_t>(v) << 24) | 0xFFFFFFu;
}

void drawRect(QMGraphics* g, QMSprite* s, const UIrect* r, uint32_t colour, float x0, float y0, float x1, float y1)
{
    if (g && s && r)
        g->drawSpriteCoordsColour(s, colour, x0, y0, x1, y1, r->x, r->y, r->x + r->w, r->y + r->h);
}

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
    const float blink = phase <= 0.5f ? 2 * phase : 2 * (1 - phase);
    drawRect(g, sheet, rect(uires::rect::RECT_FUSE_LIGHT_BLINK), white(blink), absX, absY, x1, y1);
    if (litFade <= 0)
        return;
    const int lights = Fusetastic::litLights;
    const bool passed = index >= 0 && index < 31 && (lights & (1 << index));
    drawRect(g, sheet, rect(passed ? uires::rect::RECT_FUSE_LIGHT_PASSED : uires::rect::RECT_FUSE_LIGHT_WON),
             white(litFade), absX, absY, x1, y1);
}
