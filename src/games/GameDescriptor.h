#pragma once
// What the level screen asks of a game instead of switching on its kind or
// its board mode: one descriptor per game, defined in the game's own folder
// and listed once in games/GameFactory.cpp, whose order is the level screen's
// slot order. The descriptors hold only constants and function pointers, so
// they are ready before any code runs.
#include <memory>
#include <span>

class GameManager;
class GameRun;
class TilePicture;

// The scenery the level screen sets around a game's board. The ids are the
// layout's (ui/UINames.h); -1 stands for none.
struct GameScenery {
    // The HUD tree the level screen draws over the greyed level when it is
    // attached (the game's start sequences bring in the HUD itself).
    int hudTree = -1;
    // The backdrop drawn behind the board in the game's own levels: a tree,
    // or one widget of it. While the game plays it settles every step with
    // no time passing; with backdropAlwaysSteps set it steps with the
    // step's time instead, whatever game plays.
    int backdropTree = -1;
    int backdropWidget = -1;
    bool backdropAlwaysSteps = false;
    // Drawn over the backdrop, under the board, in the game's own levels;
    // it steps every step whatever game plays.
    int foregroundTree = -1;
    int foregroundWidget = -1;
    // The firework bay: the sun and the fireworks mirrored in the water
    // behind the board, the foreground over it, the crowd's side panel, the
    // third counter captioned as the tubes' feed, the power buttons where the
    // tubes leave them room and celebration bursts once a level is won. Its
    // challenge rounds play over the bay itself.
    bool bay = false;
    // What a challenge round draws behind the board (settled every step with
    // no time passing, and drawn), and the widget of the challenge backdrop
    // it shows in place of the plain backs. The challenge overlay over the
    // board settles with the challenge backdrop's tree, or by itself when the
    // round draws another tree.
    int challengeTree = -1;
    int challengeBack = -1;
};

// One difficulty of a game's volcano challenge: the level's title, clock,
// goal, letters (null: none), speed and game option.
struct VolcanoLevel {
    const char16_t* title;
    float time;
    int goal;
    const char* letters;
    int letterCount;
    const char* extras;
    float speed;
    int option;
};

namespace volcano {
// The volcano's challenge modes, the rows of its table of levels: the three
// builders (which the builder runs play too) and the single challenges. A
// game with a door names its row in its VolcanoChallenge; a new game adds
// its row before KindCount.
enum Kind : int { FruitBuilder, DoraZivadoz, FireworkBuilder, PoppingStacks, MemoryPairs, FireworkFuses, KindCount };
} // namespace volcano

// Where a game's door comes in the volcano's build: the installer builds the
// run doors, then the games' doors by these places, lowest first. Each door
// draws from the generator as it is built, so the order is part of every
// deal after the install, and is fixed. A new game's door comes after all
// the others', which leaves every other door's draws as they were.
namespace DoorOrder {
inline constexpr int kStall = 10;
inline constexpr int kTiki = 20;
inline constexpr int kFirework = 30;
inline constexpr int kSnap = 40;
inline constexpr int kBash = 50;
inline constexpr int kFuse = 60;
inline constexpr int kLast = 1000;
} // namespace DoorOrder

// A game's challenge behind a volcano door, at its three difficulties. Its
// levels take the game's first kind and its board mode.
struct VolcanoChallenge {
    // The command (the layout's event id) of the door that plays it alone.
    int command;
    // The door's placeholder in the volcano's door row (a widget id), its
    // place in the doors' build (DoorOrder) and the challenge mode it plays
    // (its row of the volcano's table, volcano::Kind).
    int door;
    int doorOrder;
    int mode;
    const char16_t* name;
    int frameFlags;
    float tileWidth, tileHeight;
    // The rows the board starts with; 0 or less: the level's own.
    int initialRows;
    // The one tile kind its levels' table holds; -1: the table the letters make.
    int onlyTileKind;
    // Whether its levels are challenge rounds, and volcano challenges proper
    // (the minigames' rounds, which leave the campaign's records alone).
    bool challengeRound;
    bool volcanoChallenge;
    VolcanoLevel levels[3];
};

