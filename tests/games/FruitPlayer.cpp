#include "games/FruitPlayer.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <vector>

#include "games/stall/FruitGame.h"
#include "games/stall/SmoothieRecipe.h"
#include "puzzle/GameManager.h"
#include "puzzle/PushIn.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Stack.h"
#include "puzzle/StackFrame.h"
#include "puzzle/Tile.h"
#include "puzzle/TilePicture.h"
#include "state/LevelDef.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidget.h"

namespace {

// Where the blender takes a dropped hand.
constexpr int kBlenderX = 80, kBlenderY = 300;
constexpr int kColumns = 6;
// What a plan pays for a piece that is nowhere on the board: it has yet to
// come up a tube, and one that is loaded in a tube comes sooner.
constexpr float kAbsent = 15, kInTube = 6;
// What a plan pays for a wide piece (a picture two columns across) in its way.
constexpr float kWideInWay = 3;
// What emptying the blender costs a plan: its fruit falls back onto the board
// in pieces, each picture to be built again.
constexpr float kEjectCost = 4, kEjectPerPicture = 3;
// About how long one move takes: the drag and the pieces settling after it.
constexpr float kSecondsPerMove = 0.7f;
// A customer whose patience runs out before its plan is done is filled only
// when nobody else can be.
constexpr float kOutOfTime = 50;
// Calls without a helpful move after which a tube is fed, and the most
// tiles the board may hold for it.
constexpr int kPushAfter = 150;
constexpr int kPushBelow = 24;
// Steps between two pushes.
constexpr int kPushWait = 60;
// Board moves remembered, so that a piece does not go straight back.
constexpr size_t kRemembered = 4;
// Sites looked at for a move, cheapest first, before a picture waits.
constexpr int kSitesTried = 8;
// Calls without a helpful move after which a blender nobody can be served
// from soon is emptied all the same.
constexpr int kStuckFor = 600;

bool still(const Tile* t) { return t && t->speed == 0 && !(t->flags & Tile::Sliding); }

int kindOf(const Tile* t) { return (t && t->cell && t->cell->picture) ? t->cell->picture->id : -1; }

// Part of a picture that is complete on the board.
bool whole(const Tile* t) { return t && (t->flags & Tile::Popping); }

unsigned bit(int c) { return c >= 0 ? 1u << c : 0u; }

// The columns col .. col + n - 1, as bits.
unsigned span(int col, int n) { return ((1u << n) - 1) << col; }

void pressPoint(const Tile* t, int& x, int& y)
{
    x = static_cast<int>(t->x);
    y = static_cast<int>(t->y - LevelState::tileHeight / 2);
}

bool contains(const std::vector<Tile*>& v, const Tile* t) { return std::find(v.begin(), v.end(), t) != v.end(); }

bool inLesson() { return LevelState::tutorialActive && LevelState::level && LevelState::level->tutorial; }

// The blender pours, empties or has a customer waiting to be poured for.
bool pours(const FruitGame& game)
{
    const BlenderFrame* b = game.blender;
    return b->pouring || b->ejecting || b->serving || game.serveQueue;
}

// Whether the eject button empties the blender now: not while it pours or
// fruit is on its way in, and not in the lesson's first steps.
bool mayEject(const FruitGame& game)
{
    const BlenderFrame* b = game.blender;
    return !pours(game) && b->arriving.empty() && !b->glassCustomer && (!inLesson() || LevelState::tutorialStep > 6);
}

// The tiles a press on the board lifts, as the frame's press and pick-up find
// them: the pressed piece from its lowest joined cell, everything resting on
// it, and what its side joins hold in the next columns.
void liftWalk(Tile* start, std::vector<Tile*>& lifted)
{
    if (!start || contains(lifted, start))
        return;
    Tile* t = start;
    if ((t->flags & Tile::JoinDown) && t->down)
        t = t->down;
    for (Tile* below = nullptr; t; below = t, t = t->up) {
        if (below && t->row - below->row > 1.01f && !(t->flags & Tile::JoinDown))
            break;
        if (contains(lifted, t))
            continue;
        lifted.push_back(t);
        if ((t->flags & Tile::JoinLeft) && t->column && t->column->leftColumn)
            liftWalk(t->column->leftColumn->tileAtRow(t->row), lifted);
        if ((t->flags & Tile::JoinRight) && t->column && t->column->rightColumn)
            liftWalk(t->column->rightColumn->tileAtRow(t->row), lifted);
    }
}

std::vector<Tile*> liftedBy(Tile* hit)
{
    std::vector<Tile*> lifted;
    if (!hit)
        return lifted;
    Tile* start = hit;
    if (!((hit->flags & Tile::JoinUp) && hit->up) && (hit->flags & Tile::JoinDown) && hit->down)
        start = hit->down;
    if ((start->flags & Tile::JoinDown) && start->down)
        start = start->down;
    liftWalk(start, lifted);
    return lifted;
}

// The board as columns of tiles, bottom first.
struct Board {
    int columns = 0;
    int limit = 11;
    Stack* column[kColumns] = {};
    std::vector<Tile*> tiles[kColumns];
    bool settled = true;
    // Columns with a gap under a tile (a push lifted one column of a wide
    // piece off what lay below): nothing is laid on them, taken from them
    // to be laid elsewhere, or built there.
    unsigned broken = 0;

