/*
 * Animates and paints one feature card of the shop page on top of a placeholder that keeps the
 * clicks. Each update finds out whether the pointer is on the placeholder, moves the hover state
 * (ramp and pulse) accordingly and tints the frame picture; draw tints it again from the same
 * state, then paints the recipe and the price. The feature's state is asked anew through
 * shopItemHooks each time and not stored, so a purchase shows without any notice to the item.
 * Frame and caption are found by their place among the placeholder's children, so the order of
 * those children matters.
 */
#include "games/stall/ShopItemW.h"

#include <algorithm>
#include <cmath>

#include "puzzle/TilePicture.h"
#include "render/GDMath.h"
#include "render/QMFont.h"
#include "render/QMGraphics.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidgetI.h"
#include "ui/UIwidgetT.h"
#include "widgets/WidgetHelpers.h"

namespace {

using namespace uires;

// Has to agree with SmoothieRecipe::kFirstBought, from which SmoothieMenu::build counts the same
// feature bits.
constexpr int kFirstRecipeFeature = 24; // recipe of feature bit 1; bit 2^k shows recipe 24 + k
// Per second: the ramp goes from 0 to 1 in a quarter of a second.
constexpr float kRampRate = 4.0f;

bool ask(bool (*hook)(int), int bit) { return hook && hook(bit); }

UIfont* fontOf(int index) { return uiResources ? uiResources->fonts.get(index) : nullptr; }

// Replaces the top byte and keeps the colour: an opacity of 0.75 becomes 191, or 0xBF. The clamp
// stops a value outside 0 to 1 from wrapping into another opacity.
uint32_t withAlpha(uint32_t rgb, float a)
{
    const int v = std::clamp(static_cast<int>(a * 255), 0, 255);
    return (static_cast<uint32_t>(v) << 24) | (rgb & 0xFFFFFFu);
}

} // namespace

// The outline rectangle is both the source and the drawn size, so nothing is scaled. A kind
// without a picture or sheet draws nothing.
void drawFruitOutline(QMGraphics* g, int kind, float cx, float cy)
{
    const TilePicture* pic = findTilePicture(kind);
    if (!pic || !pic->sheet)
        return;
    const UIrect& src = pic->outlineRect;
    g->drawSpriteRectSubColour(pic->sheet, 0xFFFFFFFFu, UIrect{cx - src.w / 2, cy - src.h / 2, src.w, src.h}, src);
}

ShopItemW::ShopItemW(UIwidget* placeholder, int featureBit)
    : UIwidget(UIrect{0, 0, placeholder ? placeholder->w : 0.0f, placeholder ? placeholder->h : 0.0f}),
      feature(featureBit)
{
    setVisible(false);
    setEnabled(false);
    appendTo(placeholder, this);
}

UIwidgetI* ShopItemW::frame() const
{
    // Ends on the sibling just ahead of the item, or on null when the item comes first or has no
    // parent.
    UIwidget* before = nullptr;
    for (UIwidget* c = parent ? parent->firstChild : nullptr; c && c != this; c = c->nextSibling)
        before = c;
    return asImage(before);
}

UIwidgetT* ShopItemW::priceCaption() const
{
    UIwidget* c = parent ? parent->firstChild : nullptr;
    for (int i = 0; c && i < 2; ++i)
        c = c->nextSibling;
    // With the item itself in third place there is no caption between it and the frame.
    return c == this ? nullptr : asText(c);
}

// Matches exactly one bit, so feature 4 (k = 2) gives recipe 26, while a combination of bits or a
// bit above 32 gives -1.
int ShopItemW::recipeIndex() const
{
    for (int k = 0; k < 6; ++k)
        if (feature == (1 << k))
            return kFirstRecipeFeature + k;
    return -1;
}

// Owned is tested first, so an owned feature never pulses. For a buyable one the smaller of pulse
// and 1 - pulse climbs to 0.5 and back, so at full ramp the opacity dips from 1 to 0.5 and
// returns; at ramp 0 it stays at 1.
uint32_t ShopItemW::frameColour() const
{
    if (ask(shopItemHooks.owned, feature))
        return kOwnedColour;
    if (ask(shopItemHooks.offered, feature) && ask(shopItemHooks.affordable, feature)) {
        const float k = 1.0f - ramp * std::min(pulse, 1.0f - pulse);
        return withAlpha(0xFFFFFFu, k);
    }
    return kOutOfReachColour;
}