// One tile picture a game registers at the load: its kind, its size in
// cells, its sheet (a UI image), the tree that lays out its cells and its
// outline (a UI rect; -1 for none). The ids are the layout's (ui/UINames.h).
struct TilePictureRow {
    int id;
    const char* name;
    int cols, rows;
    int image;
    int layout;
    int outline;
};

// Where a game's pictures come in the load. The picture registry groups the
// pictures by size, a new size's group ahead of the older ones and each
// group's pictures in the order they came, and a random tile is picked by
// walking them in that order: the order of registration is part of every
// deal the board makes, so it is fixed. The pictures register by these
// places, lowest first, each game's in its own rows' order; the board's
// specials every game may deal take places of their own among them
// (shell/LoaderTables.h). A new game's pictures come after all the others',
// which leaves every other game's deals as they were.
namespace PictureOrder {
inline constexpr int kStall = 10;
inline constexpr int kBlueprint = 20; // the board's special
inline constexpr int kFirework = 30;
inline constexpr int kSpecials = 40; // the board's bomb and scaffolds
inline constexpr int kSnap = 50;
inline constexpr int kBash = 60;
inline constexpr int kTiki = 70;
inline constexpr int kLast = 1000;
} // namespace PictureOrder

struct GameDescriptor {
    // The game's name, for test output and logs.
    const char* name = "";
    // The level kinds (LevelDef::kind) the game plays.
    std::span<const int> kinds;
    // The board mode (LevelDef::boardMode) of the game's levels.
    int boardMode = 0;
    // A new controller of the game.
    std::unique_ptr<GameManager> (*makeController)() = nullptr;
    // A new record of one running level of the game (puzzle/GameRun.h),
    // made by the level screen as each of its levels starts; null: the game
    // keeps none.
    std::unique_ptr<GameRun> (*makeRun)() = nullptr;
    // Where its levels play; games may share one (the fuse rounds play in
    // the firework bay).
    const GameScenery* scenery = nullptr;
    // The game's sequences (on the game's player) during which the pause
    // page may not open, whatever game plays.
    std::span<const int> noPauseSequences = {};
    // The game's tile pictures, registered at the load in their place
    // (PictureOrder) and in their rows' order.
    std::span<const TilePictureRow> pictures = {};
    int picturesOrder = PictureOrder::kLast;
    // Sets the game's own rules on its tile pictures once the load has
    // registered every picture; `kind` finds a picture by its kind, and fails
    // the load when there is none. Null for none.
    void (*configurePictures)(TilePicture* (*kind)(int id)) = nullptr;
    // Registers the game's part in the board's shared tables and hooks
    // (src/puzzle's): run once at program start, before the load, by
    // registerGames (games/GameFactory.h). Null for none.
    void (*registerBoard)() = nullptr;
    // Run by the level screen every step the level is not paused, whatever
    // game plays; null for none.
    void (*everyStep)() = nullptr;
    // Run as the campaign map opens: what the game keeps from its last level
    // and drops once the player is back on the map; null for none.
    void (*onMapEnter)() = nullptr;
    // Returns the game's program-wide state to its values at program start.
    void (*resetState)() = nullptr;
    // Registers the game's parts in the shared layers: its results panel,
    // what a coin pays in its levels, and the widgets it builds on the
    // layout's placeholders. Run at start-up, before the game widgets'
    // install (registerGames, games/GameFactory.h); null for none.
    void (*registerParts)() = nullptr;
    // Its challenge behind a volcano door; null for none.
    const VolcanoChallenge* volcano = nullptr;

    bool plays(int kind) const
    {
        for (int k : kinds)
            if (k == kind)
                return true;
        return false;
    }
};
