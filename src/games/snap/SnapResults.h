#pragma once
// What the memory-pairs game leaves when its level ends, the results panel that
// shows it, and the game's part in the shared layers, registered from
// its descriptor at start-up (registerParts).
#include "widgets/StatsPanels.h"

struct SnapResults {
    int coins = 0; // coins collected, times the difficulty
};
// The level's results as the game holds them.
SnapResults currentSnapResults();

// The five rows fade in one after another under the tally; the bonus is
// the goal's share of the time left.
class StatsPanelSnapW : public StatsPaneMainW {
public:
    static constexpr int kRows = 5;
    explicit StatsPanelSnapW(UIwidget* placeholder);
    void begin(bool won) override;
    void update(int ms) override;

    UIwidget* rows[kRows] = {};
    float timers[kRows] = {};
};

// Registers the game's results panel (by its board mode) and what a coin
// pays in its levels.
void registerSnapResults();
// The game's results panel, once the installer built it; else null.
StatsPanelSnapW* snapPanel();
