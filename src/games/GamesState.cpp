#include "games/GamesState.h"

void resetGamesState() {}
