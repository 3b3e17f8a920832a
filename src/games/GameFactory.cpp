#include "games/GameFactory.h"

#include <cstdio>
#include <set>
#include <vector>

#include "puzzle/GameManager.h"
#include "widgets/Installer.h"
#include "widgets/LevelButtonW.h"
#include "widgets/MapLogoW.h"

// The games' descriptors, each defined in its game's folder. A new game adds
// its name here and to the list below.
extern const GameDescriptor fireworkGame, stallGame, tikiGame, snapGame, bashGame, fuseGame;

namespace {
const GameDescriptor* const kGames[] = {&fireworkGame, &stallGame, &tikiGame, &snapGame, &bashGame, &fuseGame};

// The games in slot order: the list above, then those added at run time.
std::vector<const GameDescriptor*>& games()
{
    static std::vector<const GameDescriptor*> all(std::begin(kGames), std::end(kGames));
    return all;
}

std::string named(const GameDescriptor& game, const std::string& lacks)
{
    return std::string("game \"") + (game.name ? game.name : "") + "\": " + lacks;
}

// What the descriptor lacks beside the games before it in the list, or
// empty. What its parts register in the shared layers is checked once they
// ran (partsProblem).
std::string descriptorProblem(const GameDescriptor& game, std::span<const GameDescriptor* const> before)
{
    if (!game.name || !*game.name)
        return named(game, "has no name");
    if (game.kinds.empty())
        return named(game, "plays no level kind (kinds is empty)");
    if (!game.makeController)
        return named(game, "has no makeController");
    if (!game.scenery)
        return named(game, "has no scenery (another game's will do)");
    if (game.makeRun && !game.resetState)
        return named(game, "keeps a level record (makeRun) but has no resetState to reset its idle record");
    if (game.volcano && (game.volcano->mode < 0 || game.volcano->mode >= volcano::KindCount))
        return named(game, "its volcano challenge plays mode " + std::to_string(game.volcano->mode) +
                               ", which is not a row of the volcano's table (volcano::Kind)");
    for (const GameDescriptor* other : before) {
        if (std::string(other->name) == game.name)
            return named(game, "has the name of another game");
        for (int kind : game.kinds)
            if (other->plays(kind))
                return named(game,
                             "plays level kind " + std::to_string(kind) + ", which game \"" + other->name + "\" plays");
        if (other->boardMode == game.boardMode)
            return named(game, "has board mode " + std::to_string(game.boardMode) + " of game \"" + other->name +
                                   "\" (the results panels and the map's looks go by board mode)");
        if (game.volcano && other->volcano) {
            if (other->volcano->command == game.volcano->command || other->volcano->door == game.volcano->door)
                return named(game, std::string("has the volcano door of game \"") + other->name + "\"");
            if (other->volcano->mode == game.volcano->mode)
                return named(game, std::string("plays the volcano mode of game \"") + other->name + "\"");
        }
    }
    return {};
}

// What the game's parts must have registered in the shared layers.
std::string partsProblem(const GameDescriptor& game)
{
    if (!MapLogoW::lookFor(game.boardMode))
        return named(game, "registers no map title for its board mode (MapLogoW::setLook in registerParts)");
    if (!LevelButtonW::lookFor(game.boardMode))
        return named(game, "registers no level buttons' look for its board mode (LevelButtonW::setLook in "
                           "registerParts)");
    return {};
}

std::string listProblem()
{
    const auto& all = games();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (std::string why = descriptorProblem(*all[i], std::span(all.data(), i)); !why.empty())
            return why;
    return {};
}
} // namespace

std::span<const GameDescriptor* const> gameDescriptors() { return games(); }

int gameSlot(int kind)
{
    const auto& all = games();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i]->plays(kind))
            return static_cast<int>(i);
    return -1;
}

const GameDescriptor* gameDescriptor(int slot)
{
    const auto& all = games();
    return slot >= 0 && slot < static_cast<int>(all.size()) ? all[slot] : nullptr;
}

std::unique_ptr<GameManager> makeController(int kind)
{
    const GameDescriptor* game = gameDescriptor(gameSlot(kind));
    return game ? game->makeController() : nullptr;
}

std::string addGame(const GameDescriptor& game)
{
    std::string why = descriptorProblem(game, games());
    if (why.empty())
        games().push_back(&game);
    return why;
}

void removeAddedGames() { games().resize(std::size(kGames)); }

bool registerGames(std::string* error)
{
    auto fail = [error](const std::string& why) {
        if (error)
            *error = why;
        std::fprintf(stderr, "%s\n", why.c_str());
        return false;
    };
    if (std::string why = listProblem(); !why.empty())
        return fail(why);
    // The board's tables keep what a game puts in them for the program's
    // life, so each game's part is filled once; the shared layers'
    // registrations replace their entries and may run again.
    static std::set<const GameDescriptor*> boardRegistered;
    for (const GameDescriptor* game : games())
        if (boardRegistered.insert(game).second && game->registerBoard)
            game->registerBoard();
    for (const GameDescriptor* game : games()) {
        if (game->registerParts)
            game->registerParts();
        // Its door in the volcano, built in its place among the doors.
        if (game->volcano)
            registerVolcanoDoor(game->volcano->door, game->volcano->doorOrder);
        if (std::string why = partsProblem(*game); !why.empty())
            return fail(why);
    }
    return true;
}
