#include "games/GameDescriptor.h"

#include "games/tiki/TikiGame.h"
#include "state/TileKinds.h"
#include "ui/UINames.h"

namespace {
constexpr int kKinds[] = {GameKind::kTiki};

// The island's backdrop steps whatever game plays, so it is not stepped a
// second time while the tiki game plays.
constexpr GameScenery kIsland{
    .hudTree = uires::tree::TREE_HUD_OTHER,
    .backdropTree = uires::tree::TREE_TIKI_BACKDROP,
    .backdropAlwaysSteps = true,
};
} // namespace

extern const GameDescriptor tikiGame;
constexpr GameDescriptor tikiGame{
    .name = "tiki",
    .kinds = kKinds,
    .boardMode = BoardMode::kTiki,
    .makeController = []() -> std::unique_ptr<GameManager> { return std::make_unique<TikiGame>(); },
    .scenery = &kIsland,
    .resetState = TikiGame::resetState,
};
