/*
 * Draws sprite regions stretched, tiled or mirrored, and builds image buttons on top of that.
 * UIwidgetIM::draw() picks the sprites for its current state, puts them in the global
 * uiImageSubstitution while its children draw, and puts the old value back afterwards.
 * UIwidgetI::drawSelf() checks that global, swaps its sprite when it matches, applies flips and
 * tint, and then chooses between one stretched quad and the two tiling routines.
 */
#include "ui/UIwidgetI.h"
#include "ui/UIReset.h"

#include <cmath>
#include <cstdlib>

#include "engine/QMInput.h"
#include "render/QMFont.h"
#include "render/QMGraphics.h"
#include "ui/UIutil.h"

UIimageSubstitution uiImageSubstitution;

// ---- UIwidgetI ----

UIwidgetI::UIwidgetI(const UIrect& rect, QMSprite* s, const UIrect& source)
    : UIwidget(rect), sprite(s), sourceRect(source)
{
}

UIwidget* UIwidgetI::clone() const
{
    UIwidgetI* copy = new UIwidgetI(UIrect{x, y, w, h}, sprite, sourceRect);
    copy->imageFlags = imageFlags;
    copyBaseInto(copy);
    cloneChildrenInto(copy);
    return copy;
}

void UIwidgetI::drawSelf(QMGraphics* g)
{
    QMSprite* s = sprite;
    UIrect src = sourceRect;
    bool substituted = false;
    // Outside a button both can be null: a picture without a sprite then matches, gets a null
    // replacement and draws nothing.
    if (sprite == uiImageSubstitution.replace) {
        s = uiImageSubstitution.replacement;
        if (uiImageSubstitution.rect)
            src = *uiImageSubstitution.rect;
        substituted = true;
    }
    if (!s)
        return;
    if (imageFlags & FlipH) {
        // Mirroring starts at the far edge and runs back: x 10 and w 30 become x 40 and w -30.
        src.x += src.w;
        src.w = -src.w;
    }
    if (imageFlags & FlipV) {
        src.y += src.h;
        src.h = -src.h;
    }
    uint32_t c = colour;
    // Halves red, green and blue but keeps alpha: 0xFFFFFFFF becomes 0xFF7F7F7F. The mask drops
    // the bits that slide in from the neighbouring channel.
    if (!isEnabled() && !substituted)
        c = (c & 0xFF000000u) | ((c >> 1) & 0x007F7F7Fu);
    c = uiScaleAlpha(c, uiGlobalAlpha);

    if (imageFlags & (UseScaleX | UseScaleY))
        drawScaledTiles(g, s, c, src);
    else if (imageFlags & Tile)
        drawPlainTiles(g, s, c, src);
    else
        g->drawSpriteCoordsColour(s, c, absX, absY, absX + w, absY + h, src.x, src.y, src.x + src.w, src.y + src.h);
}

namespace {

// One axis of scaled tiling: tile size and count, or false when the axis
// cannot be tiled (a source under one texel or a scale that is not positive
// would divide by zero and never end).
bool tileAxis(bool useScale, float sourceSize, float scale, float size, float& tile, int& count)
{
    float extent = std::fabs(sourceSize);
    // Written as a negation so that NaN is refused too.
    if (!(extent >= 1.0f))
        return false;
    if (useScale) {
        if (!(scale > 0.0f) || !std::isfinite(scale))
            return false;
        tile = extent / scale;
    } else {
        // An axis without a scale flag is one tile stretched over the full size; further counted
        // tiles come out empty and end the loop.
        tile = size;
    }
    if (!(tile > 0.0f) || !std::isfinite(tile))
        return false;
    // The extra 1 covers a partial last tile: size 100 with a source of 64 at scale 2 gives tiles
    // of 32 and a count of 4.
    float n = std::floor((useScale ? size / tile : size / extent)) + 1.0f;
    if (!(n >= 1.0f))
        return false;
    count = n > UIwidgetI::kMaxTiles ? UIwidgetI::kMaxTiles : static_cast<int>(n);
    return true;
}

} // namespace

void UIwidgetI::drawScaledTiles(QMGraphics* g, QMSprite* s, uint32_t c, const UIrect& src) const
{
    bool useX = imageFlags & UseScaleX, useY = imageFlags & UseScaleY;
    float tileW, tileH;
    int cols, rows;
    if (!tileAxis(useX, src.w, scaleX, w, tileW, cols) || !tileAxis(useY, src.h, scaleY, h, tileH, rows))
        return;
    float right = absX + w, bottom = absY + h;
    float sx = useX ? scaleX : 1.0f, sy = useY ? scaleY : 1.0f;
    float py = absY;
    for (int i = 0; i < rows; ++i) {
        float th = tileH, sh = src.h;
        if (py + th > bottom) {
            th = bottom - py;
            // A cut tile takes a matching part of the source, so 4 units left at scale 2 use 8
            // texels. copysign keeps a mirrored source running backwards.
            sh = std::copysign(th * sy, src.h);
        }
        // Tiles after a cut one have no size: nothing is left to draw.
        if (th <= 0.0f)
            break;
        float px = absX;
        for (int j = 0; j < cols; ++j) {
            float tw = tileW, sw = src.w;
            if (px + tw > right) {
                tw = right - px;
                sw = std::copysign(tw * sx, src.w);
            }
            if (tw <= 0.0f)
                break;
            g->drawSpriteCoordsColour(s, c, px, py, px + tw, py + th, src.x, src.y, src.x + sw, src.y + sh);
            px += tw;
        }
        py += th;
    }
}

