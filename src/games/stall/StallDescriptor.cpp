#include "games/GameDescriptor.h"

#include "games/stall/FruitGame.h"
#include "games/stall/StallShop.h"
#include "state/TileKinds.h"
#include "ui/UINames.h"

namespace {
constexpr int kKinds[] = {GameKind::kFruit, GameKind::kFruitAlternate};

constexpr GameScenery kStall{
    .hudTree = uires::tree::TREE_HUD_SMOOTHIE,
    .backdropTree = uires::tree::TREE_SMOOTHIE_BACKDROP,
};
} // namespace

extern const GameDescriptor stallGame;
constexpr GameDescriptor stallGame{
    .name = "stall",
    .kinds = kKinds,
    .boardMode = BoardMode::kFruit,
    .makeController = []() -> std::unique_ptr<GameManager> { return std::make_unique<FruitGame>(); },
    .scenery = &kStall,
    .resetState =
        [] {
            resetStallShop();
            FruitGame::resetState();
        },
};
