#include "games/GameDescriptor.h"

#include "games/snap/SnapGame.h"
#include "games/snap/SnapResults.h"
#include "games/stall/StallBoard.h"
#include "puzzle/StackFrame.h"
#include "state/TileKinds.h"
#include "ui/UINames.h"

namespace {
constexpr int kKinds[] = {GameKind::kSnap};

// The pairs play on the challenge backdrop, with its pairs back in place of
// the plain backs.
constexpr GameScenery kPairs{
    .hudTree = uires::tree::TREE_HUD_OTHER,
    .challengeTree = uires::tree::TREE_CHALLENGE_BACKDROP,
    .challengeBack = uires::wid::W_CHALLENGE_PAIRS_BACK,
};

// The board controller deals the cards' boards as the stall's.
void registerSnapBoard()
{
    registerBoardSetup(BoardMode::kSnap, kFruitBoardSetup);
    snapsfx::Chest = registerGameSfx("sfx\\chest.wav");
    // The cards drop in without the tube bands of the other challenge rounds.
    registerTubelessChallenges(GameKind::kSnap);
}
} // namespace

// Its challenge behind the volcano's door.
constexpr VolcanoChallenge kSnapVolcano{
    .command = uires::evl::EVL_VOLCANO_DOOR_SNAP,
    .door = uires::wid::W_DOOR_SNAP,
    .doorOrder = DoorOrder::kSnap,
    .mode = volcano::MemoryPairs,
    .name = u"Snap",
    .frameFlags = 0,
    .tileWidth = 90,
    .tileHeight = 90,
    .initialRows = 5,
    .onlyTileKind = TileKind::kSnap,
    .challengeRound = true,
    .volcanoChallenge = true,
    .levels = {{u"Snap", 120, 999999, nullptr, 0, nullptr, 0, 5},
               {u"Snap", 120, 999999, nullptr, 0, nullptr, 0, 10},
               {u"Snap", 120, 999999, nullptr, 0, nullptr, 0, 15}},
};

// The card.
constexpr TilePictureRow kPictures[] = {
    {TileKind::kSnap, "Snap", 1, 1, uires::img::IMG_TILES_MINIGAME, uires::tree::TREE_TILE_SNAP, -1},
};

extern const GameDescriptor snapGame;
constexpr GameDescriptor snapGame{
    .name = "snap",
    .kinds = kKinds,
    .boardMode = BoardMode::kSnap,
    .makeController = []() -> std::unique_ptr<GameManager> { return std::make_unique<SnapGame>(); },
    .makeRun = newGameRun<SnapRun>,
    .scenery = &kPairs,
    .pictures = kPictures,
    .picturesOrder = PictureOrder::kSnap,
    .registerBoard = registerSnapBoard,
    .resetState = SnapGame::resetState,
    .registerParts = registerSnapResults,
    .volcano = &kSnapVolcano,
};
