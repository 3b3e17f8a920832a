#include "games/FusePlayer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <map>
#include <set>
#include <tuple>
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
// The rows a layout may fill: a taller column reaches past the top of the
// board, where no press finds its tiles.
constexpr int kMaxRows = 11;
// Search steps one deal's layout may take before the deal is given up.
constexpr long kSearchSteps = 300000;
// Moves one deal is given before the player gives it up.
constexpr int kMovesPerDeal = 200;

int kindOf(const Tile* t) { return t && t->cell ? t->cell->pictureId : -1; }
int partOf(const Tile* t) { return t && t->cell ? t->cell->index : -1; }
bool sideJoined(const Tile* t) { return (t->flags & (Tile::JoinLeft | Tile::JoinRight)) != 0; }
bool joinedLeft(const Tile* t) { return (t->flags & Tile::JoinLeft) && t->left; }
bool joinedRight(const Tile* t) { return (t->flags & Tile::JoinRight) && t->right; }
// The upper tile of a pair joined one above the other, from its lower tile.
const Tile* pairUpper(const Tile* t) { return (t->flags & Tile::JoinUp) && t->up && !sideJoined(t) ? t->up : nullptr; }
bool isPairUpper(const Tile* t) { return (t->flags & Tile::JoinDown) && t->down; }
bool isLoose(const Tile* t) { return !sideJoined(t) && !pairUpper(t) && !isPairUpper(t); }

// ---- The layout search ----

// Counts by picture kind, in a few pairs: a search asks for them at every
// step, and a tree map's allocations cost more than the search itself.
class KindCounts {
public:
    void clear() { counts_.clear(); }
    int& operator[](int kind)
    {
        for (auto& [k, n] : counts_)
            if (k == kind)
                return n;
        return counts_.emplace_back(kind, 0).second;
    }
    auto begin() const { return counts_.begin(); }
    auto end() const { return counts_.end(); }

private:
    std::vector<std::pair<int, int>> counts_;
};

// A column of the layout being searched, by what may go on its top next.
struct Slot {
    bool closed = false;          // nothing more goes on this column
    int kind = -1;                // the rocket in build; -1 between rockets
    bool middle = false;          // the rocket in build has a middle
    const Tile* forced = nullptr; // the upper tile of the pair on top
};

// Lays the tiles out as finished rockets in `columns` columns, filling the
// cells row by row from the bottom and each row from the left; a piece joined
// side by side is laid from its left tile, its other tiles on the same row of
// the columns to the right.
class Layout {
public:
    Layout(const std::vector<const Tile*>& tiles, int columns)
        : tiles_(tiles), used_(tiles.size(), false), left_(static_cast<int>(tiles.size())), slots_(columns),
          cells_(columns)
    {
        for (size_t i = 0; i < tiles.size(); ++i)
            index_.emplace_back(tiles[i], i);
        std::sort(index_.begin(), index_.end());
    }

    bool solve(std::vector<std::vector<const Tile*>>& out)
    {
        if (!search(0, 0))
            return false;
        out = cells_;
        return true;
    }

private:
    static bool fits(const Slot& s, const Tile* t)
    {
        if (s.closed || s.forced)
            return false;
        if (s.kind < 0)
            return partOf(t) == kBottom;
        return kindOf(t) == s.kind && (partOf(t) == kMiddle || (partOf(t) == kTop && s.middle));
    }
    // The slot once t stands on its top.
    static void enter(Slot& s, const Tile* t)
    {
        s.forced = nullptr;
        s.middle = partOf(t) == kMiddle;
        s.kind = partOf(t) == kTop ? -1 : kindOf(t);
    }
    // The index of t among the tiles, or null when it is none of them.
    const size_t* indexOf(const Tile* t) const
    {
        auto it = std::lower_bound(index_.begin(), index_.end(), t,
                                   [](const std::pair<const Tile*, size_t>& e, const Tile* v) { return e.first < v; });
        return it != index_.end() && it->first == t ? &it->second : nullptr;
    }
    bool isUsed(const Tile* t) const
    {
        const size_t* i = indexOf(t);
        return !i || used_[*i];
    }
    void put(int c, const Tile* t, bool on)
    {
        if (const size_t* i = indexOf(t))
            used_[*i] = on;
        if (on) {
            cells_[static_cast<size_t>(c)].push_back(t);
            --left_;
        } else {
            cells_[static_cast<size_t>(c)].pop_back();
            ++left_;
        }
    }

