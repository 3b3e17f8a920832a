#pragma once
// A scripted player for the tiki game, for tests that play whole levels with
// the mouse: on the board it makes the board player's moves (a press on a
// tile, a drag and a release over another column), and when the board offers
// no move it fires the tube of the lowest column with that column's arrow
// button. The choice is a plain function of the board, so a seeded run plays
// the same way every time; the caller performs the move with real input.
#include "puzzle/BoardPlayer.h"

class TikiGame;

struct TikiMove {
    bool onBoard = false; // a press, drag and release (board)
    BoardMove board;
    int arrow = -1; // else the arrow button of this column, or -1 to wait
};

class TikiPlayer {
public:
    // The next move, or false to wait (the board is moving or busy).
    bool next(const TikiGame& game, TikiMove& move);

    BoardPlayer boardPlayer;
    int arrowsFired = 0;
};
