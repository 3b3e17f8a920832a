#pragma once
// What the Smoothie Stall leaves when its level ends, the results panel that
// shows it, and the game's part in the shared layers, registered from
// its descriptor at start-up (registerParts).
#include "widgets/LevelButtonW.h"
#include "widgets/MapLogoW.h"
#include "widgets/StatsPanels.h"

struct StallCustomerResult {
    int kind = -1;  // customer kind 0..6, negative for an unused entry
    int served = 0; // customers of the kind served
    float mood = 0; // their mean mood, 0..1
};
struct StallResults {
    float income = 0, tips = 0;
    float starTargets[3] = {};
    StallCustomerResult customers[7];
};
// The level's results as the game holds them.
StallResults currentStallResults();

// A row per customer kind under the tally: its picture, how many were
// served and their mean mood as hearts; the bonus is the tips.
class StatsPanelSmoothieW : public StatsPaneMainW {
public:
    static constexpr int kRows = 7;
    explicit StatsPanelSmoothieW(UIwidget* placeholder);
    void begin(bool won) override;
    void update(int ms) override;
    void drawSelf(QMGraphics* g) override;

    UIwidget* header = nullptr;
    PanelRow rows[kRows];
    UIwidgetI* pictures[kRows] = {};
    UIrect pictureBoxes[kRows];
    int kinds[kRows] = {};
    float rating[kRows] = {}, ratingTarget[kRows] = {}, flash[kRows] = {};
    char16_t text[32] = {};
};

// Registers the game's results panel (by its board mode) and what a coin
// pays in its levels.
void registerStallResults();
// The game's results panel, once the installer built it; else null.
StatsPanelSmoothieW* stallPanel();

// The map's title over the Smoothie Stall set's levels.
extern const MapLogoW::Look kStallMapLogo;
// What the map's level buttons show in the Smoothie Stall set, whose games share it.
extern const LevelButtonW::Look kStallLevelButtons;
