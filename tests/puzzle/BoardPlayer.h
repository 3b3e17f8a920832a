#pragma once
// A scripted player for the board controller, for tests that play whole
// levels with the mouse. It reads the board as it stands (the columns from the
// bottom up, each tile's picture cell and its links to the cells that belong
// above and below it) and picks the one move, a press on a tile (which carries
// it with everything resting on it) and a release over another column, that
// best builds pictures: a piece that continues another column's top, a
// picture's bottom cell dug out from under other pieces, blockers carried
// away onto columns where they bury nothing useful. Only pictures one cell
// wide are built; other pieces are moved as blockers, and a piece of two
// tiles joined side by side is carried whole onto two neighbouring columns.
// Such a piece is a blocker where it stands: a picture through one of its
// tiles leaves the board only together with the picture through the other,
// so the player builds elsewhere rather than on it.
//
// The choice is a plain function of the board, so a seeded run makes the
// same moves every time. The caller performs the move with real mouse input.
#include <vector>

class Stack;
class StackGame;
class SubImage;
class Tile;

struct BoardMove {
    Tile* tile = nullptr; // pressed: it and everything resting on it are carried
    Stack* from = nullptr;
    Stack* to = nullptr; // released over this column, above its top
    int pressX = 0, pressY = 0;
    int dropX = 0, dropY = 0;
};

class BoardPlayer {
public:
    // Whether the board is ready for a move: the level running, nothing
    // carried, and every tile resting on the one below it, none leaving.
    static bool ready(const StackGame& game);

    // The best move for the board as it stands; false when no move makes the
    // board better (then waiting for the feed is better than moving).
    bool next(const StackGame& game, BoardMove& move);

    // The board as the player sees it: each column's cells from the bottom up.
    using Columns = std::vector<std::vector<const SubImage*>>;
    // How good a board is for building: completed pictures count most, then
    // the pieces under construction on the column tops, the pieces they need
    // within reach, and room below the column height limit.
    // With minCells, a build shorter than that looks for more middles, not a top.
    // favouredKind's pictures are built first (a level's bonus picture).
    static double value(const Columns& columns, int completed, int heightLimit, int minCells = 0, int favouredKind = 0);
    // Removes every complete picture (a bottom cell, the cells linked above
    // it, up to a top cell, standing together in one column) until none is
    // left, as the completion pass does; answers how many went.
    // shortest, when given, is the fewest cells of the pictures removed.
    static int clearCompleted(Columns& columns, int* shortest = nullptr);

    int movesMade = 0;
    // Pictures of fewer cells are never finished (a lesson that counts only
    // tall rockets); 0 finishes any.
    int minCells = 0;
    // Pictures of this kind are built before the others; 0 favours none.
    int favouredKind = 0;

private:
    // The last board that offered no move, column by column (a null between
    // columns): it is not searched again until something on it changes.
    std::vector<const SubImage*> stuck_;
};