    explicit Board(StackFrame* frame)
    {
        limit = static_cast<int>(columnLimit());
        for (Stack* c = frame ? frame->firstColumn : nullptr; c && columns < kColumns; c = c->rightColumn) {
            column[columns] = c;
            for (Tile* t = c->bottom; t; t = t->up) {
                if (t->row > static_cast<float>(tiles[columns].size()) + 0.5f)
                    broken |= 1u << columns;
                tiles[columns].push_back(t);
                settled &= still(t) && !(whole(t) && t->popManager);
            }
            if (c->pushIn && c->pushIn->isPushing())
                settled = false;
            ++columns;
        }
    }
    int height(int c) const { return c >= 0 && c < columns ? static_cast<int>(tiles[c].size()) : 0; }
    Tile* at(int c, int r) const { return r >= 0 && r < height(c) ? tiles[c][static_cast<size_t>(r)] : nullptr; }
    Tile* top(int c) const { return at(c, height(c) - 1); }
    int indexOf(const Stack* s) const
    {
        for (int i = 0; i < columns; ++i)
            if (column[i] == s)
                return i;
        return -1;
    }
    // A tile's place in its column, from the bottom.
    int rowOf(const Tile* t) const
    {
        const int c = t ? indexOf(t->column) : -1;
        for (int r = 0; r < height(c); ++r)
            if (tiles[c][static_cast<size_t>(r)] == t)
                return r;
        return -1;
    }
    bool feeds(int c) const { return c >= 0 && c < columns && column[c]->pushIn && column[c]->feedable; }
    // What a column may still take: it stays one short of the overflow.
    int room(int c) const { return limit - 1 - height(c); }
};

// What a press on a tile lifts: the tiles, how many when they all stay in
// the tile's column (0 when a wide piece takes the next column's too, or a
// tile is moving or leaving), and the lowest row of them there.
struct Lift {
    std::vector<Tile*> tiles;
    int size = 0;
    int low = 0;
};

// One move: a press on `from` and its release over the board column `to`
// (the leftmost lifted column lands there), or over the blender.
struct Step {
    Tile* from = nullptr;
    int to = -1;
    bool blender = false;
    enum Purpose { Fill, Build, Clear } purpose = Clear;
};

// A place to build a picture: its top left cell at column col, its bottom
// row on row row of the board.
struct Site {
    TilePicture* picture = nullptr;
    int col = 0, row = 0;
    float cost = 1e9f;
    unsigned columns() const { return picture ? span(col, picture->cols) : 0; }
};

// A whole picture on the board: its lowest left cell and the columns it spans.
struct Whole {
    Tile* press = nullptr;
    int col = 0, cols = 1;
    // Per column of it, the row of its top cell there.
    int top[2] = {};
    float cost = 1e9f;
    unsigned columns() const { return span(col, cols); }
};

// What a customer still needs: per kind of its order, the pictures missing
// from the blender.
struct Order {
    Customer* customer = nullptr;
    bool fits = false; // the blender holds nothing it does not want
    int kinds = 0;
    int kind[2] = {};
    int missing[2] = {};
    float cost = 1e9f;
};

// The plans of one look at the stall: what each order costs and the next
// move of each.
class Planner {
public:
    Planner(const FruitGame& game, const Board& board, const std::vector<FruitPlayer::Moved>& recent)
        : game_(game), b_(board), recent_(recent)
    {
        const BlenderFrame* blender = game.blender;
        for (const Customer* c : blender->counter)
            if (c && !c->leaving && c->recipe)
                for (unsigned k = 0; k < c->kindCount; ++k)
                    wanted_.push_back(c->kinds[k]);
        for (const BlenderFrame::Slot& s : blender->slot)
            if (s.kind >= 0)
                inBlender_.push_back(s.kind);
        for (const Ingredient* in : blender->arriving)
            if (in->picture && std::find(inBlender_.begin(), inBlender_.end(), in->picture->id) == inBlender_.end())
                inBlender_.push_back(in->picture->id);
        for (int c = 0; c < b_.columns; ++c)
            for (int r = 0; r < b_.height(c); ++r) {
                Tile* t = b_.at(c, r);
                Lift l;
                l.tiles = liftedBy(t);
                l.size = static_cast<int>(l.tiles.size());
                l.low = r;
                for (const Tile* x : l.tiles) {
                    if (x->column != t->column || (whole(x) && x->popManager) || !still(x))
                        l.size = 0;
                    else
                        l.low = std::min(l.low, b_.rowOf(x));
                }
                lifts_[c].push_back(std::move(l));
                if (!whole(t) && t->cell) {
                    auto group = std::find_if(copies_.begin(), copies_.end(),
                                              [&](const Copies& g) { return g.cell == t->cell; });
                    if (group == copies_.end()) {
                        copies_.push_back(Copies{t->cell, {}});
                        group = copies_.end() - 1;
                    }
                    group->spots.push_back(Spot{c, r});
                }
            }
    }

    // Whether the piece was just taken from column c.
    bool cameFrom(const Tile* t, int c) const
    {
        for (const FruitPlayer::Moved& m : recent_)
            if (m.tile == t && m.from == c)
                return true;
        return false;
    }

    bool wanted(int kind) const { return std::find(wanted_.begin(), wanted_.end(), kind) != wanted_.end(); }
    // A tile worth keeping uncovered: part of a whole picture, or of a kind
    // a customer orders.
    bool useful(const Tile* t) const { return t && (whole(t) || wanted(kindOf(t))); }

    // What a press on the tile at row r of column c lifts.
    const Lift& lift(int c, int r) const
    {
        static const Lift none;
        return r >= 0 && r < b_.height(c) ? lifts_[c][static_cast<size_t>(r)] : none;
    }
    const Lift& lift(const Tile* t) const { return lift(b_.indexOf(t->column), b_.rowOf(t)); }
    int singleLift(int c, int r) const { return lift(c, r).size; }

