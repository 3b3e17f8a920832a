#include "games/fuse/FuseResults.h"

#include "fx/FxHooks.h"
#include "state/TileKinds.h"

void registerFuseResults()
{
    // In its levels a coin pays its value times the multiplier in power-up points.
    setCoinPayment(BoardMode::kFuse, [](float value, int multiplier) {
        fxHooks().addPowerupPoints(static_cast<int>(value * static_cast<float>(multiplier)));
    });
}
