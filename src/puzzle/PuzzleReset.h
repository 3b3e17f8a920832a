#pragma once
// resetPuzzleState() returns the puzzle core's program-wide state to its
// start: the running level (LevelState), the press, the tube pictures, the
// coin and pop keys and the running controller of PuzzleGlobals.h; the HUD
// slots of Hud.h; the pop managers and pops of Pop.h; the tile picture
// registry, the outline sheets of TilePicture.h; the
// level hooks and the glow queue of GameManager.h; the overlay widget lookups
// of BoardArt.h and the installed BoardFx. Program-wide state added to
// src/puzzle is added to resetPuzzleState (PuzzleReset.cpp), and the file
// that defines it (for an inline variable, its header) includes this one. The class pools of Pool.h are
// allocators (their free lists hold no game values) and stay.
#include "platform/StateReset.h"

void resetPuzzleState();
PELNORA_REGISTER_STATE_RESET(StateLayer::Puzzle, resetPuzzleState);
