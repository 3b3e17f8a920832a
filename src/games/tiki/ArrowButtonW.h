#pragma once
// The tiki game's push arrows on its HUD: each glows while the pointer is on
// its button and when the game pulses it as a column is pushed.
#include "ui/UIwidget.h"

class ArrowButtonW : public UIwidget {
public:
    explicit ArrowButtonW(UIwidget* placeholder);
    void update(int ms) override;
    void draw(QMGraphics* g) override;
    void setGlow(float level) { glow = level; }

    bool hovering = false;
    float glow = 0;
};

// The six arrows, left to right; built on the first children of the arrow
// placeholders by registerTikiWidgets.
inline ArrowButtonW* tikiArrowButtons[6] = {};
