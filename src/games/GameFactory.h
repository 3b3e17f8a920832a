#pragma once
// The one place the level screen gets its controllers from: a controller for
// each game kind (LevelDef::kind, the ids of state/TileKinds.h); a kind no
// game plays gets none.
#include <memory>

#include "games/GamesState.h"

class GameManager;

// The kinds the level screen keeps a controller for, in slot order.
inline constexpr int kControllerKinds[6] = {0, 1, 2, 0x8000000, 0x9000000, 0xA000000};

// A new controller for the game kind; null for a kind no game plays.
std::unique_ptr<GameManager> makeController(int kind);

// Points the results panels at the games' results (the memory pairs' coins,
// the popping stacks' counters, the fuse rounds, the stall's takings); a
// panel whose hook is empty reads zeros.
void installResultsHooks();
