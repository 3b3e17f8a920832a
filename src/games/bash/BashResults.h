#pragma once
// What the popping-stacks game leaves when its level ends, the results panel that
// shows it, and the game's part in the shared layers, registered from
// its descriptor at start-up (registerParts).
#include "widgets/StatsPanels.h"

struct BashResults {
    int coinsCollected = 0, targetsHit = 0, clocksHit = 0, misses = 0, missedTargets = 0;
};
// The level's results as the game holds them.
BashResults currentBashResults();

// The counts of what was hit and missed under the tally; the bonus is the
// share of targets hit.
class StatsPanelBashW : public StatsPaneMainW {
public:
    static constexpr int kRows = 5;
    explicit StatsPanelBashW(UIwidget* placeholder);
    void begin(bool won) override;
    void update(int ms) override;

    PanelRow rows[kRows];
    char16_t text[32] = {};
};

// Registers the game's results panel (by its board mode) and what a coin
// pays in its levels.
void registerBashResults();
