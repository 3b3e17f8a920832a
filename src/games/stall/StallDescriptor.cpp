/*
 * Presents the stall to the shared game code as one constant record, stallGame, made of tables and
 * function pointers. Control enters through that record: the caller makes the controller and run,
 * registers the board and results, and resets the stall's state through it. The tile pictures come
 * first as rows in kPictures; configureFruit then adjusts the finished pictures, so it has to run
 * after they exist. The board set-up is also visible outside, for other levels that deal the same
 * fruit.
 */
#include "games/GameDescriptor.h"

#include "games/stall/FruitGame.h"
#include "games/stall/StallBoard.h"
#include "games/stall/StallShop.h"
#include "games/stall/StallResults.h"
#include "puzzle/BoardArt.h"
#include "puzzle/Pop.h"
#include "puzzle/TilePicture.h"
#include "state/TileKinds.h"
#include "ui/UINames.h"

namespace {
// Used twice: stallGame publishes these kinds and registerStallBoard gives each one the fruit tube
// pictures, so a kind added here gets both.
constexpr int kKinds[] = {GameKind::kFruit, GameKind::kFruitAlternate};
// The lesson's and help pages' moments the pause page waits out.
constexpr int kNoPause[] = {uires::seq::SEQ_STALL_TUTORIAL_DONE, uires::seq::SEQ_STALL_DANGER_HELP,
                            uires::seq::SEQ_STALL_CUSTOMER_CARD};

constexpr GameScenery kStall{
    .hudTree = uires::tree::TREE_HUD_SMOOTHIE,
    .backdropTree = uires::tree::TREE_STALL_COUNTER,
};

// The fruit's first cell stands for the fruit in the stall's colours: the
// smoothie's colour and the fruit's glint.
struct FruitColour {
    int kind;
    unsigned colour; // ARGB
};
// The top byte is opacity: Melon is about half opaque at 0x80 and Coconut three quarters at 0xC0,
// the others fully opaque.
constexpr FruitColour kFruitColours[] = {
    {TileKind::kApple, 0xFF00FF00u},      {TileKind::kLemon, 0xFF808000u},  {TileKind::kOrange, 0xFFFF8000u},
    {TileKind::kStrawberry, 0xFFFF0000u}, {TileKind::kBanana, 0xFFFFFF00u}, {TileKind::kMelon, 0x80FF0000u},
    {TileKind::kPineapple, 0xFFFFFF80u},  {TileKind::kGrapes, 0xFFFF00FFu}, {TileKind::kCoconut, 0xC0FFFFFFu},
    {TileKind::kPlum, 0xFFFFC040u},
};

// The stall's specials never take a wildcard: one battery and one recipe on
// the board at a time, at most three ice cubes, one to a cell.
struct Limit {
    int kind;
    int quota;
};
// A kind listed here gets its quota and also loses wildcards on all its cells, as configureFruit
// applies both together.
constexpr Limit kLimits[] = {{stall::kBatteryKind, 1}, {stall::kIceKind, 3}, {stall::kRecipeKind, 1}};

// The pictures looked up are used without a null test, so every kind in kFruitColours and kLimits
// needs a picture; kPictures has a row for each of them. A kind added to either table needs its
// row there too.
void configureFruit(TilePicture* (*kind)(int id))
{
    // Only cell 0 is given the colour, so code that wants a fruit's stall colour has to read that
    // cell and not the one it happens to hold.
    for (const FruitColour& c : kFruitColours)
        kind(c.kind)->cell(0)->averageColour = c.colour;
    for (const Limit& l : kLimits) {
        TilePicture* p = kind(l.kind);
        // Wildcard acceptance is kept per cell, so each one has to be cleared; the quota and the
        // limit per cell below belong to the whole picture.
        for (int i = 0; i < p->cellCount; ++i)
            p->cell(i)->acceptsWildcard = 0;
        p->quota = l.quota;
        p->maxPerCell = 1;
    }
}

// The stall's levels stand on its counter.
void registerStallBoard()
{
    // Tube pictures are registered per level kind, but the set-up below only once, because both
    // kinds play in the same board mode.
    for (int kind : kKinds)
        boardart::registerBaseImages(kind, uires::img::IMG_TUBE_FRUIT, uires::img::IMG_TUBE_BAND_FRUIT);
    registerBoardSetup(BoardMode::kFruit, kFruitBoardSetup);
}

// The copies of the fruit a board of fruit deals.
constexpr BoardSetup::KindCopies kFruitCopies[] = {
    {TileKind::kApple, 5},     {TileKind::kLemon, 5},  {TileKind::kGrapes, 5}, {TileKind::kOrange, 5},
    {TileKind::kPineapple, 3}, {TileKind::kBanana, 2}, {TileKind::kMelon, 1},
};
} // namespace