    // The column to set n tiles aside on, whose lowest is `bottom`: the
    // lowest that keeps clear of the overflow, not one of `avoid`, and
    // rather not on a tile that is wanted or on a fed column (whose next
    // pieces come in under it). A piece that goes on the piece below it in
    // its picture goes there first.
    int aside(const Tile* bottom, int n, unsigned avoid) const
    {
        int best = -1;
        float bestScore = 1e9f;
        for (int d = 0; d < b_.columns; ++d) {
            if (((avoid | b_.broken) & bit(d)) || b_.room(d) < n || cameFrom(bottom, d) || partsWide(bottom, d))
                continue;
            const Tile* top = b_.top(d);
            float score = static_cast<float>(b_.height(d) + n);
            if (useful(top))
                score += 3;
            if (b_.feeds(d))
                score += 1;
            if (top && bottom && !whole(top) && !whole(bottom) && bottom->cell && top->cell == bottom->cell->nextRow)
                score -= 4;
            if (score < bestScore) {
                bestScore = score;
                best = d;
            }
        }
        return best;
    }

    // Moves to bring column c down to `row` tiles.
    float clearCost(int c, int row, unsigned avoid) const
    {
        if (row >= b_.height(c))
            return 0;
        const int n = singleLift(c, row);
        if (n > 0)
            return aside(b_.at(c, row), n, avoid | bit(c)) >= 0 ? 1.0f : 2.0f;
        return 1 + kWideInWay;
    }

    // The next move that brings column c down towards `row` tiles.
    bool clearStep(int c, int row, unsigned avoid, Step& s) const
    {
        const int h = b_.height(c);
        if (row >= h)
            return false;
        // The whole stack above row at once where a column takes it, else
        // its upper part.
        bool wide = false;
        for (int r = row; r < h; ++r) {
            Tile* t = b_.at(c, r);
            const int n = singleLift(c, r);
            if (n == 0) {
                wide = true;
                continue;
            }
            if (wide && r < h - 1)
                continue;
            const int d = aside(t, n, avoid | bit(c));
            if (d >= 0) {
                s = Step{t, d, false, Step::Clear};
                return true;
            }
        }
        if (!wide)
            return false;
        // A wide piece at the top: what rests on its other half goes first,
        // then the piece itself.
        for (int r = h - 1; r >= row; --r) {
            const std::vector<Tile*>& lifted = lift(c, r).tiles;
            int first = b_.columns, last = -1;
            for (const Tile* l : lifted) {
                const int lc = b_.indexOf(l->column);
                first = std::min(first, lc);
                last = std::max(last, lc);
            }
            if (last <= first)
                continue;
            Tile* press = nullptr;
            for (Tile* l : lifted) {
                const int lc = b_.indexOf(l->column);
                if (lc == first && (!press || b_.rowOf(l) < b_.rowOf(press)))
                    press = l;
                if (lc == c)
                    continue;
                const int lr = b_.rowOf(l);
                if (lr + 1 < b_.height(lc) && !contains(lifted, b_.at(lc, lr + 1)))
                    return clearStep(lc, lr + 1, avoid | bit(c), s);
            }
            return press && widePlace(press, lifted, first, last, avoid, s);
        }
        return false;
    }

    // Where a wide lift (over columns first..last, pressed on `press`) goes:
    // onto as many columns of one height, rather all fed or none (a push
    // under one of them would part the piece), clear of its own and
    // `avoid`'s columns, where it buries the least; columns a tile or two
    // short are evened up first. The step that moves it there or evens them
    // up, or false.
    bool widePlace(Tile* press, const std::vector<Tile*>& lifted, int first, int last, unsigned avoid, Step& s) const
    {
        const int cols = last - first + 1;
        const unsigned own = span(first, cols);
        int best = -1, bestShort = -1, bestHigh = 0;
        float bestScore = 1e9f;
        for (int d = 0; d + cols <= b_.columns; ++d) {
            if (cameFrom(press, d))
                continue;
            int high = 0;
            for (int k = 0; k < cols; ++k)
                high = std::max(high, b_.height(d + k));
            bool ok = true;
            int shortOne = -1, missing = 0;
            float score = static_cast<float>(high);
            for (int k = 0; k < cols && ok; ++k) {
                const int dc = d + k;
                ok = !((avoid | own | b_.broken) & bit(dc)) &&
                     high + static_cast<int>(lifted.size()) / cols <= b_.limit - 1;
                score += (useful(b_.top(dc)) ? 3.0f : 0.0f) + (b_.feeds(dc) ? 1.0f : 0.0f);
                // Across a fed and an unfed column only when nothing else
                // takes it: it has to move again before the next push.
                if (b_.feeds(dc) != b_.feeds(d))
                    score += 6;
                if (b_.height(dc) < high) {
                    missing += high - b_.height(dc);
                    if (shortOne < 0)
                        shortOne = dc;
                }
            }
            score += 2 * static_cast<float>(missing);
            if (ok && missing <= 2 && score < bestScore) {
                bestScore = score;
                best = d;
                bestShort = shortOne;
                bestHigh = high;
            }
        }
        if (best < 0)
            return false;
        if (bestShort >= 0)
            return fillerStep(bestShort, bestHigh - b_.height(bestShort), avoid | own | span(best, cols), s);
        s = Step{press, best, false, Step::Clear};
        return true;
    }

