#pragma once
// The games' small indicators and meters: the results panels' stars, the
// segment meters (the time meters, and the base of a game's own), and the
// popups' spinning coin.
// They read the running game through the hooks below and the puzzle core's
// program-wide state; nothing but the widget tree calls into the meters.
#include <cstdint>

#include "ui/UIwidget.h"
#include "widgets/WidgetSlots.h"

class QMGraphics;

// The values of a running game the indicators show. The games install them;
// an unset hook reads as 0.
struct IndicatorHooks {
    float (*crowdMeter)() = nullptr; // the running game's crowd meter, 0.. (above 1 briefly)
    // The Smoothie Stall's glass of the recipe (0..29) at (glassX, y) and the
    // outline of the recipe's first fruit centred on (fruitX, y), for the
    // map's bonus plates; unset, the plates stay empty.
    void (*drawRecipeGlass)(QMGraphics* g, int recipe, float glassX, float fruitX, float y) = nullptr;
};
inline IndicatorHooks indicatorHooks;

// A results star: pops in, grows and wobbles by writing its scaling-group
// placeholder's scale, and rests at scale 1 a second after lighting.
class StatsStarW : public UIwidget {
public:
    explicit StatsStarW(UIwidget* placeholder);
    void update(int ms) override;

    // On plays the star sound once and shows the placeholder; off hides it
    // and sets its scale to 0 at once.
    void setLit(bool on);

    bool lit = false;
    float spin = 0; // seconds since lit
    float fade = 0; // 1..0, the pop-in's remaining strength
};

// A vertical meter of 30 slices of its picture, each fading in or out in half
// a second as the lit count changes.
class SegmentMeterW : public UIwidget {
public:
    static constexpr int kSegments = 30;
    void update(int ms) override;
    void draw(QMGraphics* g) override;
    // The segments that should be lit now, 0..30.
    virtual int litSegments() const = 0;
    // A count of 30ths of a value, clamped before it is converted, so an
    // infinite or undefined value never reaches the conversion.
    static int thirtieths(float v);

    float segments[kSegments] = {};

protected:
    SegmentMeterW(UIwidget* placeholder, int rectId, float bottomDrop, bool sliceByWidget);

private:
    int rectId;
    float bottomDrop;   // the slices start this far below the widget's bottom
    bool sliceByWidget; // source slices as tall as the screen slices
};

// The time left of the running level. Once the clock has run out its last
// segment stays while the level can still go on: while time is left, or
// for a board mode whose game registered a check of its own (setGoesOn),
// while that says so.
class TimeMeterW : public SegmentMeterW {
public:
    explicit TimeMeterW(UIwidget* placeholder);
    int litSegments() const override;

    // Gives the board mode's levels the check (null: none) in place of the
    // one it had; false past kGoesOnChecks board modes.
    static constexpr int kGoesOnChecks = 8;
    static bool setGoesOn(int boardMode, bool (*goesOn)());
    // Forgets every registered check (the layer's reset).
    static void forgetGoesOn();
};

// A coin turning once a second over its shadow, from the current level set's
// coin sheet.
class MinigameCoinW : public UIwidget {
public:
    explicit MinigameCoinW(UIwidget* placeholder);
    void update(int ms) override;
    void draw(QMGraphics* g) override;
    // The animation frame of a phase, always 0..7.
    static int frame(float phase);

    float phase = 0;
};
