#include "games/GameDescriptor.h"

#include "games/stall/FruitGame.h"
#include "games/stall/StallShop.h"
#include "state/TileKinds.h"
#include "ui/UINames.h"

namespace {
constexpr int kKinds[] = {GameKind::kFruit, GameKind::kFruitAlternate};
// The lesson's and help pages' moments the pause page waits out.
constexpr int kNoPause[] = {uires::seq::SEQ_STALL_TUTORIAL_DONE, uires::seq::SEQ_STALL_DANGER_HELP,
                            uires::seq::SEQ_STALL_CUSTOMER_CARD};

constexpr GameScenery kStall{
    .hudTree = uires::tree::TREE_HUD_SMOOTHIE,
    .backdropTree = uires::tree::TREE_SMOOTHIE_BACKDROP,
};
} // namespace

// Its challenge behind the volcano's door.
constexpr VolcanoChallenge kStallVolcano{
    .command = uires::evl::EVL_VOLCANO_DOOR_SMOOTHIE,
    .name = u"Fruit Builder",
    .frameFlags = 0,
    .tileWidth = 72,
    .tileHeight = 36,
    .initialRows = 2,
    .onlyTileKind = -1,
    .challengeRound = false,
    .volcanoChallenge = false,
    .levels = {{u"Level 3", 180, 10, "oasl", 4, nullptr, 0, 0x409},
               {u"Level 9", 180, 10, "oaslgPB", 6, nullptr, 0, 0x409},
               {u"Level 15", 180, 10, "oaslgPBMcd", 8, nullptr, 0, 0x409}},
};

extern const GameDescriptor stallGame;
constexpr GameDescriptor stallGame{
    .name = "stall",
    .kinds = kKinds,
    .boardMode = BoardMode::kFruit,
    .makeController = []() -> std::unique_ptr<GameManager> { return std::make_unique<FruitGame>(); },
    .scenery = &kStall,
    .noPauseSequences = kNoPause,
    .resetState =
        [] {
            resetStallShop();
            FruitGame::resetState();
        },
    .volcano = &kStallVolcano,
};
