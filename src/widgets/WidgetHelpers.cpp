/*
 * Small helpers that the widgets share: checked casts, moving widgets in the tree, searching and
 * scaling them, tinting, pointer and key sounds, and drawing from the resource set. They keep no
 * state of their own; what must last between calls, such as a hover flag, stays with the caller.
 * Most accept a null widget or an absent resource and then do nothing or return null, so lookups
 * can be passed straight on.
 */
#include "widgets/WidgetHelpers.h"

#include <algorithm>
#include <cmath>

#include "engine/QMInput.h"
#include "platform/CrtRand.h"
#include "engine/WinShell.h"
#include "puzzle/BoardFx.h"
#include "render/QMGraphics.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidget.h"
#include "ui/UIwidgetEdit.h"
#include "ui/UIwidgetI.h"
#include "ui/UIwidgetS.h"
#include "ui/UIwidgetT.h"

// The type number is all that justifies the static_cast in these four, so each number must stay
// matched to its class's getType.
UIwidgetS* asScaling(UIwidget* w) { return w && w->getType() == 6 ? static_cast<UIwidgetS*>(w) : nullptr; }
UIwidgetT* asText(UIwidget* w) { return w && w->getType() == 3 ? static_cast<UIwidgetT*>(w) : nullptr; }
UIwidgetI* asImage(UIwidget* w) { return w && w->getType() == 10 ? static_cast<UIwidgetI*>(w) : nullptr; }
UIwidgetIM* asImageMap(UIwidget* w) { return w && w->getType() == 9 ? static_cast<UIwidgetIM*>(w) : nullptr; }

void appendTo(UIwidget* placeholder, UIwidget* widget)
{
    if (placeholder)
        placeholder->addChild(widget);
}

void adoptChildren(UIwidget* placeholder, UIwidget* widget)
{
    if (!placeholder)
        return;
    // Taking the first child until none is left avoids walking a list that is being changed. The
    // widget joins the placeholder only after the loop, or it would be picked up as a child and
    // added to itself.
    while (UIwidget* c = placeholder->firstChild) {
        placeholder->removeChild(c);
        widget->addChild(c);
    }
    placeholder->addChildFront(widget);
}

bool hitBoxContains(const UIwidget* w, float x, float y)
{
    if (!w)
        return false;
    // The hit box is centred on the widget and may differ from its size: with absX 100, w 40 and
    // hitWidth 60, x must lie strictly between 90 and 150. A hit size of 0 contains nothing.
    return std::fabs((w->absX + w->w / 2 - x) * 2) < w->hitWidth &&
           std::fabs((w->absY + w->h / 2 - y) * 2) < w->hitHeight;
}

UIwidget* findFirstTextWidget(UIwidget* w)
{
    if (!w)
        return nullptr;
    if (w->getType() == 3)
        return w;
    // Depth first: a text deep inside an earlier child wins over a later direct child.
    for (UIwidget* c = w->firstChild; c; c = c->nextSibling)
        if (UIwidget* t = findFirstTextWidget(c))
            return t;
    return nullptr;
}

// If w is itself the text, the answer is w's own parent, which lies outside the searched subtree.
UIwidget* findFirstTextWidgetParent(UIwidget* w)
{
    UIwidget* t = findFirstTextWidget(w);
    return t ? t->parent : nullptr;
}

void scaleRectAboutCentre(UIwidget* w, float f)
{
    if (!w)
        return;
    const float nw = w->w * f, nh = w->h * f;
    // The position moves by half the change in size, so it needs the old size and comes first: x
    // 10, w 100 and f 1.1 give x 5, w 110. Repeated calls multiply up.
    w->x += (w->w - nw) / 2;
    w->y += (w->h - nh) / 2;
    w->w = nw;
    w->h = nh;
}

void scaleFirstTwoChildren(UIwidget* w, float f)
{
    if (!w || !w->firstChild)
        return;
    scaleRectAboutCentre(w->firstChild, f);
    scaleRectAboutCentre(w->firstChild->nextSibling, f);
}

void clipToOwnSize(UIwidget* w)
{
    // The widget owns its clip rectangle, so the old one is freed here. The new one copies the
    // present size and does not follow a later resize.
    delete w->clipRect;
    w->clipRect = new UIrect{0.0f, 0.0f, w->w, w->h};
}

uint32_t colourFromFloats(float r, float g, float b)
{
    // Components are expected in 0..1; the mask wraps larger values instead of limiting them, so
    // 1.5 becomes 382 and is stored as 126.
    auto ch = [](float v) { return static_cast<uint32_t>(static_cast<int>(v * 255.0f)) & 0xFF; };
    return 0xFF000000u | (ch(r) << 16) | (ch(g) << 8) | ch(b);
}

void tintImageWidgets(uint32_t colour, UIwidget* w)
{
    if (!w)
        return;
    for (UIwidget* c = w->firstChild; c; c = c->nextSibling)
        tintImageWidgets(colour, c);
    if (UIwidgetI* i = asImage(w))
        i->colour = colour;
}

void keyPressSound(UIwidgetEdit*)
{
    if (!WinShell::isActive())
        return;
    boardFx()->sound((qmRand() & 1) ? Sfx::KeyPress2 : Sfx::KeyPress1, 1, 1);
}

// On false x and y are left untouched, so callers set them beforehand.
bool cursorPosition(float& x, float& y)
{
    if (!uiInput)
        return false;
    x = static_cast<float>(uiInput->cursorX);
    y = static_cast<float>(uiInput->cursorY);
    return true;
}

void hoverSound(bool& hovering, bool hoveredNow)
{
    // Sounds only on the change from not hovering to hovering; the caller must pass the same flag
    // each time for that to work.
    if (hoveredNow && !hovering) {
        float x = 0, y = 0;
        cursorPosition(x, y);
        boardFx()->sound3d(Sfx::PowerupOn, x, y, 400, 800, 0.25f);
    }
    hovering = hoveredNow;
}

namespace widgetdraw {

UIrect placeholderRect(const UIwidget* p) { return UIrect{0, 0, p ? p->w : 0, p ? p->h : 0}; }

QMSprite* image(int i) { return uiResources ? uiResources->images.get(i) : nullptr; }
const UIrect* rect(int i) { return uiResources ? uiResources->rects.get(i) : nullptr; }

uint32_t white(float a)
{
    // Limited after scaling, so 0.5 gives alpha 127 and 2.0 gives 255.
    const int v = std::clamp(static_cast<int>(a * 255.0f), 0, 255);
    return (static_cast<uint32_t>(v) << 24) | 0xFFFFFFu;
}

void drawRect(QMGraphics* g, QMSprite* s, const UIrect* r, uint32_t colour, float x0, float y0, float x1, float y1)
{
    if (g && s && r)
        g->drawSpriteCoordsColour(s, colour, x0, y0, x1, y1, r->x, r->y, r->x + r->w, r->y + r->h);
}

} // namespace widgetdraw
