/*
 * Draws a meter's caption as one line of the main font, turned to the given directions and shrunk
 * when too wide; without font or string nothing is drawn.
 */
#include "games/MeterCaption.h"

#include "puzzle/BoardArt.h"
#include "render/QMFont.h"
#include "ui/UINames.h"

void games::drawMeterCaption(QMGraphics* g, int string, std::uint32_t colour, float x, float y, float boxWidth,
                             Vec2 along, Vec2 across)
{
    UIfont* font = boardart::font(uires::font::FONT_MAIN);
    const char16_t* caption = boardart::text(string);
    if (!font || !caption)
        return;
    float scale = 0.75f;
    const float w = font->widthScaled(caption, scale);
    // A caption 300 wide at 0.75 is drawn at 0.5, so it ends up 200 wide.
    if (w > 200)
        scale = 0.75f * 200 / w;
    font->drawBoxTransformed(g, caption, colour, 5, x, y, boxWidth, 32, along, across, scale);
}

void games::drawTimeMeterCaption(QMGraphics* g, std::uint32_t colour, float y, float boxWidth)
{
    drawMeterCaption(g, uires::str::STR_FIREWORK_CAPTION_DOWN, colour, 20, y, boxWidth, Vec2{0, -1}, Vec2{1, 0});
}
