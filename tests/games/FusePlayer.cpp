#include "games/FusePlayer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "games/fuse/Fusetastic.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Stack.h"
#include "puzzle/StackFrame.h"
#include "puzzle/Tile.h"
#include "puzzle/TilePicture.h"

namespace {

// The cells of a firework picture, by index.
constexpr int kTop = 0, kMiddle = 1, kBottom = 2;

int kindOf(const Tile* t) { return t && t->cell ? t->cell->pictureId : -1; }
int partOf(const Tile* t) { return t && t->cell ? t->cell->index : -1; }

// A piece as the player moves it: its lower tile and, for a pair joined one
// above the other, the upper one.
struct Piece {
    Tile* lower = nullptr;
    Tile* upper = nullptr;
    int column = 0;
    int height = 0; // index of the lower tile in its column
    int kind = -1;
    int first = -1, last = -1; // parts of the lower and the upper tile
    bool hasMiddle() const { return first == kMiddle || last == kMiddle; }
};

// Pieces of one kind still to be placed, by shape.
struct Pool {
    int b = 0, m = 0, t = 0, bm = 0, mm = 0, mt = 0;
    void add(const Piece& p, int sign)
    {
        if (!p.upper)
            (p.first == kBottom ? b : p.first == kTop ? t : m) += sign;
        else if (p.first == kBottom)
            bm += sign;
        else if (p.last == kTop)
            mt += sign;
        else
            mm += sign;
    }
    // Whether these pieces, with `open` rockets already started (each with a
    // middle and waiting for its top), make whole rockets using every piece:
    // a top for every rocket, and a middle for every rocket begun with a
    // single bottom (a pair of a middle and a top gives one).
    bool usable(int open) const
    {
        const int rockets = b + bm + open;
        if (rockets != t + mt)
            return false;
        if (rockets == 0)
            return m + mm == 0;
        return m + mm >= b - std::min(b, mt);
    }
};

// The tiles of a column from the bottom up, and how many of them, from the
// bottom, stand in finished rockets.
struct Column {
    Stack* stack = nullptr;
    std::vector<Tile*> tiles;
    int finished = 0;
};

int finishedPrefix(const std::vector<Tile*>& tiles)
{
    int done = 0;
    size_t i = 0;
    while (i < tiles.size()) {
        const int kind = kindOf(tiles[i]);
        if (partOf(tiles[i]) != kBottom)
            break;
        size_t j = i + 1;
        while (j < tiles.size() && kindOf(tiles[j]) == kind && partOf(tiles[j]) == kMiddle)
            ++j;
        if (j == i + 1 || j >= tiles.size() || kindOf(tiles[j]) != kind || partOf(tiles[j]) != kTop)
            break;
        i = j + 1;
        done = static_cast<int>(i);
    }
    return done;
}

} // namespace

bool FusePlayer::ready(const Fusetastic& game)
{
    if (!game.board || game.hand || LevelState::countdown > 0 || LevelState::finished || LevelState::won ||
        LevelState::lost || LevelState::paused || !LevelState::boardInputEnabled || Fusetastic::roundDelay > 0)
        return false;
    for (Stack* c = game.board->firstColumn; c; c = c->rightColumn)
        for (Tile* t = c->bottom; t; t = t->up) {
            if (t->speed != 0 || (t->flags & (Tile::Popping | Tile::Hidden)))
                return false;
            if (t->up && t->up->row > t->row + 1.01f)
                return false;
        }
    return true;
}

