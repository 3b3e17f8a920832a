#pragma once
// The asset list of the start-up load: every file and UI index the loader
// reads, in the order it reads them.
#include <span>

#include "fx/FxGlobals.h"
#include "games/GameDescriptor.h"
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

// The board's specials that every game may deal, at their places in the
// load among the games' pictures (PictureOrder, games/GameDescriptor.h).
inline constexpr TilePictureRow kBlueprintPicture[] = {
    {TileKind::kBlueprint, "Blueprint", 1, 3, uires::img::IMG_TILES_RECIPE, uires::tree::TREE_TILE_BLUEPRINT, -1},
};
inline constexpr TilePictureRow kSpecialPictures[] = {
    {TileKind::kBomb, "Bomb", 1, 2, uires::img::IMG_TILES_FRUIT, uires::tree::TREE_TILE_BOMB, -1},
    {TileKind::kScaffold1, "Scaffold1", 1, 2, uires::img::IMG_TILES_MINIGAME, uires::tree::TREE_TILE_SCAFFOLD1, -1},
    {TileKind::kScaffold2, "Scaffold2", 1, 2, uires::img::IMG_TILES_MINIGAME, uires::tree::TREE_TILE_SCAFFOLD2, -1},
};

// Pictures that register together at one place of the load.
struct PictureRows {
    int order;
    std::span<const TilePictureRow> rows;
};
inline constexpr PictureRows kSharedPictures[] = {
    {PictureOrder::kBlueprint, kBlueprintPicture},
    {PictureOrder::kSpecials, kSpecialPictures},
};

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
