#pragma once
// The rainbow power-up: the pressed tile becomes the same cell of the
// "Firework Rainbow" picture, which completes a rocket of any colour. On the
// board only a cell that takes a wildcard turns; on the belt any does. A
// tile already of the rainbow, or a cell the rainbow picture lacks, changes
// nothing and spends nothing. The board reaches it through its hook.
#include "puzzle/Hud.h"

void paintRainbow(Tile* tile, bool wildcardCellsOnly);

inline const bool rainbowPowerupInstalled = (applyRainbowPowerup = paintRainbow, true);
