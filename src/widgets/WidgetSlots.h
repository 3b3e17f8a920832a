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