    // Whether a piece laid on column d would meet its side partner across a
    // fed and an unfed column: the picture would complete there and the
    // next push part it.
    bool partsWide(const Tile* t, int d) const
    {
        const SubImage* cell = t ? t->cell : nullptr;
        if (!cell)
            return false;
        const int row = b_.height(d);
        if (cell->prevCol && d > 0 && b_.feeds(d - 1) != b_.feeds(d)) {
            const Tile* o = b_.at(d - 1, row);
            if (o && o->cell == cell->prevCol)
                return true;
        }
        if (cell->nextCol && d + 1 < b_.columns && b_.feeds(d + 1) != b_.feeds(d)) {
            const Tile* o = b_.at(d + 1, row);
            if (o && o->cell == cell->nextCol)
                return true;
        }
        return false;
    }

    // A whole wide picture across a fed and an unfed column comes off them
    // before a push parts it, and one a push has lifted off what lay under
    // one of its columns comes off too: into the blender when an order that
    // fits wants it, else onto columns of one feed, what rests on it first.
    bool mendWide(const std::vector<Order>& orders, bool blenderFree, Step& s) const
    {
        for (int c = 0; c < b_.columns; ++c)
            for (Tile* t : b_.tiles[c]) {
                const TilePicture* p = t->cell ? t->cell->picture : nullptr;
                if (!whole(t) || t->popManager || !p || p->cols < 2 || t->cell != p->firstCell ||
                    c + p->cols > b_.columns)
                    continue;
                bool even = true;
                for (int k = 1; k < p->cols; ++k)
                    even &= b_.feeds(c + k) == b_.feeds(c);
                const unsigned mask = span(c, p->cols);
                if (even && !(b_.broken & mask))
                    continue;
                Tile* press = t;
                while ((press->flags & Tile::JoinDown) && press->down)
                    press = press->down;
                const std::vector<Tile*> lifted = liftedBy(press);
                bool alone = true;
                for (const Tile* l : lifted)
                    alone &= whole(l) && l->cell && l->cell->picture == p;
                if (!alone) {
                    // What rests on it goes aside.
                    for (Tile* l : lifted) {
                        if (whole(l) && l->cell && l->cell->picture == p)
                            continue;
                        Tile* bottom = l;
                        while (bottom->down &&
                               !(whole(bottom->down) && bottom->down->cell && bottom->down->cell->picture == p))
                            bottom = bottom->down;
                        const Lift& above = lift(bottom);
                        const int d =
                            above.size > 0 ? aside(bottom, above.size, mask | bit(b_.indexOf(l->column))) : -1;
                        if (d >= 0) {
                            s = Step{bottom, d, false, Step::Clear};
                            return true;
                        }
                    }
                    continue;
                }
                if (blenderFree)
                    for (const Order& o : orders)
                        for (int k = 0; k < o.kinds; ++k)
                            if (o.fits && o.kind[k] == p->id && o.missing[k] > 0) {
                                s = Step{press, -1, true, Step::Fill};
                                return true;
                            }
                if (widePlace(press, lifted, c, c + p->cols - 1, 0, s))
                    return true;
            }
        return false;
    }

    // Loose copies of a cell, outside the columns of `avoid`: the cheapest
    // to lay, and what it costs.
    float copyCost(const SubImage* cell, unsigned avoid, Tile** best) const
    {
        float cost = 1e9f;
        for (const Copies& g : copies_)
            if (g.cell == cell)
                for (const Spot& at : g.spots) {
                    if ((avoid | b_.broken) & bit(at.col))
                        continue;
                    const float k = 1 + clearCost(at.col, at.row + 1, avoid | bit(at.col));
                    if (k < cost) {
                        cost = k;
                        if (best)
                            *best = b_.at(at.col, at.row);
                    }
                }
        if (cost < 1e9f)
            return cost;
        for (int c = 0; c < b_.columns; ++c)
            if (const PushIn* in = b_.column[c]->pushIn; in && b_.feeds(c))
                for (const Tile* t = in->tube ? in->tube->bottom : nullptr; t; t = t->up)
                    if (t->cell == cell)
                        return kInTube;
        return kAbsent;
    }

    // A filler of up to n tiles for column c, from a column outside `avoid`:
    // the lift nearest n tiles, rather of tiles nobody wants, from a tall
    // column.
    bool fillerStep(int c, int n, unsigned avoid, Step& s) const
    {
        float bestScore = 1e9f;
        Tile* best = nullptr;
        for (int d = 0; d < b_.columns; ++d) {
            if (((avoid | b_.broken) & bit(d)) || d == c)
                continue;
            const int h = b_.height(d);
            for (int r = std::max(0, h - n); r < h; ++r) {
                Tile* t = b_.at(d, r);
                const int k = singleLift(d, r);
                if (k == 0 || k > n || cameFrom(t, c) || partsWide(t, c))
                    continue;
                float score = static_cast<float>(2 * (n - k) - h);
                for (const Tile* l : lift(d, r).tiles)
                    score += useful(l) ? 3.0f : 0.0f;
                if (score < bestScore) {
                    bestScore = score;
                    best = t;
                }
            }
        }
        if (!best)
            return false;
        s = Step{best, c, false, Step::Build};
        return true;
    }

