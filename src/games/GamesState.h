#pragma once
// resetGamesState() returns the puzzle games' program-wide state to its
// start: the shell's hooks of GameHooks.h, the firework game's running
// values (RocketGame's statics; the running game's own pointer follows the
// controller's life), the fuse rounds, lights and round results
// (Fusetastic's statics) and the popping-stacks counters and timers (BashGame's
// statics). A game that adds program-wide state adds its reset
// here (GamesState.cpp), and the file that defines the state (for an inline
// variable, its header) includes this one.
#include "platform/StateReset.h"

void resetGamesState();
PELNORA_REGISTER_STATE_RESET(StateLayer::Games, resetGamesState);
