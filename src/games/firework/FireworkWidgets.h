#pragma once
// The firework game's own widgets on the level's HUD: the crowd meter and the
// two microphones, which pulse their scaling-group placeholders while the
// game switches them on and draw nothing themselves.
#include <cstdint>

#include "ui/UIwidget.h"
#include "widgets/GameIndicators.h"

// The crowd meter, read through indicatorHooks.crowdMeter.
class ApplauseW : public SegmentMeterW {
public:
    explicit ApplauseW(UIwidget* placeholder);
    int litSegments() const override;
};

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

// Registers the crowd meter and the microphones on their placeholders, with
// the firework game's parts (registerRocketResults).
void registerFireworkWidgets();
