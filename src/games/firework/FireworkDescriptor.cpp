/*
 * Describes the firework game to the rest of the program as one constant record, fireworkGame,
 * with the scenery, pictures, board rules and callbacks it points to. The picture table defines
 * the nine rocket kinds, and configureRockets then adjusts their cells, so the pictures must exist
 * before it runs. registerFireworkBoard ties the board mode to its copies, pops, tubes and bomb
 * blast. Play itself is left to the RocketGame that makeController creates and the RocketRun that
 * makeRun supplies.
 */
#include "games/firework/FireworkDescriptor.h"

#include "games/firework/FireworkPop.h"
#include "games/firework/RocketFx.h"
#include "games/firework/RocketGame.h"
#include "games/firework/RocketResults.h"
#include "puzzle/GameManager.h"
#include "puzzle/StackFrame.h"
#include "puzzle/StackGame.h"
#include "puzzle/TilePicture.h"
#include "state/TileKinds.h"
#include "ui/UINames.h"

// The extern declaration in the header gives this constant external linkage; a constexpr object
// would otherwise be private to its source file. Backdrop and foreground are two widgets of the
// same tree.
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
// The lesson's and help pages' moments the pause page waits out.
constexpr int kNoPause[] = {uires::seq::SEQ_FIREWORK_TUTORIAL_ROCKET_DONE, uires::seq::SEQ_FIREWORK_TUTORIAL_DONE,
                            uires::seq::SEQ_FIREWORK_TUTORIAL_STUCK, uires::seq::SEQ_FIREWORK_DANGER_HELP};

// A rocket's middle cell joins itself above and below, so rockets of any
// length build from one kind; the rainbow rocket is a wildcard, and each
// colour glows in its own.
struct Glow {
    int kind;
    unsigned colour; // ARGB
};
// Doubles as the list of kinds that configureRockets visits. A rocket kind left out here would
// lose not only its glow but also the self-joining middle cell and the spawn multiplier. Four
// kinds share one light grey.
constexpr Glow kGlows[] = {
    {TileKind::kFireworkRed, 0xFFFF2020u},     {TileKind::kFireworkBlue, 0xFF4020FFu},
    {TileKind::kFireworkGreen, 0xFF20FF20u},   {TileKind::kFireworkYellow, 0xFFFFFF20u},
    {TileKind::kFireworkPurple, 0xFFFF20FFu},  {TileKind::kFireworkMetal, 0xFFE0E0E0u},
    {TileKind::kFireworkRainbow, 0xFFE0E0E0u}, {TileKind::kFireworkSky, 0xFFE0E0E0u},
    {TileKind::kFireworkSpotty, 0xFFE0E0E0u},
};

// Looks up pictures through the given function and uses the results without a null test, so the
// nine rocket kinds and the bomb must all be available by then. The bomb is not in this game's own
// picture table.
void configureRockets(TilePicture* (*kind)(int id))
{
    for (const Glow& g : kGlows) {
        TilePicture* p = kind(g.kind);
        SubImage* middle = p->cell(1);
        // With three cells to a picture, index 1 is the middle one. Linking it to itself lets a
        // rocket of five tiles be cell 0, cell 1 three times, then cell 2.
        middle->altPrevRow = middle;
        middle->altNextRow = middle;
        // The wildcard mark belongs to a cell, not to the picture, so the top, middle and bottom
        // cells each need it.
        if (g.kind == TileKind::kFireworkRainbow) {
            for (int i = 0; i < 3; ++i)
                p->cell(i)->wildcard = 1;
            p->drawCell = drawRainbowCell;
        }
        p->spawnRecords[1].multiplier = 5.0f;
        // FireworkPop reads this for its burst and its falling sparks. The sparks keep only the
        // colour part and put in a flickering alpha: red 0xFFFF2020 is masked to 0x00FF2020 first.
        // White is used there only when a tile has no cell or picture.
        p->glowColour = g.colour;
    }
    // The bomb carries its fuse mark in place of link connectors.
    kind(TileKind::kBomb)->hidesLinks = true;
}

// The board controller's firework boards: two copies of each of the six
// plain rockets, the belt, the firework pop, and rows of rockets' middles.
constexpr BoardSetup::KindCopies kRocketCopies[] = {
    {TileKind::kFireworkRed, 2},    {TileKind::kFireworkBlue, 2},   {TileKind::kFireworkGreen, 2},
    {TileKind::kFireworkYellow, 2}, {TileKind::kFireworkPurple, 2}, {TileKind::kFireworkMetal, 2},
};