void ShopItemW::update(int ms)
{
    UIwidget::update(ms);
    const float dt = static_cast<float>(ms) * 0.001f;
    bool hovered = false;
    float cx = 0, cy = 0;
    // The hit has to be the placeholder itself, so a widget lying over the card takes the hover
    // away.
    if (parent && uiMainRoot && cursorPosition(cx, cy))
        hovered = uiMainRoot->hitTestTopmost(UIpoint{static_cast<int>(cx), static_cast<int>(cy)}) == parent &&
                  uiPointerReaches(parent);
    // Reported before the click id is looked at, so the detail panel also learns of items that
    // cannot be clicked.
    if (hovered)
        hoveredShopItem = this;
    if (!parent || parent->clickId < 0 || !hovered) {
        hovering = false;
        ramp = std::max(0.0f, ramp - kRampRate * dt);
        pulse = std::max(0.0f, pulse - kRampRate * dt);
    } else {
        // A new hover starts its beat at full opacity, even if the last one was still fading out.
        if (!hovering)
            pulse = 0;
        hoverSound(hovering, true);
        ramp = std::min(1.0f, ramp + kRampRate * dt);
        pulse += dt;
        // One beat lasts a second; subtracting instead of zeroing carries the overshoot into the
        // next beat.
        if (pulse > 1.0f)
            pulse -= 1.0f;
    }
    if (UIwidgetI* f = frame())
        f->colour = frameColour();
}

void ShopItemW::draw(QMGraphics* g)
{
    if (!g || !parent)
        return;
    const bool owned = ask(shopItemHooks.owned, feature);
    const bool offered = ask(shopItemHooks.offered, feature);
    const bool affordable = ask(shopItemHooks.affordable, feature);
    if (UIwidgetI* f = frame())
        f->colour = frameColour();
    const float alpha = static_cast<float>(parent->alpha) / 256.0f;
    const float cx = absX + w / 2, cy = absY + h / 2;

    if (const int recipe = recipeIndex(); recipe >= 0) {
        const UIrect* box = uiResources ? uiResources->rects.get(rect::RECT_SHOP_ITEM_BOX) : nullptr;
        // Without the layout's box the item's own size serves; either way the box is centred on
        // the item, and the offsets below count from its top left corner.
        const float bw = box ? box->w : w, bh = box ? box->h : h;
        const float x0 = cx - bw / 2, y0 = cy - bh / 2;
        const char16_t* name = nullptr;
        int first = -1, second = -1;
        const bool known = shopItemHooks.recipe && shopItemHooks.recipe(recipe, &name, &first, &second);
        if (owned) {
            if (shopItemHooks.drawRecipeSmoothie)
                shopItemHooks.drawRecipeSmoothie(g, x0 + bw / 2, y0 + 80, 1.0f, 0.0f, 0.4f, recipe, 2);
            if (known) {
                drawFruitOutline(g, first, x0 + 36, y0 + 64);
                drawFruitOutline(g, second, x0 + 56, y0 + 74);
            }
        }
        if (!owned && !offered)
            name = uiResources ? uiResources->strings.get(str::STR_RECIPE_UNKNOWN) : nullptr;
        UIfont* small = fontOf(font::FONT_SMALL);
        if (small && name) {
            // The name is written on a slope of 1 in 20. Dividing by the length keeps both axes at
            // unit length, so the tilt does not stretch the letters.
            const float len = std::sqrt(1.0f + 0.05f * 0.05f);
            const Vec2 xAxis(1.0f / len, 0.05f / len), yAxis(-xAxis.y, xAxis.x);
            small->drawBoxTransformed(g, name, withAlpha(0, 0.75f), 0x41, x0 + 15, y0 + 14, 68, 16, xAxis, yAxis,
                                      0.75f);
        }
    }
    if (owned)
        return;
    UIwidgetT* caption = priceCaption();
    if (!caption)
        return;
    const bool buyable = offered && affordable;
    // The caption grows by up to a fifth with the ramp.
    const float scale = 1.0f + 0.2f * ramp;
    if (UIfont* f = fontOf(buyable ? font::FONT_MAIN : font::FONT_INACTIVE))
        f->drawBox(g, withAlpha(0xFFFFFFu, alpha), caption->text, 5, absX, absY, w, h, scale);
    // The same text is laid over the first at the ramp's opacity, so the extra layer comes and
    // goes with the hover.
    if (buyable && ramp > 0)
        if (UIfont* f = fontOf(font::FONT_MAIN))
            f->drawBox(g, withAlpha(0xFFFFFFu, ramp * alpha), caption->text, 5, absX, absY, w, h, scale);
}