    // The cost of building a picture at a site, or its next move. The
    // pieces go in from the bottom row up: one that stands right stays, a
    // wrong one is cleared away with all above it, a gap under the site is
    // filled, then the piece is laid from where its cheapest copy lies.
    float walkSite(const Site& site, Step* step) const
    {
        const TilePicture* p = site.picture;
        const unsigned mine = site.columns();
        int h[kColumns];
        for (int c = 0; c < b_.columns; ++c)
            h[c] = b_.height(c);
        float cost = 0;
        for (int dy = 0; dy < p->rows; ++dy)
            for (int dx = 0; dx < p->cols; ++dx) {
                const int c = site.col + dx, row = site.row + dy;
                SubImage* cell = p->cellAt(dx, p->rows - 1 - dy);
                if (h[c] > row) {
                    Tile* t = b_.at(c, row);
                    if (t->cell == cell && !whole(t) && still(t))
                        continue;
                    if (step)
                        return clearStep(c, row, mine, *step) ? 0 : -1;
                    cost += clearCost(c, row, mine);
                    // A whole picture standing on the row below goes too.
                    const int low = std::min(row, lift(c, row).low);
                    cost += static_cast<float>(row - low);
                    h[c] = low;
                }
                if (h[c] < row) {
                    if (step)
                        return fillerStep(c, row - h[c], mine, *step) ? 0 : -1;
                    cost += static_cast<float>(row - h[c]);
                    h[c] = row;
                }
                Tile* copy = nullptr;
                const float k = copyCost(cell, mine, &copy);
                if (step) {
                    if (!copy)
                        return -1;
                    const int cc = b_.indexOf(copy->column), cr = b_.rowOf(copy);
                    if (cr + 1 < b_.height(cc))
                        return clearStep(cc, cr + 1, mine, *step) ? 0 : -1;
                    if (cameFrom(copy, c))
                        return -1;
                    *step = Step{copy, c, false, Step::Build};
                    return 0;
                }
                cost += k;
                h[c] = row + 1;
            }
        return step ? -1 : cost;
    }

    // The places to build a picture of the kind, not on `avoid`'s columns,
    // cheapest first.
    const std::vector<Site>& sites(int kind, unsigned avoid) const
    {
        for (const SiteMemo& m : sites_)
            if (m.kind == kind && m.avoid == avoid)
                return m.sites;
        sites_.push_back(SiteMemo{kind, avoid, findSites(kind, avoid)});
        return sites_.back().sites;
    }

    Site bestSite(int kind, unsigned avoid) const
    {
        const std::vector<Site>& all = sites(kind, avoid);
        return all.empty() ? Site{} : all.front();
    }

    std::vector<Site> findSites(int kind, unsigned avoid) const
    {
        std::vector<Site> found;
        TilePicture* p = findTilePicture(kind);
        if (!p || p->cols > b_.columns)
            return found;
        for (int c = 0; c + p->cols <= b_.columns; ++c)
            for (int r = 0; r + p->rows <= b_.limit - 1; ++r) {
                // Sites that stand on fillers in every column are never the
                // cheapest.
                bool grounded = false;
                for (int k = 0; k < p->cols; ++k)
                    grounded |= r <= b_.height(c + k);
                if (!grounded)
                    break;
                Site s{p, c, r};
                // Across a fed column and one that is not, the next push
                // would part the picture's halves.
                bool evenly = true;
                for (int k = 1; k < p->cols; ++k)
                    evenly &= b_.feeds(c + k) == b_.feeds(c);
                if ((s.columns() & (avoid | b_.broken)) || !evenly)
                    continue;
                // Lower is steadier and leaves more room.
                s.cost = walkSite(s, nullptr) + 0.01f * static_cast<float>(r);
                found.push_back(s);
            }
        std::stable_sort(found.begin(), found.end(), [](const Site& a, const Site& b) { return a.cost < b.cost; });
        return found;
    }

    // The whole pictures of a kind on the board, cheapest first.
    std::vector<Whole> wholes(int kind) const
    {
        std::vector<Whole> found;
        const TilePicture* p = findTilePicture(kind);
        for (int c = 0; p && c < b_.columns; ++c)
            for (int r = 0; r < b_.height(c); ++r) {
                Tile* t = b_.at(c, r);
                if (!whole(t) || t->popManager || t->cell != p->firstCell || p->cols > 2 || c + p->cols > b_.columns)
                    continue;
                // Its cells by their joins: a push may have lifted one
                // column of it off what lay below.
                Whole w;
                w.col = c;
                w.cols = p->cols;
                bool ok = true;
                const Tile* topCell = t;
                for (int k = 0; k < p->cols && ok; ++k) {
                    if (k > 0)
                        topCell = (topCell->flags & Tile::JoinRight) ? topCell->right : nullptr;
                    ok = topCell && whole(topCell) && b_.indexOf(topCell->column) == c + k;
                    if (ok)
                        w.top[k] = b_.rowOf(topCell);
                }
                w.press = t;
                for (int k = 1; k < p->rows && ok; ++k) {
                    w.press = (w.press->flags & Tile::JoinDown) ? w.press->down : nullptr;
                    ok = w.press && whole(w.press);
                }
                if (!ok)
                    continue;
                w.cost = 1;
                for (int k = 0; k < p->cols; ++k)
                    w.cost += clearCost(c + k, w.top[k] + 1, w.columns());
                found.push_back(w);
            }
        std::stable_sort(found.begin(), found.end(), [](const Whole& a, const Whole& b) { return a.cost < b.cost; });
        return found;
    }

