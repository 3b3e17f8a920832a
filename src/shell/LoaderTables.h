#pragma once
// The asset list of the start-up load: every file and UI index the loader
// reads, in the order it reads them.
#include "fx/FxGlobals.h"
#include "shell/LoadedAssets.h"
#include "state/TileKinds.h"
#include "ui/UINames.h"

class QMSprite;

inline constexpr const char* kUiFile = "ui\\ui.uie";
// The one UI picture the game cannot start without.
inline constexpr int kRequiredImage = uires::img::IMG_OPTIONS_ATLAS;
// A pixel-art sheet that must not be smoothed.
inline constexpr int kPointFilteredImage = uires::img::IMG_POINT_FILTERED;
// The sheets whose white silhouettes the cells' outlines are drawn with.
inline constexpr int kRecipeSheet = uires::img::IMG_TILES_RECIPE;
inline constexpr int kBatterySheet = uires::img::IMG_TILES_BATTERY;
inline constexpr int kFireworkSheet = uires::img::IMG_TILES_FIREWORK;
// Additive and locked, so the particles' own draws cannot change it.
inline constexpr int kParticleBlendMode = 18;

struct TileKindRow {
    int id;
    const char* name;
    int cols, rows;
    int image;   // the sheet: a UI image
    int layout;  // the cells' layout: a widget of the tree table
    int outline; // a UI rect, or -1 for none
};