    // Counts that no layout of the tiles left can break: every bottom needs
    // a middle of its kind on it, every top one under it, and every middle
    // a rocket of its kind to stand in.
    bool hopeless() const
    {
        KindCounts& needMiddle = counts_[0];
        KindCounts& middles = counts_[1];
        KindCounts& tops = counts_[2];
        KindCounts& hosts = counts_[3];
        KindCounts& openWithMiddle = counts_[4];
        for (KindCounts& k : counts_)
            k.clear();
        for (const Slot& s : slots_)
            if (!s.closed && s.kind >= 0 && !s.forced) {
                ++hosts[s.kind];
                ++(s.middle ? openWithMiddle : needMiddle)[s.kind];
            }
        for (size_t i = 0; i < tiles_.size(); ++i) {
            if (used_[i])
                continue;
            const Tile* t = tiles_[i];
            const int k = kindOf(t);
            switch (partOf(t)) {
            case kBottom:
                ++needMiddle[k];
                ++hosts[k];
                break;
            case kMiddle:
                ++middles[k];
                if (isPairUpper(t))
                    ++hosts[k];
                break;
            default: ++tops[k]; break;
            }
        }
        for (const auto& [k, n] : needMiddle)
            if (n > middles[k])
                return true;
        for (const auto& [k, n] : tops)
            if (n > middles[k] + openWithMiddle[k])
                return true;
        for (const auto& [k, n] : middles)
            if (n > 0 && hosts[k] == 0)
                return true;
        return false;
    }

    // The working rows of one depth of the search, kept from one step to
    // the next so that a step allocates nothing.
    struct Frame {
        std::vector<uint64_t> tried; // what this cell has been given already
        std::vector<const Tile*> piece;
        std::vector<Slot> before;
        // Whether `key` is new to the cell (it is noted then).
        bool tryKey(uint64_t key)
        {
            if (std::find(tried.begin(), tried.end(), key) != tried.end())
                return false;
            tried.push_back(key);
            return true;
        }
    };

    bool search(int r, int c)
    {
        if (static_cast<size_t>(depth_) == frames_.size())
            frames_.emplace_back();
        ++depth_;
        const bool found = searchAt(r, c, frames_[static_cast<size_t>(depth_ - 1)]);
        --depth_;
        return found;
    }

