// Feeding a board: push rounds through the column tubes, the initial fill and
// the rain from above.
#include <algorithm>
#include <cmath>

#include "puzzle/GameManager.h"
#include "puzzle/PushIn.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Stack.h"
#include "puzzle/StackFrame.h"
#include "puzzle/Tile.h"
#include "puzzle/TilePicture.h"
#include "state/LevelDef.h"

namespace {

// Pieces set aside while looking for one that fits a column.
constexpr int kMaxSetAside = 20;

// Both feeding steps ask this first. Only a pushRoundsLeft of exactly 0 stops feeding: a negative
// count passes here and is never counted down, so it feeds without limit.
bool feedingBlocked(const StackFrame& f)
{
    return LevelState::finished || !LevelState::feedEnabled || LevelState::paused || f.pushRoundsLeft == 0;
}

// Follows the up links from the given tile, which must be the piece's lowest, and gives 0 for
// null.
int chainLength(const Tile* t)
{
    int n = 0;
    for (; t; t = t->up)
        ++n;
    return n;
}

} // namespace

// Fewer than 10 tiles get a fixed rate of 2. Otherwise the rate falls in a line as the board
// fills: with limits 0 and 0.25, fill 0.6 gives 2 * 0.5 * 0.25 = 0.25, and fill 0.1 gives 0.5, so
// the upper limit is passed on boards emptier than 0.6.
float boardPushRate(float fill, int tiles)
{
    if (tiles < 10)
        return 2.0f;
    const GameParams* p = LevelState::level ? LevelState::level->params() : nullptr;
    const float lo = p ? p->pushRateMin : 0.0f, hi = p ? p->pushRateMax : 0.25f;
    // The rate falls to the minimum at fill 1.1; past it the formula would
    // turn negative and run rounds backwards, so it stays at the minimum.
    return std::max(2 * (1.1f - fill) * (hi - lo) + lo, std::max(lo, 0.0f));
}

void StackFrame::pushStep(float dt)
{
    // The test for no columns also guards the division by count * M below.
    if (feedingBlocked(*this) || !pushFeeding || count == 0)
        return;
    const unsigned M = columnLimit();
    const int tiles = tileCount();
    const float fill = static_cast<float>(tiles) / static_cast<float>(count * M);
    pushRate = boardPushRate(fill, tiles);
    // Tubes move faster on an emptier board, from 1.5 at fill 0 down to 1 at fill 1.
    for (Stack* c = firstColumn; c; c = c->rightColumn)
        if (c->pushIn)
            c->pushIn->speed = (1 - fill) * 0.5f + 1;
    if (!firstColumn->pushIn)
        return;
    runPushRounds(
        dt, [](const Stack*) { return true; }, false);
}

// pushRows is the round's cursor: its whole part is the column to feed next and its fraction the
// progress towards it. With 6 columns, leaving 0 to 5 feeds those columns and leaving 6 pushes the
// tubes. Putting the old value back makes the next step try the same stage again.
void StackFrame::runPushRounds(float dt, bool (*feeds)(const Stack* column), bool passOver)
{
    auto takesPart = [feeds](const Stack* c) { return c && c->pushIn && feeds(c); };
    const float old = pushRows;
    const float oldWhole = std::floor(old);
    const float next = std::min(old + LevelState::speedFactor * pushRate * dt, static_cast<float>(count) + 1.01f);
    if (std::floor(next) == oldWhole) {
        pushRows = next;
        return;
    }
    // One stage at most is passed per step, however long dt is: 2.9 going to 4.3 feeds column 2
    // and leaves 3.3. This is set before pushTileInto, which adds the extra columns of a wide
    // piece to it.
    pushRows = oldWhole + 1 + (next - std::floor(next));
    pushMark = 0;
    const int i = static_cast<int>(oldWhole);
    if (i < static_cast<int>(count)) {
        Stack* c = column(i);
        // A column that takes part holds the round until its tube is idle and a piece is loaded.
        // One that doesn't is passed only when passOver is set.
        if (takesPart(c) ? !(c->pushIn->idle() && pushTileInto(i)) : !passOver)
            pushRows = old;
        return;
    }
    // No tube is pushed until all that take part are idle, so the row goes in together.
    bool allIdle = true;
    for (Stack* c = firstColumn; c; c = c->rightColumn)
        if (takesPart(c) && !c->pushIn->idle())
            allIdle = false;
    if (allIdle)
        for (Stack* c = firstColumn; c; c = c->rightColumn)
            if (takesPart(c) && !c->pushIn->pushing)
                c->pushIn->pushNow();
    // The round isn't over while a tube still holds tiles, so the cursor stays on this last stage.
    for (Stack* c = firstColumn; c; c = c->rightColumn)
        if (takesPart(c) && c->pushIn->hasTiles()) {
            pushRows = old;
            return;
        }
    pushRows = 0;
    if (pushRoundsLeft > 0) {
        // The controller is told while the finished round is still in the count.
        if (controller)
            controller->onFeedFinished();
        --pushRoundsLeft;
    }
}

