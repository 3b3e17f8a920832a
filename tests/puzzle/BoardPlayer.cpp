#include "puzzle/BoardPlayer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "puzzle/GameManager.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Stack.h"
#include "puzzle/StackFrame.h"
#include "puzzle/StackGame.h"
#include "puzzle/Tile.h"
#include "puzzle/TilePicture.h"

namespace {

// A piece missing from the board costs as much as one buried this deep: less
// than what a build gains from one more piece, so building on goes ahead
// while the piece that would finish it has still to come.
constexpr int kFar = 8;

bool sideJoined(const Tile* t) { return (t->flags & (Tile::JoinLeft | Tile::JoinRight)) != 0; }

// What a tile joined side by side counts as: a cell that joins nothing (it
// reads as the middle of a wide picture). The completion pass takes such a
// tile only with its partner's picture complete at the same time, so a
// picture built through it would not leave the board.
const SubImage* sideBlocker()
{
    static SubImage blocker(0, nullptr, nullptr, UIrect{});
    static const bool linkedToItself = (blocker.prevCol = blocker.nextCol = &blocker) != nullptr;
    (void)linkedToItself;
    return &blocker;
}

bool narrow(const SubImage* s) { return s && !s->prevCol && !s->nextCol; }
bool isBottom(const SubImage* s) { return narrow(s) && !s->nextRow; }
bool isTop(const SubImage* s) { return narrow(s) && !s->prevRow; }

// `upper` standing on `lower` joins it into one picture, seen from both cells.
bool linked(const SubImage* lower, const SubImage* upper)
{
    return narrow(lower) && narrow(upper) && lower->fitsPrevRow(upper) && upper->fitsNextRow(lower);
}

// Whether some top cell fits straight onto `s`, so one more piece finishes it.
bool finishable(const SubImage* s)
{
    return (s->prevRow && !s->prevRow->prevRow) || (s->altPrevRow && !s->altPrevRow->prevRow);
}

// Pieces to carry away before the piece at `j` of `col` can be moved on its
// own: none when everything above it continues it.
int reachCost(const std::vector<const SubImage*>& col, int j)
{
    const int h = static_cast<int>(col.size());
    for (int k = j; k + 1 < h; ++k)
        if (!linked(col[k], col[k + 1]))
            return h - 1 - j;
    return 0;
}

} // namespace

