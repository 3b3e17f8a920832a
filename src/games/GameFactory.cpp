#include "games/GameFactory.h"

#include "puzzle/GameManager.h"
#include "widgets/Installer.h"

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
    // The board's tables keep what a game puts in them for the program's
    // life, so they are filled once; the shared layers' registrations
    // replace their entries and may run again.
    static bool boardRegistered = false;
    if (!boardRegistered) {
        boardRegistered = true;
        for (const GameDescriptor* game : kGames)
            if (game->registerBoard)
                game->registerBoard();
    }
    for (const GameDescriptor* game : kGames) {
        if (game->registerParts)
            game->registerParts();
        // Its door in the volcano, built in its place among the doors.
        if (game->volcano)
            registerVolcanoDoor(game->volcano->door, game->volcano->doorOrder);
    }
}
