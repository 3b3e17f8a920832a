#pragma once
// The fuse game's status lights on its HUD, one per round: a light blinks
// while its round is in play, its won or passed picture fading in once lit.
// The game registers them on their placeholders (registerFuseResults); like
// the pass button they stay with their placeholders to the end.
#include "ui/UIwidget.h"

class QMGraphics;

class FTLightW : public UIwidget {
public:
    FTLightW(UIwidget* placeholder, int index);
    void update(int ms) override;
    void draw(QMGraphics* g) override;

    // Off also restarts the blink from dark.
    void setBlinking(bool on);
    // Off also drops the lit picture at once.
    void setLit(bool on);

    int index;
    bool blinking = false;
    bool lit = false;
    float phase = 0;   // 0..1, a one-second blink
    float litFade = 0; // alpha of the lit picture
};

// The lights in round order; null until built and after the removal.
inline FTLightW* fuseLights[5] = {};
