#pragma once
// The 20 level buttons of the campaign map: each rises out of the ground when
// its level unlocks (sparks, map shake, a rumble once), glows on hover and
// tells the level panel which level is under the pointer, carries the bouncing
// current-level marker, sheds sparkles while it waits to be played and bursts
// when its level has just been completed.
#include <cstdint>

#include "ui/UIwidget.h"
#include "widgets/WidgetSlots.h"

class LevelButtonW;
class LevelSetProgress;
class LevelDef;

// What the map shares with its buttons (the map screen writes them).
struct MapShared {
    // The button whose marker shows; none while the unlock hands it over.
    static inline LevelButtonW* currentButton = nullptr;
    // Set while the map draws its foreground for the ground shadows.
    static inline uint8_t foregroundPass = 0;
    // The map's unlock step; 0 when idle.
    static inline int phase = 0;
    // The map's shake (strength, seconds); installed by the map screen.
    static inline void (*shake)(float strength, float duration) = nullptr;
    // A hovered button names its level here; installed by the level panel.
    static inline void (*setPendingInfo)(LevelButtonW* button) = nullptr;
    static inline LevelButtonW* buttons[20] = {};
};

class LevelButtonW : public UIwidget {
public:
    static constexpr int kType = 0x100D;

    // Built on the placeholder, whose first child marks where the face goes.
    LevelButtonW(UIwidget* placeholder, int index);
    ~LevelButtonW() override;
    int getType() const override { return kType; }
    void update(int ms) override;
    void draw(QMGraphics* g) override;

    // The completion burst.
    void burst();

    // The bounce height and the marker's width and height for a marker phase.
    static void markerSize(float phase, float& width, float& height, float& lift);
    // The challenge animation's frame for a bob phase, always 0..7.
    static int challengeFrame(float bobPhase);
    // The bob value: over one period 0.5, 0, 0.5, 1, 0.5.
    static float bobValue(float t);

    int index;
    float markerAlpha = 0;
    float markerPhase = 0;
    float rise = 0;
    float bobPhase = 0;
    float hoverGlow = 0;
    bool hovered = false;
    float brightness = 0.5f;
    bool celebrated = false;
    int rumbles = 0; // rumble sounds played, for the map's checks

private:
    UIwidget* face() const;
    // The ornament that marks the level's content, above the risen face.
    void drawOrnament(QMGraphics* g, int kind, const LevelDef& def, float faceX, float top, float faceW);
    // The slot's set and level, when the index lies inside the set.
    bool slot(LevelSetProgress*& set, bool& locked, bool& completed) const;
};
