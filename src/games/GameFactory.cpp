#include "games/GameFactory.h"

#include "puzzle/StandInGame.h"
#include "state/TileKinds.h"

std::unique_ptr<GameManager> makeController(int kind)
{
    switch (kind) {
    case GameKind::kRocket:
    case GameKind::kFruit:
    case GameKind::kFruitAlternate:
    case GameKind::kTiki:
    case GameKind::kSnap:
    case GameKind::kBash:
    case GameKind::kFuse: return std::make_unique<StandInGame>();
    default: return nullptr;
    }
}
