#pragma once
// A scripted player for the fuse minigame, for tests that play its rounds
// with the mouse. A round is won only when every dealt piece stands in a
// finished rocket, so the player plans the round as a whole: it builds one
// rocket at a time on a column that holds nothing but finished rockets,
// choosing each next piece so that the pieces left over can still all be
// used (every other rocket keeps a bottom, a top and a middle), and digs a
// wanted piece out by carrying what rests on it to the lowest other column.
// Single tiles and pairs joined one above the other are built; two middles
// joined side by side are carried onto two neighbouring columns prepared
// with level starts of their kinds. Other pieces joined side by side are not
// played: the player then offers no move, and the caller may pass the round.
//
// The choice is a plain function of the board, so a seeded run makes the same
// moves every time. The caller performs the move with real mouse input.
class Fusetastic;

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
};