inline constexpr TileKindRow kTileKinds[] = {
    {0x81, "Ice", 2, 1, uires::img::IMG_TILES_FRUIT, uires::tree::TREE_TILE_ICE, uires::rect::RECT_OUTLINE_ICE},
    {0x100, "Apple", 1, 2, uires::img::IMG_TILES_FRUIT, uires::tree::TREE_TILE_APPLE, uires::rect::RECT_OUTLINE_APPLE},
    {0x101, "Lemon", 1, 2, uires::img::IMG_TILES_FRUIT, uires::tree::TREE_TILE_LEMON, uires::rect::RECT_OUTLINE_LEMON},
    {0x102, "Grapes", 1, 2, uires::img::IMG_TILES_FRUIT, uires::tree::TREE_TILE_GRAPES,
     uires::rect::RECT_OUTLINE_GRAPES},
    {0x103, "Orange", 1, 2, uires::img::IMG_TILES_FRUIT, uires::tree::TREE_TILE_ORANGE,
     uires::rect::RECT_OUTLINE_ORANGE},
    {0x104, "Strawberry", 1, 2, uires::img::IMG_TILES_FRUIT, uires::tree::TREE_TILE_STRAWBERRY,
     uires::rect::RECT_OUTLINE_STRAWBERRY},
    {0x105, "Coconut", 1, 2, uires::img::IMG_TILES_FRUIT, uires::tree::TREE_TILE_COCONUT,
     uires::rect::RECT_OUTLINE_COCONUT},
    {0x106, "Plum", 1, 2, uires::img::IMG_TILES_FRUIT, uires::tree::TREE_TILE_PLUM, uires::rect::RECT_OUTLINE_PLUM},
    {0x207, "Pineapple", 1, 3, uires::img::IMG_TILES_FRUIT, uires::tree::TREE_TILE_PINEAPPLE,
     uires::rect::RECT_OUTLINE_PINEAPPLE},
    {0x308, "Banana", 2, 1, uires::img::IMG_TILES_FRUIT, uires::tree::TREE_TILE_BANANA,
     uires::rect::RECT_OUTLINE_BANANA},
    {0x409, "Melon", 2, 2, uires::img::IMG_TILES_FRUIT, uires::tree::TREE_TILE_MELON, uires::rect::RECT_OUTLINE_MELON},
    {0x500, "Battery", 1, 2, uires::img::IMG_TILES_BATTERY, uires::tree::TREE_TILE_BATTERY, -1},
    {0x501, "Recipe", 2, 2, uires::img::IMG_TILES_RECIPE, uires::tree::TREE_TILE_RECIPE, -1},
    {0x502, "Blueprint", 1, 3, uires::img::IMG_TILES_RECIPE, uires::tree::TREE_TILE_BLUEPRINT, -1},
    {0x2001, "Firework Red", 1, 3, uires::img::IMG_TILES_FIREWORK, uires::tree::TREE_TILE_FIREWORK_RED, -1},
    {0x2002, "Firework Blue", 1, 3, uires::img::IMG_TILES_FIREWORK, uires::tree::TREE_TILE_FIREWORK_BLUE, -1},
    {0x2003, "Firework Green", 1, 3, uires::img::IMG_TILES_FIREWORK, uires::tree::TREE_TILE_FIREWORK_GREEN, -1},
    {0x2004, "Firework Yellow", 1, 3, uires::img::IMG_TILES_FIREWORK, uires::tree::TREE_TILE_FIREWORK_YELLOW, -1},
    {0x2005, "Firework Purple", 1, 3, uires::img::IMG_TILES_FIREWORK, uires::tree::TREE_TILE_FIREWORK_PURPLE, -1},
    {0x2006, "Firework Metal", 1, 3, uires::img::IMG_TILES_FIREWORK, uires::tree::TREE_TILE_FIREWORK_METAL, -1},
    {0x2007, "Firework Rainbow", 1, 3, uires::img::IMG_TILES_FIREWORK, uires::tree::TREE_TILE_FIREWORK_RAINBOW, -1},
    {0x2008, "Firework Sky", 1, 3, uires::img::IMG_TILES_FIREWORK, uires::tree::TREE_TILE_FIREWORK_SKY, -1},
    {0x2009, "Firework Spotty", 1, 3, uires::img::IMG_TILES_FIREWORK, uires::tree::TREE_TILE_FIREWORK_SPOTTY, -1},
    {0x503, "Bomb", 1, 2, uires::img::IMG_TILES_FRUIT, uires::tree::TREE_TILE_BOMB, -1},
    {0x4000, "Snap", 1, 1, uires::img::IMG_TILES_MINIGAME, uires::tree::TREE_TILE_SNAP, -1},
    {0x6000, "Scaffold1", 1, 2, uires::img::IMG_TILES_MINIGAME, uires::tree::TREE_TILE_SCAFFOLD1, -1},
    {0x6001, "Scaffold2", 1, 2, uires::img::IMG_TILES_MINIGAME, uires::tree::TREE_TILE_SCAFFOLD2, -1},
    {0x5000, "Bash Coin", 1, 1, uires::img::IMG_TILES_MINIGAME, uires::tree::TREE_TILE_BASH_COIN, -1},
    {0x5001, "Bash Target", 1, 1, uires::img::IMG_TILES_MINIGAME, uires::tree::TREE_TILE_BASH_TARGET, -1},
    {0x5002, "Bash Clock", 1, 1, uires::img::IMG_TILES_MINIGAME, uires::tree::TREE_TILE_BASH_CLOCK, -1},
    {0x5003, "Bash Target Blue", 1, 1, uires::img::IMG_TILES_MINIGAME, uires::tree::TREE_TILE_BASH_TARGET_BLUE, -1},
    {0x3006, "Blue Tiki", 1, 4, uires::img::IMG_TILES_TIKI, uires::tree::TREE_TILE_TIKI_BLUE,
     uires::rect::RECT_TIKI_MONKEY},
    {0x3002, "Parrot Tiki", 1, 2, uires::img::IMG_TILES_TIKI, uires::tree::TREE_TILE_TIKI_PARROT,
     uires::rect::RECT_TIKI_MONKEY},
    {0x3000, "Monkey Tiki", 1, 2, uires::img::IMG_TILES_TIKI, uires::tree::TREE_TILE_TIKI_MONKEY,
     uires::rect::RECT_TIKI_MONKEY},
    {0x3001, "Green Tiki", 1, 2, uires::img::IMG_TILES_TIKI, uires::tree::TREE_TILE_TIKI_GREEN,
     uires::rect::RECT_TIKI_MONKEY},
    {0x3004, "Orange Tiki", 1, 2, uires::img::IMG_TILES_TIKI, uires::tree::TREE_TILE_TIKI_ORANGE,
     uires::rect::RECT_TIKI_ORANGE},
    {0x3007, "Violet Tiki", 1, 2, uires::img::IMG_TILES_TIKI, uires::tree::TREE_TILE_TIKI_VIOLET,
     uires::rect::RECT_TIKI_VIOLET},
    {0x300A, "Cyan Tiki", 1, 2, uires::img::IMG_TILES_TIKI, uires::tree::TREE_TILE_TIKI_CYAN,
     uires::rect::RECT_TIKI_CYAN},
    {0x3003, "E. Island Tiki", 1, 3, uires::img::IMG_TILES_TIKI, uires::tree::TREE_TILE_TIKI_ISLAND,
     uires::rect::RECT_TIKI_ISLAND},
    {0x3008, "Big RedTiki", 2, 2, uires::img::IMG_TILES_TIKI, uires::tree::TREE_TILE_TIKI_BIG_RED,
     uires::rect::RECT_TIKI_BIG_RED},
    {0x3009, "Volcano Tiki", 1, 2, uires::img::IMG_TILES_TIKI, uires::tree::TREE_TILE_TIKI_VOLCANO,
     uires::rect::RECT_TIKI_VOLCANO},
    {0x3005, "Bomb Tiki", 1, 2, uires::img::IMG_TILES_TIKI, uires::tree::TREE_TILE_TIKI_BOMB,
     uires::rect::RECT_TIKI_BOMB},
};
static_assert(sizeof(kTileKinds) / sizeof(kTileKinds[0]) == 42);

struct ImageRow {
    const char* file;
    QMSprite** slot;
};

inline constexpr ImageRow kImages[] = {
    {"images\\smoke_puff.png", &smokePuffSprite},
    {"images\\particles.png", &particleSheetSprite},
    {"images\\lava_boom.png", &lavaBoomSprite},
    {"images\\debris.png", &debrisSprite},
};

