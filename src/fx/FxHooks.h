#pragma once
// What the effects need from the game, which sits above them. The game
// installs these at start; until then each does something harmless (no
// payment, no sound, an 800 x 600 screen), so the effects run in tests and
// tools with no game at all.
#include <functional>

class QMWave;
class QMActiveWave;

struct FxHooks {
    // The application surface in logical pixels.
    std::function<int()> screenWidth;
    std::function<int()> screenHeight;

    // The running level as a coin sees it when it arrives.
    std::function<int()> boardMode;
    std::function<int()> difficultyMultiplier;
    // Where a coin pays: the controller's score, the popping-stacks coin
    // count, the memory game's coins and the level's power-up points.
    std::function<void(int points)> addScore;
    std::function<void(int coins)> addStackCoins;
    std::function<void(int coins)> addMemoryCoins;
    std::function<void(int points)> addPowerupPoints;

    // A sound effect through the game's own rules (mute, inactive window).
    std::function<void(QMWave* sample, bool loop, float volume, float pitch)> playSfx;
    // A sound effect whose voice the caller adjusts; null when none started.
    std::function<QMActiveWave*(QMWave* sample, bool loop, float volume, float pitch)> playVoice;
};

// The hooks in force; every member is always callable.
FxHooks& fxHooks();
// Puts back the harmless defaults (tests call it between cases).
void resetFxHooks();

int fxScreenWidth();
int fxScreenHeight();
