#include "fx/FxHooks.h"
#include "fx/FxGlobals.h"

#include "audio/QMSound.h"

QMActiveWave* fxdefaults::playVoice(QMWave* sample, bool loop, float volume, float pitch)
{
    return QMSound::playEffect(sample, loop, volume, pitch).get();
}

namespace {

FxHooks& installed()
{
    static FxHooks hooks;
    return hooks;
}

} // namespace

FxHooks& fxHooks() { return installed(); }

void resetFxHooks() { installed() = FxHooks{}; }

int fxScreenWidth() { return fxHooks().screenWidth(); }
int fxScreenHeight() { return fxHooks().screenHeight(); }
