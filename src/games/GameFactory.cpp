#include "games/GameFactory.h"

#include "games/bash/BashGame.h"
#include "games/firework/RocketGame.h"
#include "games/fuse/Fusetastic.h"
#include "games/snap/SnapGame.h"
#include "games/tiki/TikiGame.h"
#include "games/stall/FruitGame.h"
#include "state/TileKinds.h"
#include "widgets/StatsPanels.h"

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

void installResultsHooks()
{
    resultsHooks.snap = [](SnapResults& r) { r.coins = SnapGame::coins; };
    resultsHooks.stall = [](StallResults& r) {
        r.income = FruitGame::income;
        r.tips = FruitGame::tips;
        for (int i = 0; i < 3; ++i)
            r.starTargets[i] = FruitGame::starTargets[i];
        for (int i = 0; i < stall::kCustomerKinds && i < 7; ++i) {
            const StallCustomerStat& c = FruitGame::customerStats[i];
            r.customers[i].kind = c.kind;
            r.customers[i].served = c.served;
            r.customers[i].mood = c.moodMean;
        }
    };
    resultsHooks.bash = [](BashResults& r) {
        r.coinsCollected = BashGame::coinsCollected;
        r.targetsHit = BashGame::targetsHit;
        r.clocksHit = BashGame::clocksHit;
        r.misses = BashGame::misses;
        r.missedTargets = BashGame::missedTargets;
    };
    resultsHooks.fuse = [](FuseResults& r) {
        for (int k = 0; k < Fusetastic::kLights; ++k) {
            r.launches[k] = Fusetastic::roundResults[k].tiles;
            r.seconds[k] = Fusetastic::roundResults[k].seconds;
        }
    };
}