    bool searchAt(int r, int c, Frame& frame)
    {
        if (++steps_ > kSearchSteps)
            return false;
        const int n = static_cast<int>(slots_.size());
        if (left_ == 0)
            return std::all_of(slots_.begin(), slots_.end(),
                               [](const Slot& s) { return s.closed || (s.kind < 0 && !s.forced); });
        if (std::all_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.closed; }) || hopeless())
            return false;
        // The next cell to fill: the first open one from (r, c) on.
        for (;; ++c) {
            if (c == n) {
                c = 0;
                ++r;
            }
            if (r >= kMaxRows)
                return false;
            const Slot& s = slots_[static_cast<size_t>(c)];
            if (!s.closed && static_cast<int>(cells_[static_cast<size_t>(c)].size()) == r)
                break;
        }
        Slot& slot = slots_[static_cast<size_t>(c)];
        const Slot saved = slot;
        if (slot.forced) {
            const Tile* upper = slot.forced;
            put(c, upper, true);
            enter(slot, upper);
            if (search(r, c + 1))
                return true;
            slot = saved;
            put(c, upper, false);
            return false;
        }
        frame.tried.clear();
        auto key = [](std::initializer_list<const Tile*> ts) {
            uint64_t k = 0;
            for (const Tile* t : ts)
                k = k * 0x10001u + static_cast<uint64_t>(kindOf(t) * 4 + partOf(t) + 1);
            return k;
        };
        // Pieces joined side by side, from their left tile.
        for (const Tile* t : tiles_) {
            if (isUsed(t) || !joinedRight(t) || joinedLeft(t) || !fits(slot, t))
                continue;
            std::vector<const Tile*>& piece = frame.piece;
            piece.clear();
            for (const Tile* p = t; p; p = joinedRight(p) ? p->right : nullptr)
                piece.push_back(p);
            const int w = static_cast<int>(piece.size());
            bool room = c + w <= n;
            for (int k = 1; k < w && room; ++k) {
                const size_t e = static_cast<size_t>(c + k);
                room = static_cast<int>(cells_[e].size()) == r && fits(slots_[e], piece[static_cast<size_t>(k)]);
            }
            uint64_t sig = static_cast<uint64_t>(w);
            for (const Tile* p : piece)
                sig = sig * 0x10001u + key({p});
            if (!room || !frame.tryKey(sig | (uint64_t{1} << 63)))
                continue;
            frame.before = slots_;
            for (int k = 0; k < w; ++k) {
                put(c + k, piece[static_cast<size_t>(k)], true);
                enter(slots_[static_cast<size_t>(c + k)], piece[static_cast<size_t>(k)]);
            }
            if (search(r, c + 1))
                return true;
            slots_ = frame.before;
            for (int k = w - 1; k >= 0; --k)
                put(c + k, piece[static_cast<size_t>(k)], false);
        }
        // Pairs joined one above the other, then loose tiles: middles before
        // tops, so a rocket takes the middles of its kind while others have
        // enough.
        for (int pass = 0; pass < 3; ++pass)
            for (const Tile* t : tiles_) {
                if (isUsed(t) || !fits(slot, t))
                    continue;
                const Tile* upper = pairUpper(t);
                if (pass == 0 ? !upper : (!isLoose(t) || (pass == 1) != (partOf(t) != kTop)))
                    continue;
                if (!frame.tryKey(upper ? key({t, upper}) : key({t})))
                    continue;
                put(c, t, true);
                enter(slot, t);
                slot.forced = upper;
                if (search(r, c + 1))
                    return true;
                slot = saved;
                put(c, t, false);
            }
        // Between rockets a column may end.
        if (slot.kind < 0) {
            slot.closed = true;
            if (search(r, c + 1))
                return true;
            slot = saved;
        }
        return false;
    }

    std::vector<const Tile*> tiles_;
    std::vector<std::pair<const Tile*, size_t>> index_; // sorted by tile
    std::deque<Frame> frames_; // by depth; a deque, so that a frame stays where it is as the search goes deeper
    int depth_ = 0;
    mutable KindCounts counts_[5]; // hopeless()'s
    std::vector<bool> used_;
    int left_ = 0;
    std::vector<Slot> slots_;
    std::vector<std::vector<const Tile*>> cells_;
    long steps_ = 0;
};

// ---- The board as it stands ----

// What a press on t carries off its board: the tile (or the lower tile of
// the pair it is in) and everything resting on it, and through every tile
// joined side by side the neighbour column's tiles from that row up.
void carryWalk(const Tile* start, std::set<const Tile*>& carried)
{
    if (!start || carried.count(start))
        return;
    const Tile* t = start;
    if ((t->flags & Tile::JoinDown) && t->down)
        t = t->down;
    const Tile* below = nullptr;
    for (; t; below = t, t = t->up) {
        if (below && t->row - below->row > 1.01f && !(t->flags & Tile::JoinDown))
            break;
        if (!carried.insert(t).second)
            continue;
        if ((t->flags & Tile::JoinLeft) && t->column && t->column->leftColumn)
            carryWalk(t->column->leftColumn->tileAtRow(t->row), carried);
        if ((t->flags & Tile::JoinRight) && t->column && t->column->rightColumn)
            carryWalk(t->column->rightColumn->tileAtRow(t->row), carried);
    }
}

