#pragma once
// Volcano pops: a finished Volcano Tiki trembles and crouches in place for a
// second like a rocket about to launch while splashes, fireballs and rocks
// burst from above its bottom cells, harder with the player's Volcano Tiki
// power level and as the second runs; then its pieces break into shards.
#include "games/firework/FireworkPop.h"

class VolcanoPop : public FireworkPop {
public:
    explicit VolcanoPop(int key) : FireworkPop(key) {}
    bool update(float dt) override;
};

// Draws its pops in front of the board, as the firework manager draws its
// sitting rockets.
class TikiVolcanoPopMgr : public FireworkPopMgr {
public:
    // Its pieces take the whole second of the eruption to leave.
    float popRate() const override { return 1.0f; }

protected:
    Pop* makePop(int key) override { return new VolcanoPop(key); }
};

inline PopMgr* tikiVolcanoPopMgr = nullptr;

// The eruption's hiss as the Volcano Tiki trembles; set by the tiki game's
// board registration.
namespace volcanosfx {
inline Sfx VolcanoHiss = kUnregisteredSfx;
} // namespace volcanosfx
