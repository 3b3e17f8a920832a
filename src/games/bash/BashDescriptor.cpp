#include "games/GameDescriptor.h"

#include "games/bash/BashGame.h"
#include "state/TileKinds.h"
#include "ui/UINames.h"

namespace {
constexpr int kKinds[] = {GameKind::kBash};

constexpr GameScenery kPopping{
    .hudTree = uires::tree::TREE_HUD_OTHER,
    .challengeTree = uires::tree::TREE_POPPING_BACKDROP,
};
} // namespace

extern const GameDescriptor bashGame;
constexpr GameDescriptor bashGame{
    .name = "bash",
    .kinds = kKinds,
    .boardMode = BoardMode::kBash,
    .makeController = []() -> std::unique_ptr<GameManager> { return std::make_unique<BashGame>(); },
    .scenery = &kPopping,
    .resetState = BashGame::resetState,
};
