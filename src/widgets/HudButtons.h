#pragma once
// Buttons of the HUD: the growing button and the power-up buttons, and the
// hover ramp the games' own buttons step too.
#include "puzzle/Hud.h"
#include "render/UIrect.h"
#include "ui/UIwidget.h"

// Whether the pointer lies in the widget's centred hit box.
bool hoveredAt(const UIwidget* w);
// One step of a growing button's ramp (0..1): hover, or the rising half of a
// pulse, raises it, at 8 a second (2 while pulsing); the hover sound plays
// as the hover begins.
void rampStep(bool pulse, float& pulseDirection, bool enabled, bool hovered, bool& hovering, float& ramp, float dt);

// How far the HUD's buttons grow under the pointer.
inline constexpr float kButtonMinScale = 1.0f, kButtonMaxScale = 1.125f;

class ButtonW : public UIwidget {
public:
    ButtonW(UIwidget* placeholder, float minScale, float maxScale);
    int getType() const override { return 0x1008; }
    void update(int ms) override;

    bool pulse = false;
    float pulseDirection = 1;
    bool hovering = false;
    float ramp = 0;
    float minScale, maxScale;
};

class PupW : public UIwidget, public HudPowerup {
public:
    PupW(UIwidget* placeholder, const UIrect& offRect, const UIrect& onRect);
    int getType() const override { return 0x1006; }
    void update(int ms) override;
    void drawSelf(QMGraphics* g) override;

    int cost() const override { return cost_; }
    UIwidget* widget() override { return this; }

    int cost_ = 1;
    bool lit = false;
    float phase = 0;
    float litRamp = 0;
    UIrect offRect, onRect;
    float hoverRamp = 0;
};
