#pragma once
// Program-wide slots of the game widgets that the installer fills and
// removeGameWidgets empties, beside the HUD's slots of puzzle/Hud.h. Each is
// null before installing, after removal, and after an install that failed.
//
// resetWidgetState() returns the layer's program-wide state to its start:
// these slots, those of OptionsWidgets.h and ProfileWidgets.h, the
// indicators' hooks (GameIndicators.h), what the map shares with its buttons
// and panels (MapShared, MapPanels, BadgeW's shake), the installer's record
// of what it made, and what the games registered with their parts (their
// widgets, whose slots it empties through their `forget`, their hover marks,
// volcano doors and their signs, level buttons' looks, help topics, map
// titles and time meter holds). Program-wide state added to src/widgets is
// added to resetWidgetState (WidgetSlots.cpp), and the file
// that defines it (for an inline variable, its header) includes this one.
#include <cstdint>
#include <vector>

#include "platform/StateReset.h"

class ButtonW;
class UIwidgetEdit;
class HelpW;
class PivotButtonW;
class LeafW;
class MapLogoW;
class VolcanoDoorW;
class StatsStarW;
class TutInfoW;
class NeonArrowW;

inline ButtonW* mapPulseButton = nullptr;     // the map's play button
inline ButtonW* levelScreenButton = nullptr;  // the level screen's own button
inline ButtonW* profilePulseButton = nullptr; // the profile screen's accept button
inline UIwidgetEdit* profileNameEdit = nullptr;
inline MapLogoW* mapLogo = nullptr;
// The volcano's doors in install order, from the first: the three run doors,
// then the games' registered doors (see registerVolcanoDoor, volcanoDoorOn).
inline constexpr int kVolcanoDoorSlots = 16;
inline VolcanoDoorW* volcanoDoors[kVolcanoDoorSlots] = {};
inline HelpW* helpWindow = nullptr;

// The results panels' three stars.
inline StatsStarW* resultStars[3] = {};
// The tutorials' bubble (attached by the tutorial that shows it) and arrow.
inline TutInfoW* tutorialInfo = nullptr;
inline NeonArrowW* tutorialArrow = nullptr;

// The swinging signs: [0..6] the front screen's (the first four show progress
// hints), [7] the map's extras sign.
inline PivotButtonW* signButtons[8] = {};
// False while the front screen draws its signs into the depth queue for their
// shadows: the signs then draw only their silhouettes.
inline bool pivotSignDepthPass = true;
// The front screen's two leaf groups, packed from 0 and padded with nulls to
// their tree's descendant count. The leaves belong to their placeholders.
inline std::vector<LeafW*> leafGroupA, leafGroupB;

// Set while a popup tree is in the overlay.
inline std::uint8_t popupShown = 0;

// The results of the running volcano challenge run, -1 for a challenge not
// played: in a queued run firework, tiki, Smoothie Stall; in a single
// challenge entry 2 is the points and entry 1 a bonus.
inline float challengeResults[3] = {-1.0f, -1.0f, -1.0f};
inline void resetLastResults()
{
    for (float& r : challengeResults)
        r = -1.0f;
}

void resetWidgetState();
PELNORA_REGISTER_STATE_RESET(StateLayer::Widgets, resetWidgetState);
