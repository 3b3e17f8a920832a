#pragma once
// The firework HUD's microphones: each pulses its scaling-group placeholder
// while the game switches it on, and draws nothing itself.
#include <cstdint>

#include "ui/UIwidget.h"

class MicW : public UIwidget {
public:
    explicit MicW(UIwidget* placeholder);
    void update(int ms) override;
    void draw(QMGraphics*) override {}

    uint8_t on = 0;
    float phase = 0;
};

// The HUD's two microphones, built by registerFireworkWidgets.
inline MicW* hudMics[2] = {};

// Registers the microphones on their placeholders, with the firework
// game's parts (registerRocketResults).
void registerFireworkWidgets();
