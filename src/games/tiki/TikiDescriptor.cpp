/*
 * Gathers what the rest of the program needs to run the tiki game into one constant descriptor:
 * its controller and run makers, scenery, tile pictures, board registrations, volcano challenge
 * and reset steps. The tables above the descriptor are plain data that it points to. The functions
 * and lambdas are callbacks, so nothing in them happens until the code that reads the descriptor
 * calls them. A new tiki picture needs its row in the picture table, and a blast of its own if it
 * has one.
 */
#include "games/GameDescriptor.h"

#include "games/firework/FireworkPop.h"
#include "games/tiki/TikiCompleteW.h"
#include "games/tiki/TikiPop.h"
#include "games/tiki/TikiBlasts.h"
#include "games/tiki/TikiGame.h"
#include "games/tiki/TikiResults.h"
#include "games/tiki/VolcanoPop.h"
#include "puzzle/StackGame.h"
#include "puzzle/TilePicture.h"
#include "state/TileKinds.h"
#include "ui/UINames.h"

namespace {
constexpr int kKinds[] = {GameKind::kTiki};
// The lesson's and help pages' moments the pause page waits out.
constexpr int kNoPause[] = {uires::seq::SEQ_TIKI_TUTORIAL_COMBO, uires::seq::SEQ_TIKI_DANGER_HELP};

// The island's backdrop steps whatever game plays, so it is not stepped a
// second time while the tiki game plays.
constexpr GameScenery kIsland{
    .hudTree = uires::tree::TREE_HUD_OTHER,
    .backdropTree = uires::tree::TREE_TIKI_BACKDROP,
    .backdropAlwaysSteps = true,
};

// A blast tiki stands one to a cell.
void configureTikis(TilePicture* (*kind)(int id))
{
    // The limit is written through the pointer that the passed look-up returns, with no null test,
    // so both kinds must already have their picture when this runs.
    for (int id : {TileKind::kVolcanoTiki, TileKind::kBombTiki})
        kind(id)->maxPerCell = 1;
}

// Connects the board side of the game: pop managers, the hiss sound and the two blasts. The board
// setup names the firework manager, while the tiki and volcano managers are registered on their
// own.
void registerTikiBoard()
{
    // The board controller's tiki boards register the firework pop.
    registerBoardSetup(BoardMode::kTiki, {.popMgr = &fireworkPopMgr});
    // The address of the global pointer is passed along with a maker, not a finished object, so
    // tikiPopMgr can still be null; onMapEnter tests it for that reason.
    registerGamePopMgr(&tikiPopMgr, makeGamePopMgr<TikiPopMgr>);
    registerGamePopMgr(&tikiVolcanoPopMgr, makeGamePopMgr<TikiVolcanoPopMgr>);
    // The result of the registration is kept, since the volcano code refers to the sound through
    // this variable and not by its file name.
    volcanosfx::VolcanoHiss = registerGameSfx("sfx\\Volcano hiss.wav");
    // Blasts are looked up by picture kind, so each function has to be registered under the kind
    // whose shop power it reads: the bomb's level for one, the volcano's for the other.
    registerPictureBlast(TileKind::kBombTiki, bombTikiBlast);
    registerPictureBlast(TileKind::kVolcanoTiki, volcanoTikiBlast);
}
} // namespace

// Its challenge behind the volcano's door.
constexpr VolcanoChallenge kTikiVolcano{
    .command = uires::evl::EVL_VOLCANO_DOOR_TIKI,
    .door = uires::wid::W_DOOR_TIKI,
    .doorOrder = DoorOrder::kTiki,
    .mode = volcano::DoraZivadoz,
    .name = u"Dora Zivadoz",
    .frameFlags = 0,
    .tileWidth = 72,
    .tileHeight = 48,
    .initialRows = -1,
    .onlyTileKind = -1,
    .challengeRound = false,
    .volcanoChallenge = false,
    .levels = {{u"Level 3", 240, 150, "gpSO", 4, nullptr, 0, 0},
               {u"Level 9", 300, 200, "mgpSoBv", 6, "e", 0, 0},
               {u"Level 15", 300, 250, "mgpSoBvRc", 9, "ef", 0, 0}},
};

