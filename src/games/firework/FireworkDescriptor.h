#pragma once
// The firework bay, where the firework game and the fuse rounds play.
#include "games/GameDescriptor.h"

extern const GameScenery kFireworkBay;
