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
bool sideJoined(const Tile* t) { return (t->flags & (Tile::JoinLeft | Tile::JoinRight)) != 0; }

// A piece as the player moves it: its lower tile and, for a pair joined one
// above the other, the upper one.
struct Piece {
    Tile* lower = nullptr;
    Tile* upper = nullptr;
    int column = 0;
    int height = 0; // index of the lower tile in its column
    int kind = -1;
    int first = -1, last = -1; // parts of the lower and the upper tile
    bool movable = true;       // false for a piece joined side by side or under one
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
    // Tiles below this index are never pressed: a piece joined side by side
    // stands on or above them, and pressing would carry it off.
    int locked = 0;
    bool gap = false; // a side-joined piece stands over a gap here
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
        LevelState::lost || LevelState::paused || !LevelState::boardInputEnabled || Fusetastic::run().roundDelay > 0)
        return false;
    for (Stack* c = game.board->firstColumn; c; c = c->rightColumn)
        for (Tile* t = c->bottom; t; t = t->up) {
            if (t->speed != 0 || (t->flags & (Tile::Popping | Tile::Hidden)))
                return false;
            // A piece joined side by side rests on the higher of its
            // columns and may stand over a gap in the other.
            if (t->up && t->up->row > t->row + 1.01f && !sideJoined(t->up))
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
        for (Tile* t = c->bottom; t; t = t->up) {
            const int i = static_cast<int>(col.tiles.size());
            if (sideJoined(t))
                col.locked = i + 1;
            if (t->row > static_cast<float>(i) + 0.5f)
                col.gap = true;
            col.tiles.push_back(t);
        }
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
        bool start = !cols[c].gap;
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

    // Pieces joined side by side: middles standing in neighbouring columns.
    // One that does not stand on started rockets of its kinds is dealt with
    // first: as many neighbouring columns away from it are cleared down to
    // their finished rockets, each is given a bottom of its tile's kind (and
    // middles until they are level), and the piece is carried onto them. Its
    // rockets are then finished as any other.
    // The length of the started rocket of `kind` on column c's first `h`
    // tiles above its finished rockets: 0 when there are none, -1 when they
    // are no such start.
    auto startLength = [&](int c, int h, int kind) {
        const auto& t = cols[c].tiles;
        const std::vector<Tile*> below(t.begin(), t.begin() + h);
        const int from = finishedPrefix(below);
        for (int i = from; i < h; ++i)
            if (kindOf(t[i]) != kind || partOf(t[i]) != (i == from ? kBottom : kMiddle) ||
                t[i]->row > static_cast<float>(i) + 0.5f)
                return -1;
        return h - from;
    };
    auto indexIn = [&](int c, const Tile* t) {
        const auto& v = cols[c].tiles;
        return static_cast<int>(std::find(v.begin(), v.end(), t) - v.begin());
    };
    for (int c = 0; c + 1 < n; ++c)
        for (Tile* left : cols[c].tiles) {
            if (!(left->flags & Tile::JoinRight) || (left->flags & Tile::JoinLeft))
                continue;
            // The piece's tiles from the left, one per column.
            std::vector<Tile*> piece;
            for (Tile* t = left; t; t = (t->flags & Tile::JoinRight) ? t->right : nullptr)
                piece.push_back(t);
            const int w = static_cast<int>(piece.size());
            std::vector<int> at; // each tile's index in its column
            bool inPlace = true;
            for (int k = 0; k < w; ++k) {
                if (c + k >= n || piece[k]->column != cols[c + k].stack || partOf(piece[k]) != kMiddle)
                    return false; // another kind of piece: not played
                at.push_back(indexIn(c + k, piece[k]));
                inPlace = inPlace && at[k] == at[0] && startLength(c + k, at[k], kindOf(piece[k])) > 0;
            }
            if (inPlace)
                continue; // standing on its rockets
            const auto inPiece = [&](int e) { return e >= c && e < c + w; };
            auto away = [&](int d, int also) {
                int best = -1;
                for (int e = 0; e < n; ++e)
                    if (!inPiece(e) && (e < d || e >= d + w) && e != also &&
                        (best < 0 || cols[e].tiles.size() < cols[best].tiles.size()))
                        best = e;
                return best;
            };
            // The columns to carry it to: level starts of its kinds first,
            // then the fewest tiles to clear.
            int d = -1, dCost = 0;
            for (int e = 0; e + w <= n; ++e) {
                if (e < c + w && c < e + w)
                    continue;
                int cost = 0;
                bool level = true;
                for (int k = 0; k < w; ++k) {
                    const int h = static_cast<int>(cols[e + k].tiles.size());
                    const int len = startLength(e + k, h, kindOf(piece[k]));
                    if (len < 0)
                        cost += h - cols[e + k].finished;
                    level = level && len > 0 && h == static_cast<int>(cols[e].tiles.size());
                }
                if (level)
                    cost = -1;
                if (d < 0 || cost < dCost) {
                    d = e;
                    dCost = cost;
                }
            }
            if (d < 0)
                return false;
            if (dCost < 0) {
                // Whatever rests on the piece goes first, then the piece.
                const int to = away(d, -1);
                float top = 1e9f;
                for (int k = 0; k < w; ++k) {
                    const auto& t = cols[c + k].tiles;
                    if (at[k] + 1 < static_cast<int>(t.size())) {
                        Tile* above = t[static_cast<size_t>(at[k] + 1)];
                        return to >= 0 && !sideJoined(above) && press(above, to);
                    }
                    const Stack* dest = cols[d + k].stack;
                    top = std::min(top, dest->top ? dest->top->y : dest->baseY);
                }
                press(left, d);
                move.dropY = static_cast<int>(std::lround(std::max(top - 1.5f * LevelState::tileHeight, 4.0f)));
                return true;
            }
            for (int x = d; x < d + w; ++x) {
                const int hx = static_cast<int>(cols[x].tiles.size());
                if (startLength(x, hx, kindOf(piece[x - d])) < 0) {
                    // Cleared down to its finished rockets.
                    const int to = away(d, -1);
                    const int from = cols[x].finished;
                    return to >= 0 && from >= cols[x].locked && press(cols[x].tiles[from], to);
                }
            }
            // A bottom for the first column that has none, else a middle for
            // the lowest one.
            int x = -1;
            for (int e = d; e < d + w && x < 0; ++e)
                if (startLength(e, static_cast<int>(cols[e].tiles.size()), kindOf(piece[e - d])) == 0)
                    x = e;
            const int want = x >= 0 ? kBottom : kMiddle;
            if (x < 0)
                for (int e = d; e < d + w; ++e)
                    if (x < 0 || cols[e].tiles.size() < cols[x].tiles.size())
                        x = e;
            const int kind = kindOf(piece[x - d]);
            Tile* best = nullptr;
            int bestCol = -1, bestTop = 0, bestAbove = 0;
            for (int e = 0; e < n; ++e) {
                if (e >= d && e < d + w)
                    continue;
                const auto& t = cols[e].tiles;
                for (int k = cols[e].locked; k < static_cast<int>(t.size()); ++k) {
                    if (kindOf(t[k]) != kind || partOf(t[k]) != want || sideJoined(t[k]) ||
                        (t[k]->flags & Tile::JoinDown))
                        continue;
                    // A middle carries no top with it.
                    if (want == kMiddle && (t[k]->flags & Tile::JoinUp))
                        continue;
                    int top = k;
                    while (top + 1 < static_cast<int>(t.size()) && (t[top]->flags & Tile::JoinUp))
                        ++top;
                    const int above = static_cast<int>(t.size()) - 1 - top;
                    if (!best || above < bestAbove) {
                        best = t[k];
                        bestCol = e;
                        bestTop = top;
                        bestAbove = above;
                    }
                }
            }
            if (!best)
                return false;
            if (bestAbove > 0) {
                // The lowest tile resting on it goes, with what rests on that.
                const int to = away(d, bestCol);
                return to >= 0 && press(cols[bestCol].tiles[static_cast<size_t>(bestTop + 1)], to);
            }
            return press(best, x);
        }

    if (target < 0) {
        // No column to build on: the one with the fewest loose pieces is
        // carried aside down to its finished rockets.
        int c = -1;
        for (int i = 0; i < n; ++i)
            if (cols[i].finished >= cols[i].locked && cols[i].finished < static_cast<int>(cols[i].tiles.size()) &&
                (c < 0 || cols[i].tiles.size() - cols[i].finished < cols[c].tiles.size() - cols[c].finished))
                c = i;
        if (c < 0)
            return false;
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
            p.movable = i >= cols[c].locked;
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
        if (rank < 0 || !p.movable)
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
        if (targetStart == 0 || startAt < cols[target].locked)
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
