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
    registerStallResults();
    registerSnapResults();
    registerTikiResults();
    registerRocketResults();
    registerBashResults();
    registerFuseResults();
}
