#pragma once
// The rolling-digit counter of the level HUD: each digit is a drum that turns
// a tenth of a digit per step until it shows the value's digit.
#include "puzzle/Hud.h"
#include "ui/UIwidget.h"

class ScoreW : public UIwidget, public HudCounter {
public:
    static constexpr int kMaxPositions = 8;

    ScoreW(UIwidget* placeholder, int mode);

    int getType() const override { return 0x1004; }
    void update(int ms) override;
    void draw(QMGraphics* g) override;

    float& target() override { return value; }
    void setValue(int v) override;

    // A drum's position in tenths of a digit (integer steps, so a drum always
    // lands exactly on its digit).
    int drum(int i) const { return (i >= 0 && i < kMaxPositions) ? digits[i] : 0; }

    float value = 0;
    float shown = 0;
    int count = kMaxPositions;
    int digits[kMaxPositions] = {}; // tenths, 0 .. 10 x modulus - 1
    int moduli[kMaxPositions] = {10, 10, 10, 10, 10, 10, 10, 10};
    int separators = 0;
    bool rollForward = true;
    int mode;

    // The characters the counter shows now (leading blanks as spaces), for
    // the digit positions and separators from the left.
    void visibleText(char16_t* out, int n) const;

private:
    void computeShown();
    int shownInteger() const;
};
