#pragma once
// The tiki game's completion bar on its backdrop, built on the layout's
// placeholder by the game's registration (registerTikiResults).
#include "ui/UIwidget.h"

class QMGraphics;

// The Tiki game's completion bar: fills toward its target at 0.2 a second,
// flashing while it rises, with three additive swirls behind it.
class TikiCompleteW : public UIwidget {
public:
    explicit TikiCompleteW(UIwidget* placeholder);
    void update(int ms) override;
    void draw(QMGraphics* g) override;

    void reset();
    void setTarget(float fraction);

    float target = 0;
    float value = 0;
    float spin = 0;  // grows 0.05 a second, never wrapped
    float flash = 0; // 0..1
    bool flashing = false;
};

// The bar the game fills, once built; null while the game widgets are not
// installed.
inline TikiCompleteW* tikiCompleteMeter = nullptr;
