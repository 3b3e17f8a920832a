/*
 * Resets the shell's hooks, then each game's own state, and removes added games last.
 */
#include "games/GamesState.h"

#include "games/GameFactory.h"
#include "games/GameHooks.h"

void resetGamesState()
{
    gameShellHooks = GameShellHooks{};
    for (const GameDescriptor* game : gameDescriptors())
        if (game->resetState)
            game->resetState();
    removeAddedGames();
}