bool FusePlayer::next(const Fusetastic& game, FuseMove& move)
{
    if (!ready(game))
        return false;
    std::vector<Column> cols;
    for (Stack* c = game.board->firstColumn; c; c = c->rightColumn) {
        Column col;
        col.stack = c;
        for (Tile* t = c->bottom; t; t = t->up)
            col.tiles.push_back(t);
        col.finished = finishedPrefix(col.tiles);
        cols.push_back(std::move(col));
    }
    const int n = static_cast<int>(cols.size());
    if (n < 2)
        return false;

    // The column being built on: above its finished rockets a started rocket
    // (a bottom and middles of one kind) or nothing, the longest start first.
    int target = -1, targetStart = -1;
    for (int c = 0; c < n; ++c) {
        const auto& t = cols[c].tiles;
        const int from = cols[c].finished;
        const int h = static_cast<int>(t.size());
        bool start = true;
        for (int i = from; i < h && start; ++i)
            start = kindOf(t[i]) == kindOf(t[from]) && partOf(t[i]) == (i == from ? kBottom : kMiddle);
        if (start && h - from > targetStart) {
            target = c;
            targetStart = h - from;
        }
    }

    auto press = [&](Tile* t, int to) {
        const float H = LevelState::tileHeight;
        const Stack* from = t->column;
        const Stack* dest = cols[to].stack;
        move.pressX = static_cast<int>(std::lround(t->x));
        move.pressY = static_cast<int>(std::lround(t->y - H / 2));
        move.dropX = static_cast<int>(std::lround(dest->baseX + (t->x - from->baseX)));
        const float above = (dest->top ? dest->top->y : dest->baseY) - 1.5f * H;
        move.dropY = static_cast<int>(std::lround(std::max(above, 4.0f)));
        ++movesMade;
        return true;
    };
    // The lowest column other than the ones given, for what is carried aside.
    auto lowestOther = [&](int a, int b) {
        int best = -1;
        for (int c = 0; c < n; ++c)
            if (c != a && c != b && (best < 0 || cols[c].tiles.size() < cols[best].tiles.size()))
                best = c;
        return best;
    };

    if (target < 0) {
        // No column to build on: the one with the fewest loose pieces is
        // carried aside down to its finished rockets.
        int c = -1;
        for (int i = 0; i < n; ++i)
            if (c < 0 || cols[i].tiles.size() - cols[i].finished < cols[c].tiles.size() - cols[c].finished)
                c = i;
        const int to = lowestOther(c, c);
        return to >= 0 && press(cols[c].tiles[cols[c].finished], to);
    }

    // The loose pieces, the target's started rocket aside.
    std::vector<Piece> pieces;
    for (int c = 0; c < n; ++c) {
        const auto& t = cols[c].tiles;
        const int from = c == target ? static_cast<int>(t.size()) : cols[c].finished;
        for (int i = from; i < static_cast<int>(t.size()); ++i) {
            Piece p;
            p.lower = t[i];
            p.column = c;
            p.height = i;
            p.kind = kindOf(t[i]);
            p.first = p.last = partOf(t[i]);
            if ((t[i]->flags & Tile::JoinUp) && i + 1 < static_cast<int>(t.size()) && t[i]->up == t[i + 1]) {
                p.upper = t[i + 1];
                p.last = partOf(t[i + 1]);
                ++i;
            }
            pieces.push_back(p);
        }
    }
    if (pieces.empty())
        return false;

    const auto& built = cols[target].tiles;
    const int startAt = cols[target].finished;
    const int kind = targetStart > 0 ? kindOf(built[startAt]) : -1;
    const bool hasMiddle = targetStart > 1;
    auto poolOf = [&](int k) {
        Pool pool;
        for (const Piece& p : pieces)
            if (p.kind == k)
                pool.add(p, 1);
        return pool;
    };

    // The pieces that may go on next, best first: finishing before going on,
    // the one with the fewest tiles resting on it first.
    const Piece* choice = nullptr;
    int choiceRank = 0;
    for (const Piece& p : pieces) {
        int rank = -1;
        Pool rest = poolOf(p.kind);
        rest.add(p, -1);
        if (targetStart == 0) {
            if (p.first == kBottom && poolOf(p.kind).usable(0))
                rank = 1;
        } else if (p.kind == kind) {
            const bool finishes = p.last == kTop && (hasMiddle || p.hasMiddle());
            if (finishes && p.first != kBottom && rest.usable(0))
                rank = 2;
            else if (p.first == kMiddle && p.last == kMiddle && rest.usable(1))
                rank = 1;
        }
        if (rank < 0)
            continue;
        const int above = static_cast<int>(cols[p.column].tiles.size()) - p.height - (p.upper ? 2 : 1);
        const int score = rank * 1000 - above;
        if (!choice || score > choiceRank) {
            choice = &p;
            choiceRank = score;
        }
    }
    if (!choice) {
        // The started rocket cannot be finished with what is left: it is
        // carried aside and built again.
        if (targetStart == 0)
            return false;
        const int to = lowestOther(target, target);
        return to >= 0 && press(built[startAt], to);
    }
    const auto& src = cols[choice->column].tiles;
    const int top = choice->height + (choice->upper ? 1 : 0);
    if (top + 1 < static_cast<int>(src.size())) {
        // Dig: what rests on the piece goes to the lowest other column.
        const int to = lowestOther(choice->column, target);
        return to >= 0 && press(src[static_cast<size_t>(top + 1)], to);
    }
    return press(choice->lower, target);
}
