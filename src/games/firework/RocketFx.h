#pragma once
// The firework game's own effects, behind a seam as the board's are
// (puzzle/BoardFx.h): the default (RocketFx.cpp) plays them through the
// effects engine; tests install a recording one. The rockets' pops call them;
// the sparks their exhaust leaves step and draw with the board's pops
// (registerPopEffects, puzzle/Pop.h).
#include <cstdint>

#include "puzzle/BoardFx.h"

class RocketFx {
public:
    virtual ~RocketFx() = default;

    // Straight on the sound output, starting after delayFrames output frames
    // (a far burst heard after it is seen).
    virtual void delayedSound(Sfx s, float volume, float pitch, uint32_t delayFrames);
    // 24 star particles bursting from a point (a rocket's launch).
    virtual void star(float x, float y, float scale);
    // A rocket's exhaust at a bottom cell: a splash while it still sits on
    // the ground, then a smoke puff, two sparks and two streaks.
    virtual void rocketExhaust(float x, float y, bool onGround);
    // A rocket's burst: 32 times either a shell that later bursts into a
    // firework shape or a fragment with a sparkle, tinted with the colour.
    virtual void fireworkBurst(float x, float y, uint32_t colour);
};

// The installed seam; never null (a default instance is installed at start).
RocketFx* rocketFx();
// Installs a replacement (null restores the default); answers the previous one.
RocketFx* setRocketFx(RocketFx* fx);

// Registers the exhaust sparks' step and draw with the board's pops; run by
// the game's board registration.
void registerRocketSparks();
