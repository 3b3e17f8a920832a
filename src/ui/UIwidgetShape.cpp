/*
 * Draws outlines and filled blocks from the widget's absolute rectangle, with the colour faded by
 * uiGlobalAlpha. UIwidgetShape sets the colour first and then strokes lines, building an ellipse
 * from short chords, while UIwidgetC is a plain fill. Clones carry the shape settings, base state
 * and children.
 */
#include "ui/UIwidgetShape.h"

#include <cmath>

#include "render/QMFont.h"
#include "render/QMGraphics.h"
#include "ui/UIutil.h"

// Shape, flags and width are cut to 8 bits, so a width of 256 becomes 0.
UIwidgetShape::UIwidgetShape(const UIrect& rect, int s, int width, int sflags, uint32_t c)
    : UIwidget(rect), shape(static_cast<uint8_t>(s)), shapeFlags(static_cast<uint8_t>(sflags)),
      lineWidth(static_cast<uint8_t>(width)), colour(c)
{
}

UIwidget* UIwidgetShape::clone() const
{
    UIwidgetShape* copy = new UIwidgetShape(UIrect{x, y, w, h}, shape, lineWidth, shapeFlags, colour);
    copyBaseInto(copy);
    cloneChildrenInto(copy);
    return copy;
}

void UIwidgetShape::drawSelf(QMGraphics* g)
{
    // drawLineWidth() takes no colour, so it must be set before the first line.
    g->setColour(uiScaleAlpha(colour, uiGlobalAlpha));
    float lw = static_cast<float>(lineWidth);
    float l = absX, t = absY, r = absX + w, b = absY + h;
    switch (shape) {
    case Line:
        if (shapeFlags & kFromTopLeft)
            g->drawLineWidth(l, t, r, b, lw);
        else
            g->drawLineWidth(r, t, l, b, lw);
        break;
    case Rectangle:
        g->drawLineWidth(l, t, r, t, lw);
        g->drawLineWidth(r, t, r, b, lw);
        g->drawLineWidth(r, b, l, b, lw);
        g->drawLineWidth(l, b, l, t, lw);
        break;
    case Ellipse: {
        const double pi = 3.14159265358979323846;
        float cx = absX + w * 0.5f, cy = absY + h * 0.5f;
        // Starts at the rightmost point and steps by pi/16: k = 8 reaches the middle of the bottom
        // edge, and 32 steps close the ring.
        float px = cx + w * 0.5f, py = cy;
        for (int k = 1; k <= kEllipseSegments; ++k) {
            double a = k * pi / 16.0;
            float nx = cx + w * 0.5f * static_cast<float>(std::cos(a));
            float ny = cy + h * 0.5f * static_cast<float>(std::sin(a));
            g->drawLineWidth(px, py, nx, ny, lw);
            px = nx;
            py = ny;
        }
        break;
    }
    default: break;
    }
}

UIwidgetC::UIwidgetC(const UIrect& rect, uint32_t c) : UIwidget(rect), colour(c) {}

UIwidget* UIwidgetC::clone() const
{
    UIwidgetC* copy = new UIwidgetC(UIrect{x, y, w, h}, colour);
    copyBaseInto(copy);
    cloneChildrenInto(copy);
    return copy;
}

void UIwidgetC::drawSelf(QMGraphics* g) { g->fillRectColour(uiScaleAlpha(colour, uiGlobalAlpha), absX, absY, w, h); }
