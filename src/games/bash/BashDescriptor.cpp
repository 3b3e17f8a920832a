/*
 * Describes the totem-hitting game to the rest of the program as constant tables: its backdrops,
 * its volcano challenge, the pictures of its targets, and the functions that build its controller,
 * make its run record and reset its state. The descriptor at the end ties them together by
 * address, so the tables before it must have static storage and outlive every use. The three
 * challenge rounds differ in one value only, which doubles each time from 1/120 to 1/30.
 */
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
    .door = uires::wid::W_DOOR_POPPING,
    .doorOrder = DoorOrder::kBash,
    .mode = volcano::PoppingStacks,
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

// The targets' pictures (the blue target is registered but never placed).
constexpr TilePictureRow kPictures[] = {
    {TileKind::kBashCoin, "Bash Coin", 1, 1, uires::img::IMG_TILES_MINIGAME, uires::tree::TREE_TILE_BASH_COIN, -1},
    {TileKind::kBashTarget, "Bash Target", 1, 1, uires::img::IMG_TILES_MINIGAME, uires::tree::TREE_TILE_BASH_TARGET,
     -1},
    {TileKind::kBashClock, "Bash Clock", 1, 1, uires::img::IMG_TILES_MINIGAME, uires::tree::TREE_TILE_BASH_CLOCK, -1},
    {TileKind::kBashTargetBlue, "Bash Target Blue", 1, 1, uires::img::IMG_TILES_MINIGAME,
     uires::tree::TREE_TILE_BASH_TARGET_BLUE, -1},
};

// A constexpr variable at namespace scope would be local to this file. Declaring it extern first
// gives the definition below external linkage, so that other files can refer to it.
extern const GameDescriptor bashGame;
constexpr GameDescriptor bashGame{
    .name = "bash",
    .kinds = kKinds,
    .boardMode = BoardMode::kBash,
    .makeController = []() -> std::unique_ptr<GameManager> { return std::make_unique<BashGame>(); },
    .makeRun = newGameRun<BashRun>,
    .scenery = &kPopping,
    .pictures = kPictures,
    .picturesOrder = PictureOrder::kBash,
    .resetState = BashGame::resetState,
    .registerParts = registerBashResults,
    .volcano = &kBashVolcano,
};
