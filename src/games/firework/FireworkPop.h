#pragma once
// Firework pops: a completed rocket trembles and crouches on the spot for a
// second while its exhaust throws sparks and smoke, launches with a sound by
// its size, flies off the top of the screen, comes back down as glowing
// sparks drifting toward the middle, and bursts. Its first update lowers the
// goal and throws a ring once per picture; the burst reports the chain to the
// firework controller through levelHooks.recordCompletedChain.
#include <cstddef>

#include "puzzle/BoardFx.h"
#include "puzzle/Pop.h"

class FireworkPop : public Pop {
public:
    explicit FireworkPop(int key) : Pop(key) {}

    bool update(float dt) override;
    void draw(QMGraphics* g) override;

    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size);

    float speed = 200;     // px/s; the flight moves (speed x dt)^2 per update
    int rising = 1;        // sits and rises (drawn after the board); 0 once it falls
    float fuse = 1.0f;     // counts down while falling; bursts below 0.5
    float launchTimer = 0; // seconds since the start; launches at 1
    float jitterX = 0;     // smoothed shake, -8..8 px
    float jitterY = 0;     // smoothed shake, 0..4 px

protected:
    // The crouch of the last quarter second before the launch, 0..1..0.
    float crouch() const;
    void recentreOnBoard();
    // The smoothed shake of a waiting rocket, drawn anew each update.
    void shake();
    // A copy the board moved last (hidden, at its absolute place) becomes
    // relative to the centre and shows.
    void settle(Tile* t) const;
};

class FireworkPopMgr : public PopMgr {
public:
    // The rocket is drawn by its pop from the first step on.
    bool hidesPoppingTiles() const override { return true; }
    // Falling sparks go behind the board, sitting and rising rockets in front.
    void drawBehind(QMGraphics* g) override;
    void drawFront(QMGraphics* g) override;

protected:
    Pop* makePop(int key) override { return new FireworkPop(key); }
};

// The rocket's sounds: the fuse's hiss as it sits, the launch by its size,
// the burst's crackles.
// Set by registerFireworkPops.
namespace rocketsfx {
inline Sfx FuseHiss = kUnregisteredSfx;
inline Sfx SmallRocketLaunch = kUnregisteredSfx;
inline Sfx MedRocketLaunch = kUnregisteredSfx;
inline Sfx BigRocketLaunch = kUnregisteredSfx;
inline Sfx Crackle1 = kUnregisteredSfx;
inline Sfx Crackle2 = kUnregisteredSfx;
} // namespace rocketsfx

// The firework pops of the firework game and the popping stacks (and the
// test board's stand-in game).
inline PopMgr* fireworkPopMgr = nullptr;

// Registers the rocket's sounds and the firework pops' manager with the
// board; part of the firework game's board registration.
void registerFireworkPops();

// Pops of the firework pool handed out and not yet returned (tests).
int liveFireworkPopBlocks();
