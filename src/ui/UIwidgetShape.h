#pragma once
// Outline shapes (a diagonal line, a 32-segment ellipse, a rectangle) and
// the plain colour fill.
#include <cstdint>

#include "ui/UIwidget.h"

class UIwidgetShape : public UIwidget {
public:
    enum Shape : uint8_t { Line = 0, Ellipse = 1, Rectangle = 2 };
    // shapeFlags 0x2: the line runs from the top-left corner, else from the top-right.
    static constexpr uint8_t kFromTopLeft = 0x2;
    static constexpr int kEllipseSegments = 32;

    UIwidgetShape(const UIrect& rect, int shape, int lineWidth, int shapeFlags, uint32_t colour);

    int getType() const override { return 7; }
    UIwidget* clone() const override;
    void drawSelf(QMGraphics* g) override;

    uint8_t shape;
    uint8_t shapeFlags;
    uint8_t lineWidth;
    uint32_t colour;
};

class UIwidgetC : public UIwidget {
public:
    UIwidgetC(const UIrect& rect, uint32_t colour);

    int getType() const override { return 1; }
    UIwidget* clone() const override;
    void drawSelf(QMGraphics* g) override;

    uint32_t colour;
};
