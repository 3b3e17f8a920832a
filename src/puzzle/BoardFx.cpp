#include "puzzle/BoardFx.h"

#include "audio/QMSound.h"
#include "engine/WinShell.h"
#include "state/GameState.h"
#include "state/PelnoraProfile.h"

namespace {

BoardFx defaultFx;
BoardFx* installed = &defaultFx;

QMWave* sampleOf(Sfx s) { return GameAssets::sample(sfxFileName(s)); }

} // namespace

const char* sfxFileName(Sfx s)
{
    static const char* const names[] = {
        "sfx\\pickup.wav",     "sfx\\wood1.wav",       "sfx\\wood2.wav",
        "sfx\\smashglass.wav", "sfx\\boom.wav",        "sfx\\distant_pop.wav",
        "sfx\\rumble.wav",     "sfx\\rainbow.wav",     "sfx\\banana.wav",
        "sfx\\powerup_on.wav", "sfx\\End_SUCCESS.ogg", "sfx\\End_FAILED.ogg",
        "sfx\\powerup1.ogg",   "sfx\\powerup2.ogg",    "sfx\\powerup3.ogg",
        "sfx\\powerup4.ogg",   "sfx\\powerup5.ogg",    "sfx\\powerup6.ogg",
        "sfx\\keyPress1.wav",  "sfx\\keyPress2.wav",
    };
    static_assert(sizeof names / sizeof names[0] == static_cast<int>(Sfx::Count));
    const int i = static_cast<int>(s);
    return (i >= 0 && i < static_cast<int>(Sfx::Count)) ? names[i] : "";
}

int profileUpgradeLevel(int item)
{
    const PelnoraProfile* p = currentProfile();
    return p ? p->upgradeLevel(item) : 0;
}

BoardFx* boardFx() { return installed; }

BoardFx* setBoardFx(BoardFx* fx)
{
    BoardFx* old = installed;
    installed = fx ? fx : &defaultFx;
    return old;
}

void BoardFx::sound(Sfx s, float volume, float pitch)
{
    QMWave* w = sampleOf(s);
    if (w && pitch > 0 && WinShell::isActive())
        QMSound::playEffect(w, false, volume, pitch);
}

void BoardFx::sound3d(Sfx s, float x, float y, float minDistance, float maxDistance, float volume)
{
    if (QMWave* w = sampleOf(s))
        QMSound::play3d(w, SoundVec3{x, y, 0}, minDistance, maxDistance, false, volume, 1, -1, true,
                        false);
}

// The effects engine's side of these is wired where the effects are made;
// until then a board makes no particles.
void BoardFx::splash(float, float) {}
void BoardFx::sparkles24(float, float) {}
void BoardFx::shatter(QMSprite*, const UIrect&, float, float, float, float, float, float) {}
void BoardFx::shatterSquares(QMSprite*, const UIrect&, float, float, float, float, float, float) {}
void BoardFx::coin(float, float, float, float, int, float) {}
void BoardFx::ring(float, float, int, float, float, float, float, uint32_t, int, float) {}
void BoardFx::textParticle(const char16_t*, float, float, uint32_t, uint32_t, float, float, float,
                           float, float)
{
}
void BoardFx::risingText(const char16_t*, float, float, uint32_t, float, float) {}
void BoardFx::drawGameParticles(QMGraphics*) {}
void BoardFx::handSpark(float, float) {}
void BoardFx::cursorSparkle(float, float) {}
void BoardFx::explosionFire(float, float, float) {}
void BoardFx::explosionDebris(float, float, float) {}
void BoardFx::endMusic() {}
void BoardFx::clearFireworkLines() {}
void BoardFx::updateFragmentPools(float) {}
void BoardFx::drawRocketSparks(QMGraphics*) {}
bool BoardFx::effectsBusy() { return false; }
QMSprite* BoardFx::particleSheet() { return nullptr; }
void BoardFx::clockTick(float) {}
