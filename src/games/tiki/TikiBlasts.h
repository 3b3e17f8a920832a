#pragma once
// The tiki game's special pictures as they complete on the board: the Bomb
// Tiki blows up the tiles around it, one more row each way with each level
// of the player's Bomb Tiki power; the Volcano Tiki sets the tiles above it
// bursting, two and one more with each level of its power. Registered with
// the column by picture kind.
#include "puzzle/Stack.h"
#include "state/TileKinds.h"

// The current profile's shop level of a tiki power (0 without a profile).
int profileUpgradeLevel(int item);

void bombTikiBlast(Stack& column, Tile* first);
void volcanoTikiBlast(Stack& column, Tile* first);
