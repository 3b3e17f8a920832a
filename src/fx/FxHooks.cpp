/*
 * Holds the one FxHooks object the effects call the game through; fxHooks hands it out by
 * reference, and resetFxHooks assigns into it, so references stay valid.
 */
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

bool setCoinPayment(int boardMode, void (*pay)(float value, int multiplier))
{
    // One pass looks for the mode's own entry while remembering the first free slot. Storing null
    // in pay is what frees a slot.
    FxHooks::CoinPayment* free = nullptr;
    for (FxHooks::CoinPayment& p : installed().coinPayments) {
        if (p.pay && p.boardMode == boardMode) {
            p.pay = pay;
            return true;
        }
        if (!p.pay && !free)
            free = &p;
    }
    if (!pay)
        return true;
    if (!free)
        return false;
    *free = {boardMode, pay};
    return true;
}

int fxScreenWidth() { return fxHooks().screenWidth(); }
int fxScreenHeight() { return fxHooks().screenHeight(); }
