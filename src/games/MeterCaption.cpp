#include "games/MeterCaption.h"

#include "puzzle/BoardArt.h"
#include "render/GDMath.h"
#include "render/QMFont.h"
#include "ui/UINames.h"

void games::drawTimeMeterCaption(QMGraphics* g, std::uint32_t colour, float y, float boxWidth)
{
    UIfont* font = boardart::font(uires::font::FONT_MAIN);
    const char16_t* caption = boardart::text(uires::str::STR_FIREWORK_CAPTION_UP);
    if (!font || !caption)
        return;
    float scale = 0.75f;
    const float w = font->widthScaled(caption, scale);
    if (w > 200)
        scale = 0.75f * 200 / w;
    font->drawBoxTransformed(g, caption, colour, 5, 20, y, boxWidth, 32, Vec2{0, -1}, Vec2{1, 0}, scale);
}
