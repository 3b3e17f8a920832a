#include "fx/FxHooks.h"
#include "fx/FxGlobals.h"

#include "audio/QMSound.h"

namespace {

FxHooks makeDefaults()
{
    FxHooks h;
    h.screenWidth = [] { return 800; };
    h.screenHeight = [] { return 600; };
    h.boardMode = [] { return 0; };
    h.difficultyMultiplier = [] { return 1; };
    h.addScore = [](int) {};
    h.addStackCoins = [](int) {};
    h.addMemoryCoins = [](int) {};
    h.addPowerupPoints = [](int) {};
    h.playSfx = [](QMWave*, bool, float, float) {};
    // The sound output answers with no voice while it is closed, so asking
    // it directly is harmless before the game exists.
    h.playVoice = [](QMWave* w, bool loop, float volume, float pitch) -> QMActiveWave* {
        return QMSound::playEffect(w, loop, volume, pitch).get();
    };
    return h;
}

FxHooks& installed()
{
    static FxHooks hooks = makeDefaults();
    return hooks;
}

} // namespace

FxHooks& fxHooks()
{
    FxHooks& h = installed();
    // A member the game set to empty falls back to its default.
    static const FxHooks defaults = makeDefaults();
    if (!h.screenWidth)
        h.screenWidth = defaults.screenWidth;
    if (!h.screenHeight)
        h.screenHeight = defaults.screenHeight;
    if (!h.boardMode)
        h.boardMode = defaults.boardMode;
    if (!h.difficultyMultiplier)
        h.difficultyMultiplier = defaults.difficultyMultiplier;
    if (!h.addScore)
        h.addScore = defaults.addScore;
    if (!h.addStackCoins)
        h.addStackCoins = defaults.addStackCoins;
    if (!h.addMemoryCoins)
        h.addMemoryCoins = defaults.addMemoryCoins;
    if (!h.addPowerupPoints)
        h.addPowerupPoints = defaults.addPowerupPoints;
    if (!h.playSfx)
        h.playSfx = defaults.playSfx;
    if (!h.playVoice)
        h.playVoice = defaults.playVoice;
    return h;
}

void resetFxHooks() { installed() = makeDefaults(); }

int fxScreenWidth() { return fxHooks().screenWidth(); }
int fxScreenHeight() { return fxHooks().screenHeight(); }
