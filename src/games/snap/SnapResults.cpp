#include "games/snap/SnapResults.h"

#include "fx/FxHooks.h"
#include "games/snap/SnapGame.h"
#include "state/TileKinds.h"

void registerSnapResults()
{
    // In its levels a coin pays three coins per difficulty step, whatever its value.
    setCoinPayment(BoardMode::kSnap, [](float, int multiplier) { SnapGame::coins += 3 * multiplier; });
}
