#pragma once
// resetGamesState() returns the puzzle games' program-wide state to its
// start: the shell's hooks of GameHooks.h and each game's own state, through
// the reset its descriptor names (games/GameDescriptor.h; the running game's
// own pointer follows the controller's life). A game that adds program-wide
// state names its reset in its descriptor, and the file that defines the
// state (for an inline variable, its header) includes this one.
#include "platform/StateReset.h"

void resetGamesState();
PELNORA_REGISTER_STATE_RESET(StateLayer::Games, resetGamesState);
