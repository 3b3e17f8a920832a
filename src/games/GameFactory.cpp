#include "games/GameFactory.h"

#include "games/bash/BashGame.h"
#include "games/bash/BashResults.h"
#include "games/firework/RocketGame.h"
#include "games/fuse/FuseResults.h"
#include "games/fuse/Fusetastic.h"
#include "games/snap/SnapGame.h"
#include "games/snap/SnapResults.h"
#include "games/tiki/TikiGame.h"
#include "games/tiki/TikiResults.h"
#include "games/stall/FruitGame.h"
#include "state/TileKinds.h"
#include "widgets/StatsPanels.h"

std::unique_ptr<GameManager> makeController(int kind)
{
    switch (kind) {
    case GameKind::kRocket: return std::make_unique<RocketGame>();
    case GameKind::kFruit:
    case GameKind::kFruitAlternate: return std::make_unique<FruitGame>();
    case GameKind::kTiki: return std::make_unique<TikiGame>();
    case GameKind::kBash: return std::make_unique<BashGame>();
    case GameKind::kFuse: return std::make_unique<Fusetastic>();
    case GameKind::kSnap: return std::make_unique<SnapGame>();
    default: return nullptr;
    }
}

void installResultsHooks()
{
    registerBashResults();
    registerFuseResults();
    registerSnapResults();
    registerTikiResults();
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