bool BoardPlayer::ready(const StackGame& game)
{
    if (!game.board || game.hand || LevelState::countdown > 0 || LevelState::finished || LevelState::won ||
        LevelState::lost || LevelState::paused || !LevelState::boardInputEnabled)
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

int BoardPlayer::clearCompleted(Columns& columns, int* shortest)
{
    int cleared = 0;
    for (bool again = true; again;) {
        again = false;
        for (auto& col : columns) {
            const int h = static_cast<int>(col.size());
            for (int s = 0; s < h && !again; ++s) {
                if (!isBottom(col[s]))
                    continue;
                int e = s;
                while (e + 1 < h && !isTop(col[e]) && linked(col[e], col[e + 1]))
                    ++e;
                if (e > s && isTop(col[e])) {
                    if (shortest && (cleared == 0 || e - s + 1 < *shortest))
                        *shortest = e - s + 1;
                    col.erase(col.begin() + s, col.begin() + e + 1);
                    ++cleared;
                    again = true;
                }
            }
        }
    }
    return cleared;
}

double BoardPlayer::value(const Columns& columns, int completed, int heightLimit, int minCells, int favouredKind)
{
    double v = 1000.0 * completed;
    struct Build {
        int column;
        const SubImage* top;
        int length;
    };
    std::vector<Build> builds;
    std::vector<const TilePicture*> building;
    const int n = static_cast<int>(columns.size());
    for (int c = 0; c < n; ++c) {
        const auto& col = columns[c];
        const int h = static_cast<int>(col.size());
        // A column at the limit starts the overflow that loses the level.
        if (h >= heightLimit)
            v -= 5000;
        else if (h > heightLimit - 4)
            v -= 40.0 * (h - (heightLimit - 4)) * (h - (heightLimit - 4));
        if (h == 0)
            continue;
        int s = h - 1;
        while (s > 0 && linked(col[s - 1], col[s]))
            --s;
        if (!isBottom(col[s]))
            continue;
        // A picture under construction on the column's top, from its bottom cell.
        builds.push_back({c, col[h - 1], h - s});
        building.push_back(col[s]->picture);
        const bool favoured = favouredKind != 0 && col[s]->pictureId == favouredKind;
        v += (favoured ? 200 : 40) + (favoured ? 150 : 30) * (h - 1 - s);
    }
    for (const Build& b : builds) {
        // The nearest piece that continues the build; once a top cell would
        // finish it, the nearest such top cell.
        // A build shorter than the pictures that count takes middles first.
        const bool needMiddles = b.length + 1 < minCells;
        const bool wantTop = finishable(b.top) && !needMiddles;
        int best = kFar;
        for (int e = 0; e < n; ++e) {
            if (e == b.column)
                continue;
            const auto& col = columns[e];
            for (int j = 0; j < static_cast<int>(col.size()); ++j)
                if (linked(b.top, col[j]) && (wantTop ? isTop(col[j]) : !(needMiddles && isTop(col[j]))))
                    best = std::min(best, reachCost(col, j));
        }
        v -= 3.0 * best;
    }
    // Pictures with nothing under construction: the nearest bottom cell to
    // start one with.
    std::vector<const TilePicture*> seen;
    for (const auto& col : columns)
        for (const SubImage* s : col)
            if (isBottom(s) && std::find(seen.begin(), seen.end(), s->picture) == seen.end())
                seen.push_back(s->picture);
    for (const TilePicture* p : seen) {
        if (std::find(building.begin(), building.end(), p) != building.end())
            continue;
        int best = kFar;
        for (const auto& col : columns)
            for (int j = 0; j < static_cast<int>(col.size()); ++j)
                if (isBottom(col[j]) && col[j]->picture == p)
                    best = std::min(best, static_cast<int>(col.size()) - 1 - j);
        v -= (favouredKind != 0 && p->id == favouredKind ? 30.0 : 3.0) * best;
    }
    return v;
}

bool BoardPlayer::next(const StackGame& game, BoardMove& move)
{
    if (!ready(game))
        return false;
    std::vector<Stack*> stacks;
    std::vector<std::vector<Tile*>> tiles;
    Columns columns;
    // Per column, the tiles below this index are never pressed on their
    // own: a piece joined side by side stands on or above them, and pressing
    // would carry it off with its other column (such pieces are moved as
    // pairs below). A gap under such a piece is kept as empty cells.
    std::vector<int> locked;
    for (Stack* c = game.board->firstColumn; c; c = c->rightColumn) {
        stacks.push_back(c);
        tiles.emplace_back();
        columns.emplace_back();
        locked.push_back(0);
        for (Tile* t = c->bottom; t; t = t->up) {
            if (sideJoined(t))
                locked.back() = static_cast<int>(tiles.back().size()) + 1;
            tiles.back().push_back(t);
            columns.back().push_back(sideJoined(t) ? sideBlocker() : t->cell);
            for (float r = t->row + 1.5f; t->up && r < t->up->row; r += 1) {
                tiles.back().push_back(nullptr);
                columns.back().push_back(nullptr);
            }
        }
    }
    // Empty cells left on top of a column after a move fall away.
    auto trim = [](std::vector<const SubImage*>& col) {
        while (!col.empty() && !col.back())
            col.pop_back();
    };
    std::vector<const SubImage*> seen;
    for (const auto& col : columns) {
        seen.insert(seen.end(), col.begin(), col.end());
        seen.push_back(nullptr);
    }
    if (seen == stuck_)
        return false;
    const int limit = static_cast<int>(columnLimit());
    const double now = value(columns, 0, limit, minCells, favouredKind);
    double best = now + 0.5;
    int bestFrom = -1, bestAt = -1, bestTo = -1;
    bool bestPair = false;
    const int n = static_cast<int>(columns.size());
    for (int e = 0; e < n; ++e) {
        const int h = static_cast<int>(columns[e].size());
        for (int j = locked[static_cast<size_t>(e)]; j < h; ++j)
            for (int c = 0; c < n && tiles[e][j]; ++c) {
                if (c == e || columns[c].size() + static_cast<size_t>(h - j) > static_cast<size_t>(limit))
                    continue;
                Columns after = columns;
                after[c].insert(after[c].end(), after[e].begin() + j, after[e].end());
                after[e].resize(static_cast<size_t>(j));
                trim(after[e]);
                int shortest = 0;
                const int done = clearCompleted(after, &shortest);
                if (done > 0 && shortest < minCells)
                    continue;
                const double v = value(after, done, limit, minCells, favouredKind);
                if (v > best) {
                    best = v;
                    bestFrom = e;
                    bestAt = j;
                    bestTo = c;
                }
            }
    }
    // Two tiles joined side by side, carried with what rests on both onto
    // two neighbouring columns: the piece lands on the higher of the two.
    // Pieces carried along must join only these two columns.
    for (int e = 0; e + 1 < n; ++e)
        for (int j = 0; j < static_cast<int>(tiles[e].size()); ++j) {
            Tile* l = tiles[e][j];
            if (!l || !(l->flags & Tile::JoinRight) || (l->flags & Tile::JoinLeft) || !l->right)
                continue;
            const auto& other = tiles[e + 1];
            const int k = static_cast<int>(std::find(other.begin(), other.end(), l->right) - other.begin());
            if (k >= static_cast<int>(other.size()))
                continue;
            bool closed = true;
            for (int i = j; i < static_cast<int>(tiles[e].size()) && closed; ++i)
                closed = !tiles[e][i] || !(tiles[e][i]->flags & Tile::JoinLeft);
            for (int i = k; i < static_cast<int>(other.size()) && closed; ++i)
                closed = !other[i] || !(other[i]->flags & Tile::JoinRight);
            if (!closed)
                continue;
            const int hl = static_cast<int>(columns[e].size()) - j, hr = static_cast<int>(columns[e + 1].size()) - k;
            for (int c = 0; c + 1 < n; ++c) {
                if (c + 1 >= e && c <= e + 1)
                    continue;
                const int rest = static_cast<int>(std::max(columns[c].size(), columns[c + 1].size()));
                if (rest + std::max(hl, hr) > limit)
                    continue;
                Columns after = columns;
                for (int s2 = 0; s2 < 2; ++s2) {
                    auto& dest = after[c + s2];
                    auto& src = after[e + s2];
                    dest.resize(static_cast<size_t>(rest), nullptr);
                    dest.insert(dest.end(), src.begin() + (s2 ? k : j), src.end());
                    src.resize(static_cast<size_t>(s2 ? k : j));
                    trim(src);
                    trim(dest);
                }
                int shortest = 0;
                const int done = clearCompleted(after, &shortest);
                if (done > 0 && shortest < minCells)
                    continue;
                const double v = value(after, done, limit, minCells, favouredKind);
                if (v > best) {
                    best = v;
                    bestFrom = e;
                    bestAt = j;
                    bestTo = c;
                    bestPair = true;
                }
            }
        }
    if (bestFrom < 0) {
        stuck_ = std::move(seen);
        return false;
    }
    stuck_.clear();
    const float H = LevelState::tileHeight;
    Tile* t = tiles[bestFrom][bestAt];
    Stack* to = stacks[bestTo];
    move.tile = t;
    move.from = stacks[bestFrom];
    move.to = to;
    move.pressX = static_cast<int>(std::lround(t->x));
    move.pressY = static_cast<int>(std::lround(t->y - H / 2));
    // The carried column keeps the pressed point's offset from its centre.
    move.dropX = static_cast<int>(std::lround(to->baseX + (t->x - move.from->baseX)));
    float top = to->top ? to->top->y : to->baseY;
    if (bestPair && to->rightColumn)
        top = std::min(top, to->rightColumn->top ? to->rightColumn->top->y : to->rightColumn->baseY);
    const float above = top - 1.5f * H;
    move.dropY = static_cast<int>(std::lround(std::max(above, 4.0f)));
    ++movesMade;
    return true;
}
