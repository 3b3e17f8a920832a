#pragma once
// The stall's own effects: the money texts that rise, burst and fly to the
// money counter as a coin that pays on arrival; the heart texts of the mood
// booster; the radio's floating notes; the Battery cells spiralling into the
// gauge; ice cubes thrown on an arc; and invisible sparkle movers. Also the
// few screen calls the customers make (the introduction card, popups).
#include <cstdint>

#include "fx/Effect.h"

class QMGraphics;

class EFFECT_MoneyText : public EFFECT {
public:
    static constexpr int kUnits = 15;
    // The text (cut to 15 units) rises from (x, y); at 3 s it bursts and, for
    // a value above 0, flies as a coin to (tx, ty), paying the value through
    // the running controller's addScore once, 4 s after its delay.
    EFFECT_MoneyText(const char16_t* text, int value, float x, float y, float tx, float ty, float delay);
    bool update(float dt) override;
    void draw(QMGraphics* g) override;

    char16_t text[kUnits + 1] = {};
    int value;
    float sx, sy, tx, ty;
    bool paid = false;
};

class EFFECT_HeartText : public EFFECT {
public:
    EFFECT_HeartText(const char16_t* text, float x, float y);
    bool update(float dt) override;
    void draw(QMGraphics* g) override;

    char16_t text[16] = {};
    bool burst = false;
};

class EFFECT_FloatyNotes : public EFFECT {
public:
    EFFECT_FloatyNotes(float x, float y, float spread);
    bool update(float dt) override;
    void draw(QMGraphics* g) override;

    float vx, vy;
    int note;
};

class EFFECT_Frosty : public EFFECT {
public:
    // An ice cube thrown on an arc of the given height; with addIce it adds
    // 4 to the ice stock (at most 10) when it lands.
    EFFECT_Frosty(float x, float y, float tx, float ty, float arc, float delay, bool addIce);
    bool update(float dt) override;
    void draw(QMGraphics* g) override;
    // Lands at once on the point.
    void finishAt(float px, float py);

    float sx, sy, tx, ty, arc, rate, progress = 0, spin = 0;
    bool addIce;
    bool landed = false;
};

class EFFECT_Swooshy : public EFFECT {
public:
    // A sparkle trail moving from (x, y) to (tx, ty) over duration seconds.
    EFFECT_Swooshy(float x, float y, float tx, float ty, float duration);
    bool update(float dt) override;
    void draw(QMGraphics*) override {}

    float sx, sy, tx, ty, duration;
};

class EFFECT_BatteryComplete : public EFFECT {
public:
    EFFECT_BatteryComplete(float x, float y);
    bool update(float dt) override;
    void draw(QMGraphics* g) override;
};

namespace stallfx {
// The layout's text with its one %d replaced by the value.
void fillNumber(char16_t* out, int capacity, const char16_t* format, int value);
void moneyText(int textId, int value, float x, float y, float tx, float ty, float delay);
// Whether the popup overlay shows a popup (or is still closing one).
bool popupShowing();
// Shows one of the stall's popups through the popup overlay, with the tip
// sound; with pause the level waits until its OK is clicked. False (nothing
// shown) while another popup is showing: the caller tries again later.
bool showStallPopup(int tree, bool pause);
bool showCustomerCard(int kind);
} // namespace stallfx
