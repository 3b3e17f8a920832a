#pragma once
// A door of the volcano's challenge area: it opens over a second when its
// challenge is unlocked, glows while hovered and swings its sign (with an
// emblem on some doors) under turning rays.
#include "ui/UIwidget.h"

class VolcanoDoorW : public UIwidget {
public:
    // What a door carries, by its placeholder's id.
    struct Sign {
        int image, rect;
        bool emblem;
        bool lowered; // rays, sign and emblem sit 8 pixels lower
    };
    static Sign signFor(int placeholderId);
    // The swing in degrees for a phase: 0, -10, 0, +10, 0 over one phase.
    static float swingAngle(float phase);

    // Spliced in after the placeholder's first child; appended when it has none.
    explicit VolcanoDoorW(UIwidget* placeholder);
    void update(int ms) override;
    void drawSelf(QMGraphics* g) override;
    // Opening starts the one-second opening; closing shuts the door at once.
    void setOpen(bool open);

    float openness = 0;
    bool isOpen = false;
    bool hovered = false;
    float phaseA = 0;
    float speedA = 1;
    float glow = 0;
    float time = 0;
    int hoverSounds = 0; // hover sounds played, for checks
};