void registerFireworkBoard()
{
    // Passes the address of fireworkPopMgr, the same variable that registerFireworkPops hands to
    // registerGamePopMgr below, so the setup and the pop registration refer to one manager.
    registerBoardSetup(
        BoardMode::kFirework,
        {.copies = kRocketCopies, .popMgr = &fireworkPopMgr, .conveyor = true, .pairsMiddleCells = true});
    // Its boards stand in the scene's tubes, with their bands.
    registerFrameTubes(BoardMode::kFireworkBit, uires::tree::TREE_FIREWORK_SCENE, uires::wid::W_TUBE_BACK,
                       uires::wid::W_TUBE_FRONT);
    // Also fills in the rocketsfx sound ids that FireworkPop plays for the fuse, launch and
    // crackle, so it has to run before a pop is updated.
    registerFireworkPops();
    registerRocketSparks();
    registerPictureBlast(TileKind::kBomb, fireworkBombBlast);
    // A single global hook: a later assignment elsewhere would replace paintRainbow.
    applyRainbowPowerup = paintRainbow;
}
} // namespace

// Its challenge behind the volcano's door.
constexpr VolcanoChallenge kFireworkVolcano{
    .command = uires::evl::EVL_VOLCANO_DOOR_FIREWORK,
    .door = uires::wid::W_DOOR_FIREWORK,
    .doorOrder = DoorOrder::kFirework,
    .mode = volcano::FireworkBuilder,
    .name = u"Rozida Davevav",
    .frameFlags = 0,
    .tileWidth = 72,
    .tileHeight = 36,
    .initialRows = -1,
    .onlyTileKind = -1,
    .challengeRound = false,
    .volcanoChallenge = false,
    .levels = {{u"Level 3", 300, 18, "rbgP", 4, "h", 0, 0},
               {u"Level 9", 300, 24, "rbgpy", 5, "ChHRv", 0, 0},
               {u"Level 15", 300, 24, "rbgpym32", 8, "ChHRvBP", 0, 0}},
};

// The rockets' pictures.
constexpr TilePictureRow kPictures[] = {
    {TileKind::kFireworkRed, "Firework Red", 1, 3, uires::img::IMG_TILES_FIREWORK, uires::tree::TREE_TILE_FIREWORK_RED,
     -1},
    {TileKind::kFireworkBlue, "Firework Blue", 1, 3, uires::img::IMG_TILES_FIREWORK,
     uires::tree::TREE_TILE_FIREWORK_BLUE, -1},
    {TileKind::kFireworkGreen, "Firework Green", 1, 3, uires::img::IMG_TILES_FIREWORK,
     uires::tree::TREE_TILE_FIREWORK_GREEN, -1},
    {TileKind::kFireworkYellow, "Firework Yellow", 1, 3, uires::img::IMG_TILES_FIREWORK,
     uires::tree::TREE_TILE_FIREWORK_YELLOW, -1},
    {TileKind::kFireworkPurple, "Firework Purple", 1, 3, uires::img::IMG_TILES_FIREWORK,
     uires::tree::TREE_TILE_FIREWORK_PURPLE, -1},
    {TileKind::kFireworkMetal, "Firework Metal", 1, 3, uires::img::IMG_TILES_FIREWORK,
     uires::tree::TREE_TILE_FIREWORK_METAL, -1},
    {TileKind::kFireworkRainbow, "Firework Rainbow", 1, 3, uires::img::IMG_TILES_FIREWORK,
     uires::tree::TREE_TILE_FIREWORK_RAINBOW, -1},
    {TileKind::kFireworkSky, "Firework Sky", 1, 3, uires::img::IMG_TILES_FIREWORK, uires::tree::TREE_TILE_FIREWORK_SKY,
     -1},
    {TileKind::kFireworkSpotty, "Firework Spotty", 1, 3, uires::img::IMG_TILES_FIREWORK,
     uires::tree::TREE_TILE_FIREWORK_SPOTTY, -1},
};

// Declared extern first because constexpr alone would give the descriptor internal linkage, and
// other source files could not refer to it by name.
extern const GameDescriptor fireworkGame;
// Holds pointers to the tables above, which works because they have static storage. The lambdas
// capture nothing, so any state they touch is global, as in resetState, which resets RocketGame's
// state and then calls setRocketFx with null.
constexpr GameDescriptor fireworkGame{
    .name = "firework",
    .kinds = kKinds,
    .boardMode = BoardMode::kFirework,
    .makeController = []() -> std::unique_ptr<GameManager> { return std::make_unique<RocketGame>(); },
    .makeRun = newGameRun<RocketRun>,
    .scenery = &kFireworkBay,
    .noPauseSequences = kNoPause,
    .pictures = kPictures,
    .picturesOrder = PictureOrder::kFirework,
    .configurePictures = configureRockets,
    .registerBoard = registerFireworkBoard,
    // Rocket bursts are scored whatever game runs.
    .everyStep = RocketGame::tickChainBurst,
    .resetState =
        [] {
            RocketGame::resetState();
            setRocketFx(nullptr);
        },
    .registerParts = registerRocketResults,
    .volcano = &kFireworkVolcano,
};
