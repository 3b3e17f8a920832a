#include "games/GamesState.h"

#include "games/GameHooks.h"

void resetGamesState() { gameShellHooks = GameShellHooks{}; }
