#pragma once
// The fuse game's part in the shared layers, registered from
// installResultsHooks (games/GameFactory.h).

// Registers, by the game's board mode, what a coin pays in its levels.
void registerFuseResults();
