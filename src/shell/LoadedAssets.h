#pragma once
// What the loader thread reads from the data pack, one program-wide variable
// per file, null until loaded and again after release. The main thread reads
// none of it before it sees loaderFinished or loaderFailed.
#include "shell/ShellGlobals.h"

class QMSprite;
class QMWave;
class QMOggStream;

// The samples in loading order; the name is the file's, as the table in
// the loader gives it.
enum SampleId : int {
    SfxClick,
    SfxKeyPress1,
    SfxKeyPress2,
    SfxPickup,
    SfxChest,
    SfxWood1,
    SfxWood2,
    SfxWood3,
    SfxDistantPop,
    SfxBoom,
    SfxFuseHiss,
    SfxCrackle1,
    SfxCrackle2,
    SfxSmallRocketLaunch,
    SfxMedRocketLaunch,
    SfxBigRocketLaunch,
    SfxVolcanoHiss,
    SfxTing,
    SfxBanana,
    SfxCuckoo,
    SfxBonus,
    SfxCoins1,
    SfxCoins2,
    SfxCoins3,
    SfxSpend,
    SfxPowerupOn,
    SfxRainbow,
    SfxSmashGlass,
    SfxThud,
    SfxMotor,
    SfxRumble,
    SfxUnlock,
    SfxTikiPower,
    SfxClockTick,
    SfxClockTickLoop,
    SfxPowerup1,
    SfxPowerup2,
    SfxPowerup3,
    SfxPowerup4,
    SfxPowerup5,
    SfxPowerup6,
    SfxPourDrink,
    SfxRadioNoise,
    SfxPourIce,
    SfxIceFill,
    SfxEndFailed,
    SfxEndSuccess,
    SfxBeachWaves,
    SfxSeagull,
    SfxChirp1,
    SfxChirp2,
    SfxChirp3,
    SfxChirpShort,
    SfxChirpShort2,
    SfxChirpShort3,
    SfxTweet1,
    SfxWaveLoop,
    SfxClapSmall,
    SfxClapMedium,
    SfxCheerSmall,
    SfxCheerMedium,
    SfxCheerBig,
    SampleCount
};

enum MusicId : int { MusicCalypso, MusicFunkyLoop, MusicGentle, MusicPlinky, MusicMinigame, MusicCount };

// The four pictures, the shapes, the waypoint graphs and the firework shapes
// go into the effects' own slots (fx/FxGlobals.h); the samples and tunes are
// also registered by name with the game state (GameAssets).
struct LoadedAssets {
    static inline QMWave* samples[SampleCount] = {};
    static inline QMOggStream* music[MusicCount] = {};
    // White silhouettes of UI images 100, 103 and 101 (null when the image is missing).
    static inline QMSprite* whiteImage100 = nullptr;
    static inline QMSprite* whiteImage103 = nullptr;
    static inline QMSprite* whiteImage101 = nullptr;
};

inline QMWave* sample(SampleId id) { return LoadedAssets::samples[id]; }
