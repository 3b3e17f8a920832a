/*
 * Chooses a board move when one exists, otherwise an arrow under the lowest column whose tube is
 * idle.
 */
#include "TikiPlayer.h"

#include "games/tiki/TikiFrame.h"
#include "games/tiki/TikiGame.h"
#include "puzzle/PushIn.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Stack.h"

bool TikiPlayer::next(const TikiGame& game, TikiMove& move)
{
    move = TikiMove{};
    if (!BoardPlayer::ready(game))
        return false;
    if (boardPlayer.next(game, move.board)) {
        move.onBoard = true;
        return true;
    }
    // No move helps: bring up a new piece under the lowest idle column.
    const TikiFrame* frame = game.tikiBoard();
    if (!frame || LevelState::countdown > 0)
        return false;
    int best = -1;
    unsigned lowest = ~0u;
    int i = 0;
    // Skipped columns still advance i, so best remains a position counted from firstColumn.
    for (Stack* c = frame->firstColumn; c; c = c->rightColumn, ++i) {
        const PushIn* tube = c->pushIn;
        if (!tube || tube->hasTiles() || tube->isPushing())
            continue;
        // Strict comparison: on ties the earlier column wins.
        if (c->count < lowest) {
            lowest = c->count;
            best = i;
        }
    }
    // With a limit of 12, a count of 9 passes and 10 is refused.
    if (best < 0 || lowest >= columnLimit() - 2)
        return false;
    move.arrow = best;
    ++arrowsFired;
    return true;
}
