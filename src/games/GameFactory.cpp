#include "games/GameFactory.h"

#include "games/bash/BashGame.h"
#include "games/bash/BashResults.h"
#include "games/firework/RocketGame.h"
#include "games/firework/RocketResults.h"
#include "games/fuse/FuseResults.h"
#include "games/fuse/Fusetastic.h"
#include "games/snap/SnapGame.h"
#include "games/snap/SnapResults.h"
#include "games/tiki/TikiGame.h"
#include "games/tiki/TikiResults.h"
#include "games/stall/FruitGame.h"
#include "games/stall/StallResults.h"
#include "state/TileKinds.h"

// The games' descriptors, each defined in its game's folder. A new game adds
// its name here and to the list below.
extern const GameDescriptor fireworkGame, stallGame, tikiGame, snapGame, bashGame, fuseGame;

namespace {
const GameDescriptor* const kGames[] = {&fireworkGame, &stallGame, &tikiGame, &snapGame, &bashGame, &fuseGame};
} // namespace

std::span<const GameDescriptor* const> gameDescriptors() { return kGames; }

int gameSlot(int kind)
{
    for (std::size_t i = 0; i < std::size(kGames); ++i)
        if (kGames[i]->plays(kind))
            return static_cast<int>(i);
    return -1;
}

const GameDescriptor* gameDescriptor(int slot)
{
    return slot >= 0 && slot < static_cast<int>(std::size(kGames)) ? kGames[slot] : nullptr;
}

std::unique_ptr<GameManager> makeController(int kind)
{
    const GameDescriptor* game = gameDescriptor(gameSlot(kind));
    return game ? game->makeController() : nullptr;
}

void registerGames()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    for (const GameDescriptor* game : kGames)
        if (game->registerBoard)
            game->registerBoard();
}

void installResultsHooks()
{
    registerGames();
    registerStallResults();
    registerSnapResults();
    registerTikiResults();
    registerRocketResults();
    registerBashResults();
    registerFuseResults();
}