std::set<const Tile*> carriedBy(const Tile* pressed)
{
    const Tile* base = pressed;
    if (!((pressed->flags & Tile::JoinUp) && pressed->up) && (pressed->flags & Tile::JoinDown) && pressed->down)
        base = pressed->down;
    if ((base->flags & Tile::JoinDown) && base->down)
        base = base->down;
    std::set<const Tile*> carried;
    carryWalk(base, carried);
    return carried;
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
    std::vector<Stack*> stacks;
    std::vector<std::vector<const Tile*>> cols;
    std::vector<const Tile*> dealt;
    for (Stack* c = game.board->firstColumn; c; c = c->rightColumn) {
        stacks.push_back(c);
        cols.emplace_back();
        for (const Tile* t = c->bottom; t; t = t->up) {
            cols.back().push_back(t);
            dealt.push_back(t);
        }
    }
    const int n = static_cast<int>(stacks.size());
    if (n < 2 || dealt.empty())
        return false;
    auto columnOf = [&](const Tile* t) {
        return static_cast<int>(std::find(stacks.begin(), stacks.end(), t->column) - stacks.begin());
    };
    auto indexIn = [&](int c, const Tile* t) {
        const auto& v = cols[static_cast<size_t>(c)];
        return static_cast<int>(std::find(v.begin(), v.end(), t) - v.begin());
    };

    // A new deal is planned once, before its first move.
    std::vector<const Tile*> deal = dealt;
    std::sort(deal.begin(), deal.end());
    if (deal != planned_) {
        planned_ = deal;
        roundMoves_ = 0;
        plan_.clear();
        Layout layout(dealt, n);
        if (!layout.solve(plan_))
            plan_.clear();
    }
    if (plan_.empty() || roundMoves_ >= kMovesPerDeal)
        return false;

    // How much of each column already stands as planned, from the bottom: a
    // piece joined side by side counts only with its partners in place.
    std::vector<int> done(static_cast<size_t>(n), 0);
    for (int j = 0; j < n; ++j) {
        const auto& have = cols[static_cast<size_t>(j)];
        const auto& want = plan_[static_cast<size_t>(j)];
        int& m = done[static_cast<size_t>(j)];
        while (m < static_cast<int>(have.size()) && m < static_cast<int>(want.size()) &&
               have[static_cast<size_t>(m)] == want[static_cast<size_t>(m)] &&
               std::fabs(have[static_cast<size_t>(m)]->row - static_cast<float>(m)) < 0.5f)
            ++m;
    }
    for (bool changed = true; changed;) {
        changed = false;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < done[static_cast<size_t>(j)]; ++i) {
                const Tile* t = cols[static_cast<size_t>(j)][static_cast<size_t>(i)];
                const bool lonely = (joinedLeft(t) && (j == 0 || done[static_cast<size_t>(j - 1)] <= i)) ||
                                    (joinedRight(t) && (j + 1 >= n || done[static_cast<size_t>(j + 1)] <= i)) ||
                                    (pairUpper(t) && done[static_cast<size_t>(j)] <= i + 1);
                if (lonely) {
                    done[static_cast<size_t>(j)] = i;
                    changed = true;
                }
            }
    }

    // The lowest missing cell whose piece can go in now: a piece joined side
    // by side waits until all its columns have reached its row.
    int target = -1, row = 0, width = 1;
    const Tile* unit = nullptr;
    for (int r = 0; r < kMaxRows && !unit; ++r)
        for (int j = 0; j < n && !unit; ++j) {
            const auto& want = plan_[static_cast<size_t>(j)];
            if (done[static_cast<size_t>(j)] != r || r >= static_cast<int>(want.size()))
                continue;
            const Tile* need = want[static_cast<size_t>(r)];
            int q = j, w = 1;
            while (joinedLeft(need) && q > 0) {
                need = need->left;
                --q;
            }
            for (const Tile* p = need; joinedRight(p); p = p->right)
                ++w;
            bool level = q + w <= n;
            for (int k = 0; k < w && level; ++k)
                level = done[static_cast<size_t>(q + k)] == r;
            if (!level)
                continue;
            target = q;
            row = r;
            width = w;
            unit = need;
        }
    if (!unit)
        return false;
    const int from = columnOf(unit);
    if (from >= n)
        return false;

    const float H = LevelState::tileHeight;
    auto topY = [&](int c) {
        const Stack* s = stacks[static_cast<size_t>(c)];
        return s->top ? s->top->y : s->baseY;
    };
    auto press = [&](const Tile* t, int to, int firstDest, int count) {
        const int at = columnOf(t);
        move.pressX = static_cast<int>(std::lround(t->x));
        move.pressY = static_cast<int>(std::lround(t->y - H / 2));
        move.dropX = static_cast<int>(
            std::lround(stacks[static_cast<size_t>(to)]->baseX + (t->x - stacks[static_cast<size_t>(at)]->baseX)));
        float top = topY(firstDest);
        for (int k = 1; k < count; ++k)
            top = std::min(top, topY(firstDest + k));
        move.dropY = static_cast<int>(std::lround(std::max(top - 1.5f * H, 4.0f)));
        ++movesMade;
        ++roundMoves_;
        return true;
    };
    // The columns the unit goes to are cleared, and the one it stands in is
    // best kept clear, of what is carried aside.
    std::vector<bool> clearing(static_cast<size_t>(n), false), holding(static_cast<size_t>(n), false);
    for (int k = 0; k < width; ++k) {
        clearing[static_cast<size_t>(target + k)] = true;
        if (from + k < n)
            holding[static_cast<size_t>(from + k)] = true;
    }
    // The tiles no carry may take: the ones standing as planned, and the
    // piece wanted while what rests on it goes.
    std::set<const Tile*> fixed;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < done[static_cast<size_t>(j)]; ++i)
            fixed.insert(cols[static_cast<size_t>(j)][static_cast<size_t>(i)]);
    // The neighbouring columns where a carry buries the least: not the
    // piece wanted or a column that waits for its next piece, and the
    // lowest; it may land partly on the columns it leaves. -1 for none.
    auto aside = [&](const std::set<const Tile*>& carried, const std::vector<bool>& digging) {
        int lo = n, hi = -1, tall = 0;
        std::map<int, int> perColumn;
        for (const Tile* c : carried) {
            const int at = columnOf(c);
            lo = std::min(lo, at);
            hi = std::max(hi, at);
            tall = std::max(tall, ++perColumn[at]);
        }
        const int w = hi - lo + 1;
        int best = -1;
        long bestCost = 0;
        for (int d = 0; d + w <= n && hi >= lo; ++d) {
            if (d == lo)
                continue;
            long cost = 0;
            bool free = true;
            for (int e = d; e < d + w && free; ++e) {
                const size_t ue = static_cast<size_t>(e);
                free = !clearing[ue] && !digging[ue];
                int h = static_cast<int>(cols[ue].size());
                if (e >= lo && e <= hi)
                    h -= perColumn[e];
                const bool waiting = done[ue] == h && h < static_cast<int>(plan_[ue].size());
                const bool high = stacks[ue]->baseY - static_cast<float>(h + tall + 1) * H < 0;
                const bool leaving = e >= lo && e <= hi;
                cost += (holding[ue] ? 500 : 0) + (leaving ? 300 : 0) + (waiting ? 100 : 0) + (high ? 1000 : 0) + h;
            }
            if (free && (best < 0 || cost < bestCost)) {
                best = d;
                bestCost = cost;
            }
        }
        return std::tuple{best, lo, w};
    };
    // What a press on `lowest` would carry goes aside, in one carry or, when
    // it fits nowhere whole, a part of it first: the lowest press among its
    // tiles whose carry fits somewhere.
    auto carryAside = [&](const Tile* lowest, const std::set<const Tile*>& keep, const std::vector<bool>& digging) {
        const std::set<const Tile*> all = carriedBy(lowest);
        std::vector<const Tile*> order(all.begin(), all.end());
        std::sort(order.begin(), order.end(), [&](const Tile* a, const Tile* b) {
            return a->row != b->row ? a->row < b->row : columnOf(a) < columnOf(b);
        });
        for (const Tile* t : order) {
            const std::set<const Tile*> carried = carriedBy(t);
            if (std::any_of(carried.begin(), carried.end(),
                            [&](const Tile* c) { return fixed.count(c) || keep.count(c); }))
                continue;
            if (auto [d, lo, w] = aside(carried, digging); d >= 0)
                return press(t, d + (columnOf(t) - lo), d, w);
        }
        return false;
    };

    // Its place first: what stands above the planned cells goes aside.
    for (int k = 0; k < width; ++k) {
        const size_t q = static_cast<size_t>(target + k);
        if (static_cast<int>(cols[q].size()) > row)
            return carryAside(cols[q][static_cast<size_t>(row)], {}, clearing);
    }
    // Then the piece itself: what rests on it goes aside.
    std::set<const Tile*> pieceTiles;
    for (const Tile* p = unit; p; p = joinedRight(p) ? p->right : nullptr) {
        pieceTiles.insert(p);
        if (pairUpper(p))
            pieceTiles.insert(pairUpper(p));
    }
    const Tile* p = unit;
    for (int k = 0; p; ++k, p = joinedRight(p) ? p->right : nullptr) {
        const int c = columnOf(p);
        const Tile* top = pairUpper(p) ? pairUpper(p) : p;
        const int above = indexIn(c, top) + 1;
        if (c < n && above < static_cast<int>(cols[static_cast<size_t>(c)].size()))
            return carryAside(cols[static_cast<size_t>(c)][static_cast<size_t>(above)], pieceTiles, holding);
    }
    return press(unit, target, target, width);
}
