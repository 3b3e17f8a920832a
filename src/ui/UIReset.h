#pragma once
// Returns the UI layer's program-wide state to its start: the UI runtime of
// UIroot::startup (the main root, the input object, the hover exclusions) is
// shut down, and the captured widget, the focused edit box, the pointer's
// hover flag and the boxes that hold it, the picture substitution and the loaded resource set's slot
// (owned by the game, which frees it) are cleared. New program-wide state of
// src/ui is added to resetUiState (UIReset.cpp), and its file includes this
// header.
#include "platform/StateReset.h"

void resetUiState();
PELNORA_REGISTER_STATE_RESET(StateLayer::Ui, resetUiState);
