#pragma once
// The one place the level screen gets its controllers from: a controller for
// each game kind (LevelDef::kind, the ids of state/TileKinds.h). A kind whose
// game is not built yet gets the stand-in board controller.
#include <memory>

#include "games/GamesState.h"

class GameManager;

// The kinds the level screen keeps a controller for, in slot order.
inline constexpr int kControllerKinds[6] = {0, 1, 2, 0x8000000, 0x9000000, 0xA000000};

// A new controller for the game kind; null for a kind no game plays.
std::unique_ptr<GameManager> makeController(int kind);

// Registers each game's part in the shared layers: its results panel and
// what a coin pays in its levels (games/<game>/*Results.h). The level screen
// calls it as it opens; a panel registered after the game widgets' install
// is built at once.
void installResultsHooks();
