#pragma once
// A door of the volcano's challenge area: it opens over a second when its
// challenge is unlocked, glows while hovered and swings its sign (with an
// emblem on some doors) under turning rays. The run doors' signs are the
// volcano's own; a game's door carries the sign its game registers with its
// parts (setSign).
#include "ui/UIwidget.h"

class VolcanoDoorW : public UIwidget {
public:
    // What a door carries, by its placeholder's id: the registered sign, the
    // run doors' own, or for any other door the easy run's.
    struct Sign {
        int image, rect;
        bool emblem;
        bool lowered; // rays, sign and emblem sit 8 pixels lower
    };
    static Sign signFor(int placeholderId);
    // Gives the door on that placeholder the sign in place of the one it
    // had; false past kSigns doors.
    static constexpr int kSigns = 16;
    static bool setSign(int placeholderId, const Sign& sign);
    // Forgets every registered sign (the layer's reset).
    static void forgetSigns();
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
