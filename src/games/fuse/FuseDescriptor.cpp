#include "games/GameDescriptor.h"

#include "games/firework/FireworkDescriptor.h"
#include "games/fuse/Fusetastic.h"
#include "state/TileKinds.h"

namespace {
constexpr int kKinds[] = {GameKind::kFuse};
}

extern const GameDescriptor fuseGame;
constexpr GameDescriptor fuseGame{
    .name = "fuse",
    .kinds = kKinds,
    .boardMode = BoardMode::kFuse,
    .makeController = []() -> std::unique_ptr<GameManager> { return std::make_unique<Fusetastic>(); },
    // The fuse rounds play in the firework bay; the bay's bursts are scored
    // by the firework game's own step.
    .scenery = &kFireworkBay,
    .resetState = Fusetastic::resetState,
};
