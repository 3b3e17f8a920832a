#include "games/tiki/TikiResults.h"

#include "fx/FxHooks.h"
#include "state/TileKinds.h"

void registerTikiResults()
{
    // In its levels a coin pays its value into the controller's score (the
    // controller multiplies).
    setCoinPayment(BoardMode::kTiki, [](float value, int) { fxHooks().addScore(static_cast<int>(value)); });
}