inline constexpr const char* kSampleFiles[SampleCount] = {
    "sfx\\click.wav",
    "sfx\\keyPress1.wav",
    "sfx\\keyPress2.wav",
    "sfx\\pickup.wav",
    "sfx\\chest.wav",
    "sfx\\wood1.wav",
    "sfx\\wood2.wav",
    "sfx\\wood3.wav",
    "sfx\\distant_pop.wav",
    "sfx\\boom.wav",
    "sfx\\Fuse hiss.ogg",
    "sfx\\crackle 1.ogg",
    "sfx\\crackle 2.ogg",
    "sfx\\Small rocket launch.ogg",
    "sfx\\Med rocket launch.ogg",
    "sfx\\Big rocket launch.ogg",
    "sfx\\Volcano hiss.wav",
    "sfx\\ting.wav",
    "sfx\\banana.wav",
    "sfx\\cuckoo.wav",
    "sfx\\bonus.wav",
    "sfx\\coins_1.wav",
    "sfx\\coins_2.wav",
    "sfx\\coins_3.wav",
    "sfx\\spend.wav",
    "sfx\\powerup_on.wav",
    "sfx\\rainbow.wav",
    "sfx\\smashglass.wav",
    "sfx\\thud.wav",
    "sfx\\motor_s.wav",
    "sfx\\rumble.wav",
    "sfx\\unlock.wav",
    "sfx\\Tiki Power.ogg",
    "sfx\\clocktick.ogg",
    "sfx\\clocktick loop.ogg",
    "sfx\\powerup1.ogg",
    "sfx\\powerup2.ogg",
    "sfx\\powerup3.ogg",
    "sfx\\powerup4.ogg",
    "sfx\\powerup5.ogg",
    "sfx\\powerup6.ogg",
    "sfx\\pour drink.ogg",
    "sfx\\Radio noise.ogg",
    "sfx\\pour ice.ogg",
    "sfx\\ice fill.ogg",
    "sfx\\End_FAILED.ogg",
    "sfx\\End_SUCCESS.ogg",
    "sfx\\beach\\beachWaves.wav",
    "sfx\\beach\\seagull.wav",
    "sfx\\jungle\\chirp1.wav",
    "sfx\\jungle\\chirp2.wav",
    "sfx\\jungle\\chirp3.wav",
    "sfx\\jungle\\chirp_short.wav",
    "sfx\\jungle\\chirp_short2.wav",
    "sfx\\jungle\\chirp_short3.wav",
    "sfx\\jungle\\tweet1.wav",
    "sfx\\ship\\waveLoop.wav",
    "sfx\\crowd\\clap small.ogg",
    "sfx\\crowd\\clap medium.ogg",
    "sfx\\crowd\\cheer small.ogg",
    "sfx\\crowd\\Cheer medium.ogg",
    "sfx\\crowd\\cheer big.ogg",
};

// Default volumes of the ambient samples, set once they are all loaded.
struct SampleVolume {
    SampleId sample;
    float volume;
};
inline constexpr SampleVolume kAmbientVolumes[] = {
    {SfxBeachWaves, 0.25f}, {SfxSeagull, 0.1f},      {SfxChirp1, 0.25f},  {SfxChirp2, 0.125f},
    {SfxChirp3, 0.125f},    {SfxChirpShort2, 0.05f}, {SfxTweet1, 0.125f},
};

inline constexpr const char* kMusicFiles[MusicCount] = {
    "ogg\\Calypso.ogg", "ogg\\Funky Loop.ogg", "ogg\\Gentle-ish.ogg", "ogg\\plinky.ogg", "ogg\\Minigame.ogg",
};

// Waypoint graphs, scaled from the authoring size to the game's 800 x 600
// (each product truncated toward zero).
struct GraphRow {
    const char* file;
    SplineGraph** slot;
    float scaleX, scaleY;
};
inline constexpr GraphRow kGraphs[] = {
    {"splines\\birds.spl", &birdsGraph, 1.25f, 1.25f},
    {"splines\\crab.spl", &crabGraph, 1.25f, 1.25f},
    {"splines\\febirds.spl", &febirdsGraph, 1.25f, 1.0f},
};

struct ShapeRow {
    const char* file;
    ShapeSet** slot;
    bool normalise;
};
inline constexpr ShapeRow kShapes[] = {
    {"2dgeom\\circle.2dg", &circleShape, false}, // every screen fade
    {"2dgeom\\break.2dg", &breakShape, true},    {"2dgeom\\square.2dg", &squareShape, false},
    {"2dgeom\\flower.2dg", &flowerShape, true},  {"2dgeom\\break2.2dg", &break2Shape, false},
};

// The board's specials that every game may deal.
inline constexpr int kKindBlueprint = TileKind::kBlueprint;
inline constexpr int kKindBomb = TileKind::kBomb;

// Kinds whose tiles never take a wildcard, with their limits (a quota of -1
// leaves the kind's own). The games set their own kinds' limits
// (GameDescriptor::configurePictures).
struct KindLimits {
    int kind;
    int quota;
    int maxPerCell;
};
inline constexpr KindLimits kKindLimits[] = {
    {kKindBlueprint, 1, 1},
    {kKindBomb, -1, 2},
};
