#pragma once
// What the puzzle core needs of the heads-up display. The widgets that show it
// live above this folder (src/widgets), so the board talks to them only through
// these two interfaces and the slots below, which the widget installer fills.
// Any slot may be null (no layout loaded, headless tests): writers skip it.
// resetPuzzleState (puzzle/PuzzleReset.h) empties the slots; a new slot is
// added there.
#include "puzzle/PuzzleReset.h"

class UIwidget;

// A counter of the HUD: score, clock (minutes and seconds) or goal.
class HudCounter {
public:
    virtual ~HudCounter() = default;
    // The value the digits roll to; the score is added to it directly.
    virtual float& target() = 0;
    // Sets the value and shows it at once, without rolling.
    virtual void setValue(int value) = 0;
};

// A power-up button: armed as the cursor, then applied to a pressed tile.
class HudPowerup {
public:
    virtual ~HudPowerup() = default;
    virtual int cost() const = 0;
    // The widget that carries the button's enabled bit.
    virtual UIwidget* widget() = 0;
};

inline HudCounter* hudScore = nullptr;
inline HudCounter* hudTimer = nullptr;
inline HudCounter* hudGoal = nullptr;
// [0] the rainbow button (cursor icon 157), [1] the remove button (icon 158).
inline HudPowerup* hudPowerups[2] = {nullptr, nullptr};

inline bool isRainbowButton(const HudPowerup* p) { return p && p == hudPowerups[0]; }

class Tile;
// The rainbow button's power-up on the pressed tile, as the game that owns
// the rainbow pictures paints it (set by its header): the board asks for a
// cell that takes a wildcard, the belt takes any. It spends the power-up
// only when it painted the tile; null paints nothing.
inline void (*applyRainbowPowerup)(Tile* tile, bool wildcardCellsOnly) = nullptr;
