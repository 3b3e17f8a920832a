#pragma once
// The 20 level buttons of the campaign map: each rises out of the ground when
// its level unlocks (sparks, map shake, a rumble once), glows on hover and
// tells the level panel which level is under the pointer, carries the bouncing
// current-level marker, sheds sparkles while it waits to be played and bursts
// when its level has just been completed. What a button shows over its face
// for its level's game (the challenge coin, the ornaments and the bonus
// signs) is the look the game registers with its parts (setLook).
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

    // What the buttons of a board mode's levels show of their game. Layout
    // ids; -1 (0 for the flag) stands for none.
    struct Look {
        // The sheet of a challenge round's turning coin (4 x 2 frames).
        int challengeCoin = -1;
        // An ordinary level with extra letters: a base and, swinging over it,
        // a sign, both of one sheet.
        int lettersSheet = -1, lettersBase = -1, lettersSign = -1;
        // An ordinary level whose frame flags hold pieceFlag: a piece
        // swinging over its shadow with its shine added over it.
        int pieceFlag = 0, pieceSheet = -1, pieceRect = -1, pieceShine = -1;
        // A bonus level: a plate of the buttons' sheet under the glass of
        // the level's recipe (drawn through indicatorHooks), in place of a
        // sign and an award icon.
        int bonusPlate = -1;
        // A bonus level's sign, of the buttons' sheet, and how far the award
        // icon sits off the sign's centre, along both of its axes.
        int bonusSign = -1;
        float iconOffset = 0;
        // A bonus level's award icon stands without a sign: half the face's
        // height up, over a narrower shadow, shown at any brightness (a
        // silhouette below the full one).
        bool iconAlone = false;
    };
    static const Look* lookFor(int boardMode);
    // Gives the board mode's levels the look (null: none) in place of the
    // one it had; false past kLooks board modes.
    static constexpr int kLooks = 8;
    static bool setLook(int boardMode, const Look* look);
    // Forgets every registered look (the layer's reset).
    static void forgetLooks();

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
    void drawOrnament(QMGraphics* g, const LevelDef& def, float faceX, float top, float faceW);
    // The slot's set and level, when the index lies inside the set.
    bool slot(LevelSetProgress*& set, bool& locked, bool& completed) const;
};
