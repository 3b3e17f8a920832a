#pragma once
// The Smoothie Stall's eject button on its HUD: it grows under the pointer,
// pulses while the game wants the blender emptied, and fades to its inactive
// caption while the shop is open or the lesson has not reached it.
#include "ui/UIwidget.h"

class EjectW : public UIwidget {
public:
    explicit EjectW(UIwidget* placeholder);
    void update(int ms) override;
    void draw(QMGraphics* g) override;

    bool pulse = false;
    float pulseDirection = 0;
    bool hovering = false;
    float glow = 0;
    float disabledFade = 0;
};

// The button, built by registerStallWidgets.
inline EjectW* stallEjectButton = nullptr;
