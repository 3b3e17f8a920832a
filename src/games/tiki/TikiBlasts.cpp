/*
 * Turns the player's power levels into blasts: the bomb's is left to the column, the volcano's
 * sets burst timers on the tiles above.
 */
#include "games/tiki/TikiBlasts.h"

#include "puzzle/BoardFx.h"
#include "puzzle/Tile.h"
#include "state/GameState.h"
#include "state/PelnoraProfile.h"

namespace {

// The tiki shop's items of the two powers.
constexpr int kBombTikiPower = 5, kVolcanoTikiPower = 7;

} // namespace

int profileUpgradeLevel(int item)
{
    const PelnoraProfile* p = currentProfile();
    return p ? p->upgradeLevel(item) : 0;
}

void bombTikiBlast(Stack& column, Tile* first) { column.bombBlast(first, profileUpgradeLevel(kBombTikiPower)); }

void volcanoTikiBlast(Stack&, Tile* T)
{
    if (T->popProgress < 0.25f) {
        boardFx()->sound(Sfx::DistantPop, 0.5f, 1);
        boardFx()->sound(Sfx::Rumble, 0.5f, 1);
    }
    const int n = profileUpgradeLevel(kVolcanoTikiPower);
    Tile* t = T->up;
    // At level 1 up to three tiles are set, with timers of 0.5, 0.6 and 0.7, so they burst from
    // the bottom up.
    for (int i = 0; i < n + 2 && t; ++i) {
        // A tile already counting down ends the walk, so a repeated call does not restart its
        // timer.
        if (t->burstTimer > 0)
            break;
        if (!(t->row < T->row + n + 2.02f))
            break;
        t->burstTimer = 0.5f + 0.1f * i;
        t = t->up;
    }
}
