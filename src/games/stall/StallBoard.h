#pragma once
// The board controller's set-up of the stall's levels, which the memory
// pairs' levels share: the fruit kinds' copies and the fruit pop manager.
#include "puzzle/StackGame.h"

extern const BoardSetup kFruitBoardSetup;