void UIwidgetI::drawPlainTiles(QMGraphics* g, QMSprite* s, uint32_t c, const UIrect& src) const
{
    // A flipped source tiles like the unflipped one and keeps showing its
    // pictures mirrored.
    float extW = std::fabs(src.w), extH = std::fabs(src.h);
    int tw = uiTrunc(extW), th = uiTrunc(extH);
    if (tw < 1 || th < 1)
        return;
    // Rounds up: a width of 100 over a source of 32 gives 4 columns, the last being 100 % 32 = 4
    // wide. A remainder of 0 means the last tile is a full one.
    int cols = uiTrunc((w + extW - 1.0f) / extW);
    int rows = uiTrunc((h + extH - 1.0f) / extH);
    if (cols <= 0 || rows <= 0)
        return;
    if (cols > kMaxTiles)
        cols = kMaxTiles;
    if (rows > kMaxTiles)
        rows = kMaxTiles;
    int lastW = uiTrunc(w) % tw, lastH = uiTrunc(h) % th;
    float dirX = src.w < 0 ? -1.0f : 1.0f, dirY = src.h < 0 ? -1.0f : 1.0f;
    for (int i = 0; i < rows; ++i) {
        // Computed from the index rather than summed, so truncation does not build up: an extent
        // of 10.5 places tiles at 0, 10 and 21.
        float y0 = absY + static_cast<float>(uiTrunc(extH * static_cast<float>(i)));
        float hh = static_cast<float>(i == rows - 1 && lastH > 0 ? lastH : th);
        for (int j = 0; j < cols; ++j) {
            float x0 = absX + static_cast<float>(uiTrunc(extW * static_cast<float>(j)));
            float ww = static_cast<float>(j == cols - 1 && lastW > 0 ? lastW : tw);
            g->drawSpriteCoordsColour(s, c, x0, y0, x0 + ww, y0 + hh, src.x, src.y, src.x + dirX * ww,
                                      src.y + dirY * hh);
        }
    }
}

// ---- UIwidgetIM ----

UIwidgetIM::UIwidgetIM(const UIrect& rect) : UIwidget(rect) {}

UIwidget* UIwidgetIM::clone() const
{
    UIwidgetIM* copy = new UIwidgetIM(UIrect{x, y, w, h});
    for (int i = 0; i < StateCount; ++i)
        copy->states[i] = states[i];
    copyBaseInto(copy);
    cloneChildrenInto(copy);
    return copy;
}

void UIwidgetIM::draw(QMGraphics* g)
{
    UIimageSubstitution saved = uiImageSubstitution;
    if (!isVisible())
        return;
    int savedAlpha = uiGlobalAlpha;
    uiGlobalAlpha = (savedAlpha * alpha) >> 8;

    Triple t;
    // A flash on this widget or its parent beats the hover and disabled states. It takes the
    // sprite to replace from Normal; the replace field of Pressed is not read.
    if (flashTimer > 0 || (parent && parent->flashTimer > 0)) {
        t = Triple{states[Normal].replace, states[Pressed].replacement, states[Pressed].rect};
    } else if (isEnabled()) {
        bool hovered = false;
        if (uiInput) {
            float cx = static_cast<float>(uiInput->cursorX), cy = static_cast<float>(uiInput->cursorY);
            if (absX <= cx && cx < absX + w && absY <= cy && cy < absY + h && uiMainRoot) {
                // Being inside the rectangle is not enough: the topmost widget under the pointer
                // must belong to this one, so a window lying over the button stops the hover.
                UIwidget* top = uiMainRoot->hitTestTopmost(UIpoint{uiInput->cursorX, uiInput->cursorY});
                hovered = top && top->isDescendantOf(this) && uiPointerReaches(top);
            }
        }
        if (hovered)
            uiPointerOverClickable = true;
        t = states[hovered ? Hover : Normal];
    } else {
        t = states[Disabled];
    }
    // Replaces any outer substitution instead of adding to it; the saved one returns after the
    // children are drawn.
    uiImageSubstitution = UIimageSubstitution{t.replace, t.replacement, t.rect};

    int clip[4];
    if (clipRect)
        pushClip(g, clip, false);
    for (UIwidget* c = firstChild; c; c = c->nextSibling)
        c->draw(g);
    if (clipRect)
        popClip(g, clip);

    uiGlobalAlpha = savedAlpha;
    uiImageSubstitution = saved;
}