// True means the round may move past column i, false that it should try again later. Pieces that
// don't suit are set aside and handed back on the way out, so none is lost.
bool StackFrame::pushTileInto(int i)
{
    Stack* col = column(i);
    // A column that can't be fed reports true, or the round would wait on it for ever.
    if (!col || !col->pushIn || !col->feedable)
        return true;
    if (!controller)
        return false;
    TileList setAside;
    auto giveBack = [&] {
        if (setAside.count)
            controller->recycleTiles(&setAside);
    };
    const bool avoiding = avoidContinuation && !LevelState::tutorialActive;
    int candidates = 0;
    for (;;) {
        Tile* piece = controller->makeTile();
        if (!piece) {
            giveBack();
            return false;
        }
        ++candidates;
        const bool wide = piece->flags & Tile::JoinRight;
        if (!wide) {
            Tile* topTile = piece;
            // The piece enters from below, so its top tile is the one that meets the column's
            // bottom tile.
            while (topTile->up)
                topTile = topTile->up;
            const bool continues =
                col->bottom && col->bottom->cell && topTile->cell && col->bottom->cell->nextRow == topTile->cell;
            // Up to the 20th piece drawn, one that would continue the picture above is set aside.
            // The 21st is taken even so.
            if (avoiding && continues && candidates <= kMaxSetAside) {
                setAside.push(piece, true);
                continue;
            }
            col->pushIn->load(piece);
            giveBack();
            return true;
        }
        const int w = chainLength(piece);
        // The cells of a wide piece go side by side: with 6 columns, a piece 3 wide fits at column
        // 3 but not at 4.
        bool fits = i + w <= static_cast<int>(count);
        bool neighboursFree = fits;
        for (int k = 1; k < w && neighboursFree; ++k) {
            Stack* n = column(i + k);
            neighboursFree = n && n->pushIn && n->pushIn->tube->count == 0 && n->pushIn->waiting->count == 0;
        }
        if (!fits) {
            setAside.push(piece, true);
            // A maker that deals only pieces too wide for the columns left
            // would keep this loop drawing for ever: the round waits here.
            if (candidates > kMaxSetAside) {
                giveBack();
                return false;
            }
            continue;
        }
        if (!neighboursFree) {
            setAside.push(piece, true);
            SubImage* avoid = (avoiding && col->bottom) ? col->bottom->cell : nullptr;
            Tile* repl = controller->makeTileAvoiding(avoid);
            if (!repl) {
                giveBack();
                return false;
            }
            // A wide replacement would stack its cells in one tube: it is set
            // aside too, and makers that deal nothing else would keep this
            // loop drawing for ever, so the round waits here after 20.
            if (repl->flags & Tile::JoinRight) {
                setAside.push(repl, true);
                if (candidates > kMaxSetAside) {
                    giveBack();
                    return false;
                }
                continue;
            }
            col->pushIn->load(repl);
            giveBack();
            return true;
        }
        Tile* cellTile = piece;
        // The chain is cut into single cells, one per tube, so the next link is saved before it is
        // cleared. Each column after the first moves pushRows on by one, which keeps the callers
        // from feeding it again.
        for (int k = 0; k < w && cellTile; ++k) {
            Tile* nextCell = cellTile->up;
            cellTile->up = cellTile->down = nullptr;
            column(i + k)->pushIn->load(cellTile);
            if (k > 0)
                pushRows += 1;
            cellTile = nextCell;
        }
        giveBack();
        return true;
    }
}

void StackFrame::fillRows()
{
    pushRows = 0;
    for (int i = 0; i < static_cast<int>(count); ++i) {
        const float before = pushRows;
        pushTileInto(i);
        // Skips the columns a wide piece has already filled: 3 cells at column 0 add 2, and the
        // loop goes on at column 3.
        if (pushRows > before)
            i += static_cast<int>(pushRows - before);
    }
}

void StackFrame::commitAllPushes()
{
    for (Stack* c = firstColumn; c; c = c->rightColumn) {
        PushIn* p = c->pushIn;
        if (!p || !c->feedable)
            continue;
        Stack* tube = p->tube;
        if (tube->bottom) {
            // Tiles take their new owner before the tube's chain is joined below the column's
            // bottom tile.
            for (Tile* t = tube->bottom; t; t = t->up)
                t->column = c;
            tube->top->up = c->bottom;
            if (c->bottom)
                c->bottom->down = tube->top;
            else
                c->top = tube->top;
            c->bottom = tube->bottom;
            c->count += tube->count;
            // The column holds these tiles now, so the tube must let go of them or both lists
            // would share them.
            tube->bottom = tube->top = nullptr;
            tube->count = 0;
        }
        p->settle = 0;
        c->update(0, 0);
    }
    pushRows = 0;
}

void StackFrame::dropStep(float dt)
{
    if (feedingBlocked(*this) || !(rainRate > 0))
        return;
    rainProgress += rainRate * dt;
    if (rainProgress < 1)
        return;
    // The overshoot is dropped, so a long step brings one wave of rain, not several.
    rainProgress = 0;
    if (!controller)
        return;
    for (Stack* c = firstColumn; c; c = c->rightColumn) {
        Tile* t = controller->makeTile();
        if (!t)
            continue;
        // New pieces start at row 32, or one row above the top tile when the column already
        // reaches higher.
        const float r = c->top ? std::max(32.0f, c->top->row + 1) : 32.0f;
        c->insertTiles(t, r, 0.0001f, false);
    }
}