// The tikis' pictures.
constexpr TilePictureRow kPictures[] = {
    {TileKind::kBlueTiki, "Blue Tiki", 1, 4, uires::img::IMG_TILES_TIKI, uires::tree::TREE_TILE_TIKI_BLUE,
     uires::rect::RECT_TIKI_MONKEY},
    {TileKind::kParrotTiki, "Parrot Tiki", 1, 2, uires::img::IMG_TILES_TIKI, uires::tree::TREE_TILE_TIKI_PARROT,
     uires::rect::RECT_TIKI_MONKEY},
    {TileKind::kMonkeyTiki, "Monkey Tiki", 1, 2, uires::img::IMG_TILES_TIKI, uires::tree::TREE_TILE_TIKI_MONKEY,
     uires::rect::RECT_TIKI_MONKEY},
    {TileKind::kGreenTiki, "Green Tiki", 1, 2, uires::img::IMG_TILES_TIKI, uires::tree::TREE_TILE_TIKI_GREEN,
     uires::rect::RECT_TIKI_MONKEY},
    {TileKind::kOrangeTiki, "Orange Tiki", 1, 2, uires::img::IMG_TILES_TIKI, uires::tree::TREE_TILE_TIKI_ORANGE,
     uires::rect::RECT_TIKI_ORANGE},
    {TileKind::kVioletTiki, "Violet Tiki", 1, 2, uires::img::IMG_TILES_TIKI, uires::tree::TREE_TILE_TIKI_VIOLET,
     uires::rect::RECT_TIKI_VIOLET},
    {TileKind::kCyanTiki, "Cyan Tiki", 1, 2, uires::img::IMG_TILES_TIKI, uires::tree::TREE_TILE_TIKI_CYAN,
     uires::rect::RECT_TIKI_CYAN},
    {TileKind::kEIslandTiki, "E. Island Tiki", 1, 3, uires::img::IMG_TILES_TIKI, uires::tree::TREE_TILE_TIKI_ISLAND,
     uires::rect::RECT_TIKI_ISLAND},
    {TileKind::kBigRedTiki, "Big RedTiki", 2, 2, uires::img::IMG_TILES_TIKI, uires::tree::TREE_TILE_TIKI_BIG_RED,
     uires::rect::RECT_TIKI_BIG_RED},
    {TileKind::kVolcanoTiki, "Volcano Tiki", 1, 2, uires::img::IMG_TILES_TIKI, uires::tree::TREE_TILE_TIKI_VOLCANO,
     uires::rect::RECT_TIKI_VOLCANO},
    {TileKind::kBombTiki, "Bomb Tiki", 1, 2, uires::img::IMG_TILES_TIKI, uires::tree::TREE_TILE_TIKI_BOMB,
     uires::rect::RECT_TIKI_BOMB},
};

// A constexpr variable at namespace scope is private to its source file by default. This earlier
// extern declaration gives it external linkage, so other sources can refer to tikiGame; without it
// they would fail to link.
extern const GameDescriptor tikiGame;
// The designated initialisers must keep the order in which GameDescriptor declares its members.
// The descriptor stores addresses of the tables above, which is sound because they live as long as
// the program.
constexpr GameDescriptor tikiGame{
    .name = "tiki",
    .kinds = kKinds,
    .boardMode = BoardMode::kTiki,
    .makeController = []() -> std::unique_ptr<GameManager> { return std::make_unique<TikiGame>(); },
    .makeRun = newGameRun<TikiRun>,
    .scenery = &kIsland,
    .noPauseSequences = kNoPause,
    .pictures = kPictures,
    .picturesOrder = PictureOrder::kTiki,
    .configurePictures = configureTikis,
    .registerBoard = registerTikiBoard,
    // The tower of the last level is not carried onto the map.
    .onMapEnter =
        [] {
            // The map can be entered before a pop manager has been made, so a null pointer simply
            // means there is nothing to clear.
            if (tikiPopMgr)
                tikiPopMgr->clear();
        },
    .resetState =
        [] {
            // The controller's own static state is reset first; the bar's pointer is then only
            // dropped, not deleted, as the widget is not owned here.
            TikiGame::resetState();
            // The completion bar belongs to the layout of the load that made it.
            tikiCompleteMeter = nullptr;
        },
    .registerParts = registerTikiResults,
    .volcano = &kTikiVolcano,
};
