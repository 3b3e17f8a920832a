#include "games/bash/BashResults.h"

#include "fx/FxHooks.h"
#include "games/bash/BashGame.h"
#include "state/TileKinds.h"

void registerBashResults()
{
    // In its levels a coin counts one in the coins collected, whatever its value.
    setCoinPayment(BoardMode::kBash, [](float, int) { BashGame::coinsCollected += 1; });
}
