#pragma once
// Program-wide slots of the game widgets that the installer fills and
// removeGameWidgets empties, beside the HUD's slots of puzzle/Hud.h. Each is
// null before installing, after removal, and after an install that failed.
#include <cstdint>

class ButtonW;
class EjectW;
class FTPassButtonW;
class ArrowButtonW;
class UIwidgetEdit;

inline ButtonW* mapPulseButton = nullptr;     // the map's play button
inline ButtonW* levelScreenButton = nullptr;  // the level screen's own button
inline ButtonW* profilePulseButton = nullptr; // the profile screen's accept button
inline EjectW* stallEjectButton = nullptr;
inline FTPassButtonW* fusePassButton = nullptr;
inline ArrowButtonW* tikiArrowButtons[6] = {};
inline UIwidgetEdit* profileNameEdit = nullptr;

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