    // The cost of bringing n more pictures of a kind to the blender.
    float kindCost(int kind, int n, unsigned avoid) const
    {
        float cost = 0;
        const std::vector<Whole> w = wholes(kind);
        int i = 0;
        for (; i < n && i < static_cast<int>(w.size()); ++i)
            cost += w[static_cast<size_t>(i)].cost;
        if (i < n) {
            const Site s = bestSite(kind, avoid);
            // A second picture to build needs pieces of its own.
            cost += static_cast<float>(n - i) * (s.cost + 1) + static_cast<float>(n - i - 1) * 2;
        }
        return cost;
    }

    Order order(Customer* c) const
    {
        Order o;
        o.customer = c;
        o.fits = true;
        for (int kind : inBlender_) {
            bool in = false;
            for (unsigned k = 0; k < c->kindCount; ++k)
                in |= c->kinds[k] == kind;
            o.fits &= in;
        }
        o.kinds = static_cast<int>(std::min(c->kindCount, 2u));
        for (int k = 0; k < o.kinds; ++k) {
            o.kind[k] = c->kinds[k];
            int have = 0;
            if (o.fits) {
                for (const BlenderFrame::Slot& s : game_.blender->slot)
                    if (s.kind == o.kind[k])
                        have += s.count;
                for (const Ingredient* in : game_.blender->arriving)
                    have += in->picture && in->picture->id == o.kind[k];
            }
            o.missing[k] = std::max(0, c->needed[k] - have);
        }
        o.cost = 0;
        if (!o.fits) {
            int pictures = static_cast<int>(game_.blender->arriving.size());
            for (const BlenderFrame::Slot& s : game_.blender->slot)
                pictures += s.count;
            o.cost = kEjectCost + kEjectPerPicture * static_cast<float>(pictures);
        }
        for (int k = 0; k < o.kinds; ++k)
            if (o.missing[k] > 0)
                o.cost += kindCost(o.kind[k], o.missing[k], 0);
        // Passed over while its patience will not last the plan.
        const float drain = stall::drainRate(c->kind) / 90 * FruitGame::run().patienceRate;
        if (drain > 0 && c->mood / drain < o.cost * kSecondsPerMove)
            o.cost += kOutOfTime;
        return o;
    }

    // Whether the lift from a whole picture into the blender holds only
    // whole fruit the order wants, no more of a kind than it misses.
    bool fillsOrder(const Whole& w, const Order& o) const
    {
        int count[2] = {};
        for (const Tile* l : lift(w.press).tiles) {
            if (!whole(l) || l->popManager || !still(l))
                return false;
            if (l->cell != l->cell->picture->firstCell)
                continue;
            int k = 0;
            while (k < o.kinds && o.kind[k] != kindOf(l))
                ++k;
            if (k == o.kinds || ++count[k] > o.missing[k])
                return false;
        }
        return true;
    }

    // The next move for an order: a whole picture into the blender (when
    // `blenderFree`), or the next step to free or build one. The columns
    // its plan uses are added to `reserved`.
    bool orderStep(const Order& o, bool blenderFree, unsigned avoid, unsigned& reserved, Step& s) const
    {
        struct Option {
            int k;
            float cost;
        };
        std::vector<Option> options;
        for (int k = 0; k < o.kinds; ++k)
            if (o.missing[k] > 0)
                options.push_back({k, kindCost(o.kind[k], 1, avoid)});
        std::stable_sort(options.begin(), options.end(),
                         [](const Option& a, const Option& b) { return a.cost < b.cost; });
        bool found = false;
        for (const Option& opt : options) {
            const int kind = o.kind[opt.k];
            // A whole picture: into the blender, or freed of what lies on
            // it; one that waits for the blender is not built again.
            bool sourced = false;
            for (const Whole& pic : wholes(kind)) {
                if (pic.columns() & avoid)
                    continue;
                Step step;
                bool can = fillsOrder(pic, o);
                if (can)
                    step = Step{pic.press, -1, true, Step::Fill};
                else
                    for (int k = 0; k < pic.cols && !can; ++k)
                        can = clearStep(pic.col + k, pic.top[k] + 1, pic.columns() | avoid, step);
                if (!can)
                    continue;
                reserved |= pic.columns();
                sourced = true;
                if (!found && (!step.blender || (blenderFree && o.fits))) {
                    s = step;
                    found = true;
                }
                break;
            }
            if (sourced)
                continue;
            // Else the cheapest site that has a move now.
            int tried = 0;
            for (const Site& site : sites(kind, avoid | reserved)) {
                if (site.cost >= kOutOfTime || ++tried > kSitesTried)
                    break;
                Step step;
                if (walkSite(site, &step) != 0)
                    continue;
                reserved |= site.columns();
                if (!found) {
                    s = step;
                    found = true;
                }
                break;
            }
        }
        return found;
    }