// StallBoard.h declares it extern, which gives this const external linkage; without that
// declaration it would be private to this source and the memory pairs' levels could not link to
// it. Strawberry, Coconut and Plum have no entry among its copies.
const BoardSetup kFruitBoardSetup{.copies = kFruitCopies, .popMgr = &growingPopMgr};

// Its challenge behind the volcano's door.
constexpr VolcanoChallenge kStallVolcano{
    .command = uires::evl::EVL_VOLCANO_DOOR_SMOOTHIE,
    .door = uires::wid::W_DOOR_SMOOTHIE,
    .doorOrder = DoorOrder::kStall,
    .mode = volcano::FruitBuilder,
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

// The stall's pictures: the ice, the fruit, the battery and the recipe.
constexpr TilePictureRow kPictures[] = {
    {stall::kIceKind, "Ice", 2, 1, uires::img::IMG_TILES_FRUIT, uires::tree::TREE_TILE_ICE,
     uires::rect::RECT_OUTLINE_ICE},
    {TileKind::kApple, "Apple", 1, 2, uires::img::IMG_TILES_FRUIT, uires::tree::TREE_TILE_APPLE,
     uires::rect::RECT_OUTLINE_APPLE},
    {TileKind::kLemon, "Lemon", 1, 2, uires::img::IMG_TILES_FRUIT, uires::tree::TREE_TILE_LEMON,
     uires::rect::RECT_OUTLINE_LEMON},
    {TileKind::kGrapes, "Grapes", 1, 2, uires::img::IMG_TILES_FRUIT, uires::tree::TREE_TILE_GRAPES,
     uires::rect::RECT_OUTLINE_GRAPES},
    {TileKind::kOrange, "Orange", 1, 2, uires::img::IMG_TILES_FRUIT, uires::tree::TREE_TILE_ORANGE,
     uires::rect::RECT_OUTLINE_ORANGE},
    {TileKind::kStrawberry, "Strawberry", 1, 2, uires::img::IMG_TILES_FRUIT, uires::tree::TREE_TILE_STRAWBERRY,
     uires::rect::RECT_OUTLINE_STRAWBERRY},
    {TileKind::kCoconut, "Coconut", 1, 2, uires::img::IMG_TILES_FRUIT, uires::tree::TREE_TILE_COCONUT,
     uires::rect::RECT_OUTLINE_COCONUT},
    {TileKind::kPlum, "Plum", 1, 2, uires::img::IMG_TILES_FRUIT, uires::tree::TREE_TILE_PLUM,
     uires::rect::RECT_OUTLINE_PLUM},
    {TileKind::kPineapple, "Pineapple", 1, 3, uires::img::IMG_TILES_FRUIT, uires::tree::TREE_TILE_PINEAPPLE,
     uires::rect::RECT_OUTLINE_PINEAPPLE},
    {TileKind::kBanana, "Banana", 2, 1, uires::img::IMG_TILES_FRUIT, uires::tree::TREE_TILE_BANANA,
     uires::rect::RECT_OUTLINE_BANANA},
    {TileKind::kMelon, "Melon", 2, 2, uires::img::IMG_TILES_FRUIT, uires::tree::TREE_TILE_MELON,
     uires::rect::RECT_OUTLINE_MELON},
    {stall::kBatteryKind, "Battery", 1, 2, uires::img::IMG_TILES_BATTERY, uires::tree::TREE_TILE_BATTERY, -1},
    {stall::kRecipeKind, "Recipe", 2, 2, uires::img::IMG_TILES_RECIPE, uires::tree::TREE_TILE_RECIPE, -1},
};

// A constexpr object is local to its source by default; this declaration ahead of it lets other
// sources refer to stallGame by name.
extern const GameDescriptor stallGame;
// Being constexpr, the record is complete before any run-time initialisation, so code that runs at
// start-up may read it. Its lambdas therefore capture nothing and reach state only through what
// they call. Each call of makeController gives a new FruitGame, owned by the caller.
constexpr GameDescriptor stallGame{
    .name = "stall",
    .kinds = kKinds,
    .boardMode = BoardMode::kFruit,
    .makeController = []() -> std::unique_ptr<GameManager> { return std::make_unique<FruitGame>(); },
    .makeRun = newGameRun<FruitRun>,
    .scenery = &kStall,
    .noPauseSequences = kNoPause,
    .pictures = kPictures,
    .picturesOrder = PictureOrder::kStall,
    .configurePictures = configureFruit,
    .registerBoard = registerStallBoard,
    .resetState =
        [] {
            resetStallShop();
            FruitGame::resetState();
        },
    .registerParts = registerStallResults,
    .volcano = &kStallVolcano,
};
