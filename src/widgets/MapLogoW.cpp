/*
 * Draws a slanted picture with a drop shadow and a caption, chosen by the board mode of the
 * current level. The looks sit in one table shared by every instance; it holds pointers, so a
 * registered look must stay alive until it is replaced or forgotten. Each draw looks the mode up
 * afresh and places the panel from the badge card's position, so nothing shows without that card.
 */
#include "widgets/MapLogoW.h"

#include <algorithm>
#include <cmath>

#include "render/GDMath.h"
#include "render/QMFont.h"
#include "render/QMGraphics.h"
#include "state/GameState.h"
#include "state/LevelDef.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidgetS.h"
#include "widgets/MapPanels.h"
#include "widgets/WidgetHelpers.h"

namespace {

constexpr unsigned kCaptionFlags = 0x45;

} // namespace

namespace {
// The games' looks, by board mode.
KeyedTable<const MapLogoW::Look*, MapLogoW::kLooks> looks;
} // namespace

bool MapLogoW::setLook(int mode, const Look* look) { return looks.set(mode, look); }

const MapLogoW::Look* MapLogoW::lookFor(int mode)
{
    const Look* const* look = looks.find(mode);
    // A mode with no entry and one registered with null both give null, which draw takes as
    // nothing to show.
    return look ? *look : nullptr;
}

void MapLogoW::forgetLooks() { looks.clear(); }

uint32_t MapLogoW::colourWithAlpha(uint32_t rgb, int alpha)
{
    // Alpha 256 shifted by 24 would leave the 32 bits and turn full opacity into 0, so it is held
    // to 255.
    const int a = std::clamp(alpha, 0, 255);
    return (static_cast<uint32_t>(a) << 24) | (rgb & 0xFFFFFFu);
}

MapLogoW::MapLogoW(UIwidget* placeholder)
    : UIwidget(UIrect{0, 0, placeholder ? placeholder->w : 0, placeholder ? placeholder->h : 0})
{
    appendTo(placeholder, this);
}

void MapLogoW::draw(QMGraphics* g)
{
    LevelSetProgress* set = currentLevelSet;
    const LevelDef* level = set ? set->level(set->current) : nullptr;
    // Set ahead of the early returns, so it follows the current level even when nothing is drawn.
    boardMode = level ? level->boardMode : -1;
    const Look* look = lookFor(boardMode);
    UIwidget* badge = MapPanels::badge;
    if (!g || !look || !badge || !uiResources || !isVisible())
        return;
    QMSprite* sheet = uiResources->images.get(look->image);
    const UIrect* r = uiResources->rects.get(look->rect);
    if (!sheet || !r)
        return;
    float ps = 1;
    if (UIwidgetS* s = asScaling(parent))
        ps = s->scale;
    const int alpha = parent ? parent->alpha : 256;
    const float k = ps * look->scale;
    const float len = std::sqrt(1.0f + 0.04f);
    // Unit vectors along the panel's width and height: u climbs 0.2 for every 1 to the right, and
    // v is u turned a quarter, which keeps the corners square.
    const Vec2 u{1 / len, -0.2f / len}, v{-u.y, u.x};
    const float cx = badge->absX + 100 * ps, cy = badge->absY - 30 * ps;
    const float hw = k * r->w / 2, hh = k * r->h / 2;
    auto corner = [&](float x, float y, float off) {
        return Vec2{cx + x * u.x + y * v.x + off, cy + x * u.y + y * v.y + off};
    };
    auto panel = [&](uint32_t colour, float off) {
        g->drawSpritePointsSubColour(sheet, colour, corner(-hw, -hh, off), corner(hw, -hh, off), corner(-hw, hh, off),
                                     corner(hw, hh, off), *r);
    };
    panel(colourWithAlpha(0x000000, alpha / 2), 6);
    panel(colourWithAlpha(0xFFFFFF, alpha), 0);
    UIfont* font = uiResources->fonts.get(uires::font::FONT_MAIN);
    const char16_t* caption = uiResources->strings.get(look->text);
    if (!font || !caption)
        return;
    // The inset is in screen pixels and is not scaled with the panel; it comes off the caption box
    // twice, at the top and at the bottom.
    const float inset = look->inset ? 12 : 0;
    const Vec2 origin = corner(-hw, -hh + inset, 0);
    font->drawBoxTransformed(g, caption, colourWithAlpha(look->caption, alpha), kCaptionFlags, origin.x, origin.y,
                             2 * hw, 2 * hh - 2 * inset, u, v, ps);
}
