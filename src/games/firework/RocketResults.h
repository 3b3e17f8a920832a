#pragma once
// What the firework game leaves when its level ends, the results panel that
// shows it, and the game's part in the shared layers, registered from
// its descriptor at start-up (registerParts).
#include "widgets/LevelButtonW.h"
#include "widgets/MapLogoW.h"
#include "widgets/StatsPanels.h"

// A row per firework kind, lit for the kinds launched, with each kind's
// share of the launches; the bonus is capped (StatsPanelKindsW::cappedBonus).
class StatsPanelRocketW : public StatsPanelKindsW {
public:
    explicit StatsPanelRocketW(UIwidget* placeholder);
    void begin(bool won) override;
};

// Registers the game's results panel (by its board mode) and what a coin
// pays in its levels.
void registerRocketResults();
// The game's results panel, once the installer built it; else null.
StatsPanelRocketW* rocketPanel();

// The map's title over the firework set's levels.
extern const MapLogoW::Look kFireworkMapLogo;
// What the map's level buttons show in the firework set, whose games share it.
extern const LevelButtonW::Look kFireworkLevelButtons;