    // A picture of any kind that one move finishes.
    bool tidyStep(unsigned avoid, Step& s) const
    {
        std::vector<int> kinds;
        for (int c = 0; c < b_.columns; ++c)
            for (const Tile* t : b_.tiles[c])
                if (!whole(t) && t->cell && t->cell->picture &&
                    std::find(kinds.begin(), kinds.end(), t->cell->picture->id) == kinds.end())
                    kinds.push_back(t->cell->picture->id);
        for (int kind : kinds) {
            const Site site = bestSite(kind, avoid);
            if (site.picture && site.cost <= 1.05f && walkSite(site, &s) == 0 && s.purpose == Step::Build)
                return true;
        }
        return false;
    }

private:
    const FruitGame& game_;
    const Board& b_;
    const std::vector<FruitPlayer::Moved>& recent_;
    std::vector<int> wanted_;
    std::vector<int> inBlender_;
    std::vector<Lift> lifts_[kColumns];
    // The loose tiles on the board by their cell.
    struct Spot {
        int col, row;
    };
    struct Copies {
        const SubImage* cell;
        std::vector<Spot> spots;
    };
    std::vector<Copies> copies_;
    // The sites found in this call (a deque, so that what it hands out
    // stays put as it grows).
    struct SiteMemo {
        int kind;
        unsigned avoid;
        std::vector<Site> sites;
    };
    mutable std::deque<SiteMemo> sites_;
};

// The move the plan finds: the eject, or a drag to serve the order filled
// soonest, else to prepare the others', else to finish any picture. False
// when there is none.
bool planMove(FruitPlayer& player, const FruitGame& game, const Board& board, FruitMove& m)
{
    const BlenderFrame* b = game.blender;
    const Planner plan(game, board, player.recent);
    // The orders at the counter, the one filled soonest first. The lesson's
    // filling step wants two pictures of each kind in the blender.
    std::vector<Order> orders;
    for (Customer* c : b->counter)
        if (c && !c->leaving && c->recipe) {
            Order o = plan.order(c);
            if (inLesson() && LevelState::tutorialStep == 8)
                for (int k = 0; k < o.kinds; ++k)
                    ++o.missing[k];
            orders.push_back(o);
        }
    std::stable_sort(orders.begin(), orders.end(), [](const Order& x, const Order& y) {
        if (x.cost != y.cost)
            return x.cost < y.cost;
        return x.customer->mood < y.customer->mood;
    });
    const bool blenderFree = !pours(game);
    const bool ejects = mayEject(game);
    auto eject = [&] {
        m.kind = FruitMove::Eject;
        ++player.ejects;
        player.idle = 0;
        return true;
    };
    // Nobody at the counter wants what the blender holds.
    if (ejects && b->holdsFruit() && !orders.empty() &&
        std::none_of(orders.begin(), orders.end(), [](const Order& o) { return o.fits; }))
        return eject();
    // The order filled soonest, then while it waits the others', on the
    // board around what its plan uses.
    Step s;
    unsigned reserved = 0;
    bool found = false;
    // A full column is in danger: its top goes elsewhere first; and a wide
    // picture a push would part comes off its columns.
    for (int c = 0; c < board.columns && !found; ++c)
        if (board.height(c) >= board.limit)
            found = plan.clearStep(c, board.limit - 3, 0, s);
    if (!found)
        found = plan.mendWide(orders, blenderFree, s);
    for (size_t i = 0; i < orders.size() && !found; ++i) {
        const Order& o = orders[i];
        if (i == 0 && !o.fits && b->holdsFruit()) {
            if (ejects && o.cost < kOutOfTime)
                return eject();
            continue;
        }
        found = plan.orderStep(o, blenderFree, i == 0 ? 0 : reserved, reserved, s);
    }
    const bool helps = found;
    if (!found)
        found = plan.tidyStep(reserved, s);
    if (found) {
        pressPoint(s.from, m.x, m.y);
        m.kind = FruitMove::Drag;
        if (s.blender) {
            m.x2 = kBlenderX;
            m.y2 = kBlenderY;
            ++player.fills;
        } else {
            // The lifted tiles' leftmost column lands on the target column,
            // over its highest tile.
            const std::vector<Tile*> lifted = liftedBy(s.from);
            const Stack* left = s.from->column;
            int first = board.indexOf(left);
            for (const Tile* l : lifted)
                if (const int lc = board.indexOf(l->column); lc < first) {
                    first = lc;
                    left = l->column;
                }
            float topY = board.column[s.to]->baseY - 40;
            for (const Tile* l : lifted) {
                const int dc = s.to + board.indexOf(l->column) - first;
                if (const Tile* t = board.top(dc))
                    topY = std::min(topY, t->y - LevelState::tileHeight * 1.5f);
            }
            m.x2 = m.x + static_cast<int>(board.column[s.to]->baseX - left->baseX);
            m.y2 = static_cast<int>(topY);
            if (s.purpose == Step::Build)
                ++player.joins;
            else
                ++player.digs;
            player.recent.insert(player.recent.begin(), FruitPlayer::Moved{s.from, first});
            if (player.recent.size() > kRemembered)
                player.recent.pop_back();
        }
        if (helps)
            player.idle = 0;
        player.dropX = m.x2;
        player.dropY = m.y2;
        return true;
    }
    return false;
}

// What the player's choice depends on, as it stands: each column's tiles
// and whether they are whole, the counter's customers, the blender's slots
// and what it is doing. A call that sees what the last fruitless one saw
// finds nothing either.
std::vector<std::uintptr_t> look(const FruitGame& game, const Board& board)
{
    std::vector<std::uintptr_t> v;
    auto add = [&](auto x) { v.push_back(static_cast<std::uintptr_t>(x)); };
    for (int c = 0; c < board.columns; ++c) {
        for (const Tile* t : board.tiles[c]) {
            add(reinterpret_cast<std::uintptr_t>(t));
            add(reinterpret_cast<std::uintptr_t>(t->cell));
            add(whole(t));
        }
        add(0);
    }
    const BlenderFrame* b = game.blender;
    for (const Customer* c : b->counter) {
        add(reinterpret_cast<std::uintptr_t>(c));
        if (c) {
            add(c->leaving);
            add(c->matches);
            add(c->complete);
            add(c->arrival >= 1);
            // Its patience, in steps as coarse as the plan's reading of it.
            add(c->mood * 20);
        }
    }
    for (const BlenderFrame::Slot& s : b->slot) {
        add(s.kind + 1);
        add(s.count);
    }
    add(b->arriving.size());
    add(pours(game));
    add(b->glassCustomer != nullptr);
    add(LevelState::tutorialStep);
    return v;
}

bool wantedAtCounter(const FruitGame& game, int kind)
{
    for (const Customer* c : game.blender->counter)
        for (unsigned k = 0; c && !c->leaving && k < c->kindCount; ++k)
            if (c->kinds[k] == kind)
                return true;
    return false;
}

} // namespace

