#pragma once
// Program-wide state of the game that the shell, the puzzle games, the
// effects and the widgets share, gathered in one place. The player's profile
// (money, progress, shop levels) is reached through currentProfile().
//
// resetGameState() returns the layer's program-wide state to its start: the
// values below, the profile list and the current profile, the score tables
// and global settings, the ambient emitters, the music player and the clock
// tick. The level records' shared parameters (LevelDef::fireworkParams and
// fruitParams) are made once and kept, as their values never change.
// Program-wide state added to src/state is added to resetGameState
// (GameState.cpp), and the file that defines it includes this header.
#include "platform/StateReset.h"
#include "state/PelnoraProfile.h"

class QMWave;
class QMOggStream;

// The campaign set being played or shown on the map; set when the map is entered.
extern LevelSetProgress* currentLevelSet;
// Milliseconds; set to 250 whenever the click sample is played (the shell
// counts it down and reads it to tell a click sound from silence).
extern int gameClickTimer;

// What the code above this layer installs at start for the profile to use.
struct StateHooks {
    // The Smoothie Stall's price of a feature bit, -1 for none. Without it
    // no feature can be bought.
    int (*stallFeaturePrice)(int bit) = nullptr;
    // A feature bought (after it is paid and set, before the save): what
    // else it changes in the running stall, such as its counter spots.
    void (*stallFeatureBought)(int bit) = nullptr;
    // The volcano area's doors: a cover shown while locked (shattered away
    // when it opens with animate), and the marks, one per unlock bit, shown
    // or hidden (sparkling in with animate). coverId is the cover widget's
    // resource id below the unlock widget; mark is its mark's index.
    void (*showUnlockWidget)(int coverId, bool locked, bool animate) = nullptr;
    void (*burstWidgetSparkles)(int coverId, int mark, bool shown, bool animate) = nullptr;
};
extern StateHooks stateHooks;

// Loaded sounds and music, by their pack file names ("sfx\\click.wav"),
// registered by the loader and found by every caller. Not owned.
namespace GameAssets {
inline constexpr char kClickSample[] = "sfx\\click.wav";
inline constexpr char kClockTickSample[] = "sfx\\clocktick loop.ogg";
// The tune every level ends on, won or lost.
inline constexpr char kLevelEndMusic[] = "ogg\\Gentle-ish.ogg";

void setSample(const char* path, QMWave* wave);
// Null when nothing was registered under the name (ignoring ASCII case).
QMWave* sample(const char* path);
void setMusic(const char* path, QMOggStream* stream);
QMOggStream* music(const char* path);
// Forgets every registration (at shut-down, before the resources are freed).
void clear();
} // namespace GameAssets

// Back to program start (the program's end and the tests run it).
void resetGameState();
PELNORA_REGISTER_STATE_RESET(StateLayer::State, resetGameState);
