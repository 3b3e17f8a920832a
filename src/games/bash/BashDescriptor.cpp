#include "games/GameDescriptor.h"

#include "games/bash/BashGame.h"
#include "games/bash/BashResults.h"
#include "state/TileKinds.h"
#include "ui/UINames.h"

namespace {
constexpr int kKinds[] = {GameKind::kBash};

constexpr GameScenery kPopping{
    .hudTree = uires::tree::TREE_HUD_OTHER,
    .challengeTree = uires::tree::TREE_POPPING_BACKDROP,
};
} // namespace

// Its challenge behind the volcano's door.
constexpr VolcanoChallenge kBashVolcano{
    .command = uires::evl::EVL_VOLCANO_DOOR_POPPING,
    .name = u"Minigame 1",
    .frameFlags = FrameFlag::kBashOptionA,
    .tileWidth = 72,
    .tileHeight = 48,
    .initialRows = 5,
    .onlyTileKind = -1,
    .challengeRound = true,
    .volcanoChallenge = true,
    .levels = {{u"Minigame 1", 120, 10, "mgpsobvref", 10, nullptr, 1.0f / 120, 0},
               {u"Minigame 1", 120, 10, "mgpsobvref", 10, nullptr, 1.0f / 60, 0},
               {u"Minigame 1", 120, 10, "mgpsobvref", 10, nullptr, 1.0f / 30, 0}},
};

extern const GameDescriptor bashGame;
constexpr GameDescriptor bashGame{
    .name = "bash",
    .kinds = kKinds,
    .boardMode = BoardMode::kBash,
    .makeController = []() -> std::unique_ptr<GameManager> { return std::make_unique<BashGame>(); },
    .makeRun = newGameRun<BashRun>,
    .scenery = &kPopping,
    .resetState = BashGame::resetState,
    .registerParts = registerBashResults,
    .volcano = &kBashVolcano,
};