bool FruitPlayer::tubePoint(const FruitGame& game, int c, int& x, int& y)
{
    static constexpr int kButtons[] = {uires::wid::W_STALL_TUBE_0, uires::wid::W_STALL_TUBE_1,
                                       uires::wid::W_STALL_TUBE_2, uires::wid::W_STALL_TUBE_3,
                                       uires::wid::W_STALL_TUBE_4, uires::wid::W_STALL_TUBE_5};
    UIwidget* tree = uiResources ? uiResources->widgetTrees.get(uires::tree::TREE_STALL_TUBE_BUTTONS) : nullptr;
    UIwidget* button = tree && c >= 0 && c < 6 ? tree->findById(kButtons[c]) : nullptr;
    if (!button || !game.blender)
        return false;
    // The tree stands at its own place on the screen, whether or not the
    // level's start has put it there yet.
    const float left = tree->x + button->x, top = tree->y + button->y;
    x = static_cast<int>(left + button->w / 2);
    for (y = static_cast<int>(top) + 8; y < top + button->h - 4; y += 8) {
        bool hidden = false;
        for (const Customer* k : game.blender->counter)
            hidden |= k && (k->hitTest(static_cast<float>(x), static_cast<float>(y)) ||
                            k->hitTest(static_cast<float>(x), static_cast<float>(y) + 16));
        if (!hidden)
            return true;
    }
    return false;
}

FruitMove FruitPlayer::next(const FruitGame& game)
{
    FruitMove m;
    const BlenderFrame* b = game.blender;
    // The stall takes no input while the screen's sequences play (a page
    // comes in or goes).
    if (!b || !game.board || LevelState::won || LevelState::lost || LevelState::paused ||
        !LevelState::boardInputEnabled || (levelHooks.sequenceBusy && levelHooks.sequenceBusy()))
        return m;
    if (game.hand) {
        if (game.handWaitsForPress && dropX >= 0) {
            m.kind = FruitMove::Click;
            m.x = dropX;
            m.y = dropY;
        }
        return m;
    }
    if (pushWait > 0)
        --pushWait;
    ++idle;
    // Serve; the lesson takes serves only at its serving steps.
    const bool mayServe = !inLesson() || LevelState::tutorialStep == 3 || LevelState::tutorialStep == 9;
    if (!pours(game) && b->arriving.empty() && mayServe && b->holdsFruit())
        for (Customer* c : b->counter)
            if (c && !c->leaving && c->matches && c->complete && c->arrival >= 1) {
                float bx = 0, by = 0;
                c->bubblePos(bx, by);
                m.kind = FruitMove::Click;
                m.x = static_cast<int>(bx + 64);
                m.y = static_cast<int>(by + 50);
                ++serves;
                idle = 0;
                return m;
            }
    const Board board(game.board);
    if (!board.settled)
        return m;
    // A push of column c's tube, when it holds a piece somebody at the
    // counter wants, has room to go in and would part no wide piece; with
    // `missing`, only a piece of which no cell stands on the board.
    auto push = [&](int c, bool missing) {
        PushIn_Fruit* t = game.tube(c);
        const Tile* loaded = t && t->tube ? t->tube->bottom : nullptr;
        if (!t || !t->enabled() || !loaded || t->isPushing() || !wantedAtCounter(game, kindOf(loaded)) ||
            board.room(c) <= 1)
            return false;
        bool onBoard = false, wide = false;
        for (int k = 0; k < board.columns; ++k)
            for (const Tile* w : board.tiles[k]) {
                onBoard |= w->cell == loaded->cell;
                // A push under one half of a wide piece would part it.
                wide |= k == c && (w->flags & (Tile::JoinLeft | Tile::JoinRight)) != 0;
            }
        if ((missing && onBoard) || wide || !tubePoint(game, c, m.x, m.y))
            return false;
        m.kind = FruitMove::Push;
        m.column = c;
        pushWait = kPushWait;
        ++pushes;
        return true;
    };
    // Once nobody more comes, the stall makes only what the counter's orders
    // lack and its push round waits for that: a piece they want that is not
    // on the board but waits in a tube goes in with a push.
    if (!FruitGame::admitsMore() && pushWait == 0)
        for (int c = 0; c < board.columns; ++c)
            if (push(c, true))
                return m;
    const std::vector<std::uintptr_t> seen = look(game, board);
    if (seen != quiet_) {
        if (planMove(*this, game, board, m))
            return m;
        quiet_ = seen;
    }
    // Nothing has helped for long: the blender's fruit goes back, so that
    // another order may be filled.
    if (idle > kStuckFor && b->holdsFruit() && mayEject(game) && !inLesson()) {
        m.kind = FruitMove::Eject;
        ++ejects;
        idle = 0;
        return m;
    }
    // Nothing has helped for a while and the board is low: feed a tube that
    // holds a piece somebody wants.
    if (pushWait == 0 && idle > kPushAfter && game.board->tileCount() < kPushBelow && LevelState::timeLeft > 0)
        for (int c = 0; c < board.columns; ++c)
            if (push(c, false))
                return m;
    return m;
}
