#pragma once
// The stall's own effects: the money texts that rise, burst and fly to the
// money counter as a coin that pays on arrival; the heart texts of the mood
// booster; the radio's floating notes; the Battery cells spiralling into the
// gauge; ice cubes thrown on an arc; and invisible sparkle movers. Also the
// few screen calls the customers make (the introduction card, popups).
#include <cstdint>
#include <vector>

#include "fx/Effect.h"
#include "fx/FxPool.h"
#include "render/UIrect.h"

class BlenderFrame;
class QMGraphics;

class EFFECT_MoneyText : public FxPooled<EFFECT_MoneyText, 4, EFFECT> {
public:
    static constexpr int kUnits = 15;
    // The text (cut to 15 units) rises 100 px into (x, y) over a second,
    // holds for two, breaks into sparkles and, for a value above 0, flies
    // as a coin to (tx, ty), paying the value through the running
    // controller's addScore once, 4 s after its delay. Until then it counts
    // in the level's unpaid money (FruitRun::unpaid).
    EFFECT_MoneyText(const char16_t* text, int value, float x, float y, float tx, float ty, float delay);
    ~EFFECT_MoneyText() override;
    EFFECT_MoneyText(const EFFECT_MoneyText&) = delete;
    EFFECT_MoneyText& operator=(const EFFECT_MoneyText&) = delete;
    bool update(float dt) override;
    void draw(QMGraphics* g) override;

    char16_t text[kUnits + 1] = {};
    int value;
    float px, py, tx, ty;
    float alpha = 0, halfWidth = 0, halfHeight = 8;
    int state = 0; // 0 rising, 1 holding, 2 flying
    bool paid = false;
};

class EFFECT_HeartText : public FxPooled<EFFECT_HeartText, 4, EFFECT> {
public:
    // Rises 50 px into (x, y), holds, bursts at 3 s and fades out by 4 s.
    EFFECT_HeartText(const char16_t* text, float x, float y);
    bool update(float dt) override;
    void draw(QMGraphics* g) override;

    char16_t text[16] = {};
    float px, py;
    float alpha = 0, halfWidth = 0, halfHeight = 8;
    int state = 0; // 2 once burst
};

class EFFECT_FloatyNotes : public FxPooled<EFFECT_FloatyNotes, 8, EFFECT> {
public:
    // A music note drifting off at the given speed with a sideways wobble,
    // in a colour of its own, for three seconds.
    EFFECT_FloatyNotes(float x, float y, float speed);
    bool update(float dt) override;
    void draw(QMGraphics* g) override;

    float px, py, vx, vy;
    float red, green, blue, alpha = 0;
    int note;
};

class EFFECT_Frosty : public FxPooled<EFFECT_Frosty, 2, EFFECT> {
public:
    // An ice cube thrown on an arc of the given height; with addIce it adds
    // 4 to the ice stock (at most 10) when it lands.
    EFFECT_Frosty(float x, float y, float tx, float ty, float arc, float delay, bool addIce);
    bool update(float dt) override;
    void draw(QMGraphics* g) override;
    // Lands at once on the point.
    void finishAt(float px, float py);

    float sx, sy, tx, ty, arc, rate, scale = 1;
    bool addIce;
};

class EFFECT_Swooshy : public FxPooled<EFFECT_Swooshy, 2, EFFECT> {
public:
    // An invisible mover from (x, y) to (tx, ty) over duration seconds,
    // seen through the sparkles it leaves (32 a second on average).
    EFFECT_Swooshy(float x, float y, float tx, float ty, float duration);
    bool update(float dt) override;
    void draw(QMGraphics*) override {}

    float sx, sy, tx, ty, duration;
};

class EFFECT_BatteryComplete : public FxPooled<EFFECT_BatteryComplete, 2, EFFECT> {
public:
    // The two cells of a completed Battery picture spiralling from (x, y)
    // into the radio's gauge over two seconds.
    EFFECT_BatteryComplete(float x, float y);
    bool update(float dt) override;
    void draw(QMGraphics* g) override;

    float px, py, scale = 1;
};

namespace stallfx {
// The layout's text with its one %d replaced by the value.
void fillNumber(char16_t* out, int capacity, const char16_t* format, int value);
// A money text rising to rest at (x, y), then flying to (tx, ty) to pay.
void moneyText(int textId, int value, float x, float y, float tx, float ty, float delay);
// Whether the popup overlay shows a popup (or is still closing one).
bool popupShowing();
// Shows one of the stall's popups through the popup overlay, with the tip
// sound; with pause the level waits until its OK is clicked. False (nothing
// shown) while another popup is showing: the caller tries again later.
bool showStallPopup(int tree, bool pause);
bool showCustomerCard(int kind);
} // namespace stallfx
