#include "games/firework/FireworkDescriptor.h"

#include "games/firework/RocketGame.h"
#include "state/TileKinds.h"
#include "ui/UINames.h"

constexpr GameScenery kFireworkBay{
    .hudTree = uires::tree::TREE_HUD_FIREWORK,
    .backdropTree = uires::tree::TREE_FIREWORK_SCENE,
    .backdropWidget = uires::wid::W_FIREWORK_BACKDROP,
    .foregroundTree = uires::tree::TREE_FIREWORK_SCENE,
    .foregroundWidget = uires::wid::W_FIREWORK_FOREGROUND,
    .bay = true,
};

namespace {
constexpr int kKinds[] = {GameKind::kRocket};
}

extern const GameDescriptor fireworkGame;
constexpr GameDescriptor fireworkGame{
    .name = "firework",
    .kinds = kKinds,
    .boardMode = BoardMode::kFirework,
    .makeController = []() -> std::unique_ptr<GameManager> { return std::make_unique<RocketGame>(); },
    .scenery = &kFireworkBay,
    // Rocket bursts are scored whatever game runs.
    .everyStep = RocketGame::tickChainBurst,
    .resetState = RocketGame::resetState,
};
