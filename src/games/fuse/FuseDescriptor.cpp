#include "games/GameDescriptor.h"

#include "games/firework/FireworkDescriptor.h"
#include "games/fuse/FuseLightW.h"
#include "games/fuse/Fusetastic.h"
#include "games/fuse/FuseResults.h"
#include "state/TileKinds.h"
#include "ui/UINames.h"

namespace {
constexpr int kKinds[] = {GameKind::kFuse};
}

// Its challenge behind the volcano's door.
constexpr VolcanoChallenge kFuseVolcano{
    .command = uires::evl::EVL_VOLCANO_DOOR_FUSE,
    .door = uires::wid::W_DOOR_FUSE,
    .doorOrder = DoorOrder::kFuse,
    .mode = volcano::FireworkFuses,
    .name = u"Fusetastic",
    .frameFlags = 0,
    .tileWidth = 72,
    .tileHeight = 36,
    .initialRows = -1,
    .onlyTileKind = -1,
    .challengeRound = true,
    .volcanoChallenge = false,
    .levels = {{u"Fusetastic", 120, -1, "rbgpy", 4, "Cvh", 0.5f, 0},
               {u"Fusetastic", 180, -1, "rbgpym", 6, "Cvh", 1.0f, 0},
               {u"Fusetastic", 240, -1, "rbgpym23", 7, "Cvh", 2.0f, 0}},
};

extern const GameDescriptor fuseGame;
constexpr GameDescriptor fuseGame{
    .name = "fuse",
    .kinds = kKinds,
    .boardMode = BoardMode::kFuse,
    .makeController = []() -> std::unique_ptr<GameManager> { return std::make_unique<Fusetastic>(); },
    .makeRun = newGameRun<FuseRun>,
    // The fuse rounds play in the firework bay; the bay's bursts are scored
    // by the firework game's own step.
    .scenery = &kFireworkBay,
    .resetState =
        [] {
            Fusetastic::resetState();
            // The HUD's lights belong to the layout of the level that made them.
            for (FTLightW*& l : fuseLights)
                l = nullptr;
        },
    .registerParts = registerFuseResults,
    .volcano = &kFuseVolcano,
};
