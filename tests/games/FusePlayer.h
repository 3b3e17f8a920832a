#pragma once
// A scripted player for the fuse minigame, for tests that play its rounds
// with the mouse. A round is won only when every dealt piece stands in a
// finished rocket at once, so the player plans the round as a whole before
// its first move: it lays every piece of the deal out in the board's columns
// as finished rockets (a bottom, middles and a top of one kind, a pair joined
// one above the other passing from its lower tile's kind to its upper one's,
// pieces joined side by side across neighbouring columns on one row), by a
// search over the cells from the bottom row up. It then builds that layout
// from the bottom up, the lowest missing cell first: what covers the piece it
// wants or the place it wants it is carried to the columns where it buries
// the least, and the piece is carried onto its place. A deal it finds no
// layout for, or one it does not finish within a number of moves, gets no
// more moves: the caller may pass the round.
//
// The choice is a plain function of the board and the plan made from it, so
// a seeded run makes the same moves every time. The caller performs the move
// with real mouse input.
#include <vector>

class Fusetastic;
class Tile;

struct FuseMove {
    int pressX = 0, pressY = 0; // press here: the tile and what rests on it are carried
    int dropX = 0, dropY = 0;   // release here, over the column that takes them
};

class FusePlayer {
public:
    // Whether the board is ready for a move: the level running, nothing
    // carried, every tile resting on the one below it and none leaving.
    static bool ready(const Fusetastic& game);
    // The next move; false when the board is not ready or offers none.
    bool next(const Fusetastic& game, FuseMove& move);

    int movesMade = 0;

private:
    // The planned layout of the deal on the board: each column's tiles from
    // the bottom up; empty when the deal found none.
    std::vector<std::vector<const Tile*>> plan_;
    // The deal the plan was made for, and the moves made on it.
    std::vector<const Tile*> planned_;
    int roundMoves_ = 0;
};
