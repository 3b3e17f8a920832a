#pragma once
// What the fuse game leaves when its level ends, the results panel that
// shows it, and the game's part in the shared layers, registered from
// its descriptor at start-up (registerParts).
#include "widgets/StatsPanels.h"

struct FuseResults {
    int launches[5] = {};  // per round; 0 for a round not played
    float seconds[5] = {}; // time spent in the round
};
// The level's results as the game holds them.
FuseResults currentFuseResults();

// A row per round under the tally: its launches and its time, or dashes for
// a round not played; the bonus is the share of half the time left.
class StatsPanelFuseW : public StatsPaneMainW {
public:
    static constexpr int kRows = 5;
    explicit StatsPanelFuseW(UIwidget* placeholder);
    void begin(bool won) override;
    void update(int ms) override;

    UIwidget* rows[kRows] = {};
    float timers[kRows] = {};
    int launches[kRows] = {};
    float seconds[kRows] = {};
    float shownLaunches[kRows] = {}, shownSeconds[kRows] = {};
    char16_t text[32] = {};
};

// Registers the game's results panel (by its board mode), its lights on the
// HUD and what a coin pays in its levels.
void registerFuseResults();
// The game's results panel, once the installer built it; else null.
StatsPanelFuseW* fusePanel();
