#pragma once
// The popup overlay: one scaling group of the layout that holds at most one
// popup tree, centred. The games' calls leave the overlay at scale 0; the
// caller shows it by a sequence that scales it up or by setting the scale
// itself.

// Fills the overlay with widget tree treeIndex; a negative index only empties it.
void showPopup(int treeIndex);
// The map's way: fills the overlay with the tree, taken from wherever it
// shows, laid out once at full size and left at scale 1 for the sequence
// that brings it in.
void placeInPopupHolder(int treeIndex);
// Fills the overlay with the level-introduction tree for the current
// campaign and the level's variant (1 to 3).
void showGamePopup(int variant);
