#pragma once
// What the tiki game leaves when its level ends, the results panel that
// shows it, and the game's part in the shared layers, registered from
// its descriptor at start-up (registerParts).
#include "widgets/LevelButtonW.h"
#include "widgets/MapLogoW.h"
#include "widgets/StatsPanels.h"

// A row per tiki kind, lit for the kinds the level had, with the totems
// built of each; the bonus is capped (StatsPanelKindsW::cappedBonus).
class StatsPanelTikiW : public StatsPanelKindsW {
public:
    explicit StatsPanelTikiW(UIwidget* placeholder);
    void begin(bool won) override;
};

// Registers the game's results panel (by its board mode) and what a coin
// pays in its levels.
void registerTikiResults();
// The game's results panel, once the installer built it; else null.
StatsPanelTikiW* tikiPanel();

// The map's title over the tiki set's levels.
extern const MapLogoW::Look kTikiMapLogo;
// What the map's level buttons show in the tiki set, whose games share it.
extern const LevelButtonW::Look kTikiLevelButtons;
