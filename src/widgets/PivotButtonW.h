#pragma once
// A menu sign that hangs from a pivot and sways: barely at rest, over its
// whole range while the pointer is on it, with a highlight and a brighter
// caption while hovered and an optional wobbling attention marker that the
// screens switch on for signs leading somewhere new. The placeholder keeps
// its click id, so clicks dispatch as usual.
#include "ui/UIwidget.h"

class UIwidgetI;
class UIwidgetT;
struct Vec2;

class PivotButtonW : public UIwidget {
public:
    static constexpr int kType = 0x1011;

    // Why the placeholder cannot carry a sign, or null when it can: it needs
    // five children, the highlight and sign pictures, the caption text, the
    // pivot reference and the marker's rectangle, in that order.
    static const char* checkChildren(const UIwidget* placeholder);

    // Hides the first three children and draws them itself, turned about the
    // pivot; the sign goes first in the placeholder. A placeholder that fails
    // checkChildren gets a sign that touches none of its children, never
    // hovers and draws nothing.
    PivotButtonW(UIwidget* placeholder, float minAngle, float maxAngle);
    ~PivotButtonW() override;
    int getType() const override { return kType; }
    void update(int ms) override;
    void draw(QMGraphics* g) override;

    bool usable() const { return sign != nullptr; }
    // The sign's angle in degrees for its swing phase and amount.
    float angle() const;
    // The highlight's strength this frame: the hover glow, or the attention
    // pulse while the sign is not hovered at all.
    float shownGlow() const;

    float pivotX = 0, pivotY = 0;
    UIwidgetI* highlight = nullptr;
    UIwidgetI* sign = nullptr;
    UIwidgetT* caption = nullptr;
    UIwidget* marker = nullptr;
    float minAngle;
    float angleRange;
    float swingPhase;
    float swingAmount = 0.05f;
    float glow = 0;
    bool hovering = false;
    bool attention = false;
    float attentionPhase = 0;
    float time;

private:
    void turned(const UIwidget* child, Vec2 out[4]) const;
    void drawMarker(QMGraphics* g, float alpha) const;
};
