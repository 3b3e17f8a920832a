/*
 * Keeps a column of tiles as a doubly linked list from the foot up, with fractional rows, and
 * steps, edits, blasts and draws it. A step runs the feed, the sway, then each tile's fall,
 * placing and clearing, and last the danger of a full column. Pieces move between columns as
 * chains, cut out by splitAt and linked in by insertTiles; a stack deletes the tiles it still
 * holds. The links, bottom, top and count must change together, or walks and limits go wrong.
 */
#include "puzzle/Stack.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/Random.h"
#include "puzzle/BoardFx.h"
#include "puzzle/GameManager.h"
#include "puzzle/Pool.h"
#include "puzzle/Pop.h"
#include "puzzle/PushIn.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/StackFrame.h"
#include "puzzle/Tile.h"
#include "puzzle/TilePicture.h"

namespace {

BlockPool<sizeof(Stack), 8>& stackPool()
{
    static BlockPool<sizeof(Stack), 8> pool;
    return pool;
}

int pictureKind(const Tile* t) { return (t && t->cell && t->cell->picture) ? t->cell->picture->id : -1; }

bool isFirstCell(const Tile* t) { return t && t->cell && t->cell->picture && t->cell->picture->firstCell == t->cell; }

int chainLength(const Tile* chain)
{
    int n = 0;
    for (const Tile* t = chain; t; t = t->up)
        ++n;
    return n;
}

} // namespace

// At least 1, because placeTile divides by it.
unsigned columnLimit() { return static_cast<unsigned>(std::max(LevelState::maxColumnHeight, 1)); }

void* Stack::operator new(std::size_t size) { return stackPool().take(size); }
void Stack::operator delete(void* p, std::size_t size) { stackPool().give(p, size); }

Stack::Stack() { swayPhase = frand(6.2831853f); }

Stack::Stack(Tile* chain)
{
    bottom = chain;
    for (Tile* t = chain; t; t = t->up) {
        t->column = this;
        top = t;
        ++count;
    }
    if (chain)
        chain->down = nullptr;
}

Stack::~Stack()
{
    Tile* t = bottom;
    while (t) {
        Tile* next = t->up;
        t->up = t->down = nullptr;
        t->column = nullptr;
        delete t;
        t = next;
    }
    bottom = top = nullptr;
    delete pushIn;
    delete dropTimer;
    delete data;
}

bool Stack::onBoard() const { return frame && !frame->isHand(); }

// Searches from the top, so on a shared edge the upper tile wins; a negative px matches by height
// alone.
Tile* Stack::tileAt(float px, float py)
{
    for (Tile* t = top; t; t = t->down) {
        const float top_ = t->y + t->boxTop * scale, bottom_ = t->y + t->boxBottom * scale;
        if (py < top_ || py > bottom_)
            continue;
        if (px < 0)
            return t;
        if (px >= t->x + t->boxLeft * scale && px <= t->x + t->boxRight * scale)
            return t;
    }
    return nullptr;
}

Tile* Stack::tileAtRow(float r)
{
    for (Tile* t = top; t; t = t->down)
        if (t->row <= r && r < t->row + 1)
            return t;
    return nullptr;
}

// Cuts out the picked tile with the unbroken run on it and hands the chain to the caller, who then
// owns it. With unjoined tiles at rows 2, 3 and 4.5, picking the lowest takes two, renumbered 0
// and 1, and leaves the one at 4.5 in the column.
Tile* Stack::splitAt(float px, float py)
{
    Tile* first = tileAt(px, py);
    if (!first)
        return nullptr;
    // A pick on the upper cell of a joined pair starts one tile lower, so the pair stays whole.
    if ((first->flags & Tile::JoinDown) && first->down)
        first = first->down;
    Tile* last = first;
    unsigned n = 1;
    while (last->up && (last->up->row - last->row <= 1.01f || (last->up->flags & Tile::JoinDown))) {
        last = last->up;
        ++n;
    }
    Tile* below = first->down;
    Tile* above = last->up;
    if (below)
        below->up = above;
    else
        bottom = above;
    if (above)
        above->down = below;
    else
        top = below;
    first->down = nullptr;
    last->up = nullptr;
    count -= n;
    float row = 0;
    for (Tile* t = first; t; t = t->up, row += 1) {
        t->column = nullptr;
        t->row = row;
        t->speed = 0;
    }
    return first;
}

Stack* Stack::liftAt(float px, float py)
{
    Tile* chain = splitAt(px, py);
    return chain ? new Stack(chain) : nullptr;
}

// Finds where a chain dropped at row b would go, by the same gap tests as insertTiles but changing
// nothing. d is the first free row over the tiles passed so far. In a column with rows 0, 1 and 5,
// two tiles dropped at 1.5 go to 2, at 2.5 they fit where they are, and at 4 they go on top at 6.
float Stack::landingRow(Tile* chain, float b)
{
    const float n = static_cast<float>(chainLength(chain));
    float d = 0;
    for (Tile* t = bottom; t; t = t->up) {
        const float c = t->row;
        if (b > d && c >= b + n)
            return b;
        if (c >= b + n && c - d >= n)
            return d;
        d = c + 1;
    }
    return std::max(b, d);
}

// Links the chain in at row f if it fits there, else into the first higher gap that holds it or on
// top, and answers the tile now above it, null at the top. With relative the chain keeps its own
// spacing, added to f; otherwise its tiles are set one row apart.
Tile* Stack::insertTiles(Tile* chain, float f, float s, bool relative)
{
    if (!chain)
        return nullptr;
    const float n = static_cast<float>(chainLength(chain));
    Tile* below = nullptr;
    Tile* above = nullptr;
    float d = 0;
    bool placed = false;
    for (Tile* t = bottom; t; t = t->up) {
        const float c = t->row;
        if (f > d && c >= f + n) {
            above = t;
            placed = true;
            break;
        }
        if (c >= f + n && c - d >= n) {
            above = t;
            placed = true;
            if (f > d)
                f = d;
            break;
        }
        below = t;
        d = c + 1;
    }
    if (!placed)
        above = nullptr;
    // The wanted row is taken, so the chain is lifted onto the tile below and starts with half
    // that tile's speed. One tile put at 0.5 over rows 0 and 1 ends at row 2.
    if (f < d) {
        f = d;
        if (below)
            s = below->speed * 0.5f;
    }
    Tile* chainTop = chain;
    int i = 0;
    for (Tile* t = chain; t; t = t->up) {
        t->column = this;
        t->speed = s;
        t->row = relative ? t->row + f : f + static_cast<float>(i);
        ++i;
        chainTop = t;
    }
    chain->down = below;
    if (below)
        below->up = chain;
    else
        bottom = chain;
    chainTop->up = above;
    if (above)
        above->down = chainTop;
    else
        top = chainTop;
    count += static_cast<unsigned>(i);
    return above;
}

void Stack::insertStack(Stack* other, float r, float s, bool relative)
{
    if (!other)
        return;
    if (other->bottom)
        insertTiles(other->bottom, r, s, relative);
    // The other stack forgets the moved tiles so that its destructor cannot delete them; the
    // emptied stack stays with its owner.
    other->bottom = other->top = nullptr;
    other->count = 0;
}

// Unlinks without deleting, so the caller owns the tile afterwards. A tile that is not in this
// column gives false and changes nothing.
bool Stack::removeTile(Tile* tile, bool notify)
{
    if (!tile)
        return false;
    bool found = false;
    for (Tile* t = bottom; t; t = t->up)
        if (t == tile) {
            found = true;
            break;
        }
    if (!found)
        return false;
    if (notify)
        tile->unjoin(Tile::JoinMask);
    if (tile->down)
        tile->down->up = tile->up;
    else
        bottom = tile->up;
    if (tile->up)
        tile->up->down = tile->down;
    else
        top = tile->down;
    tile->up = tile->down = nullptr;
    --count;
    return true;
}

void Stack::deleteTile(Tile* tile)
{
    tile->detachPartners();
    removeTile(tile, false);
    delete tile;
}

void Stack::setPushIn(PushIn* feeder)
{
    if (pushIn != feeder)
        delete pushIn;
    pushIn = feeder;
    if (feeder)
        feeder->column = this;
}

void Stack::setDropTimer(DropTimer* timer)
{
    if (dropTimer != timer)
        delete dropTimer;
    dropTimer = timer;
    if (timer)
        timer->owner = this;
}

// Lifts each sideways piece to the row of its highest partner, since every column lets its own
// cell fall alone. With partners at 2 and 4.5 both end at 4.5, and a tile at 5 over the lower one
// moves to 5.5. The answer tells whether anything moved.
bool Stack::settleLinkedTiles()
{
    bool moved = false;
    const float H = LevelState::tileHeight;
    for (Tile* t = bottom; t; t = t->up) {
        if (!(t->flags & (Tile::JoinLeft | Tile::JoinRight)))
            continue;
        // Two cells of one sideways piece can never share a column: such a join
        // would push itself up for ever, so it is dissolved.
        for (Tile* p : {t->left, t->right})
            if (p && p->column == t->column) {
                t->detachPartners();
                break;
            }
        if (!(t->flags & (Tile::JoinLeft | Tile::JoinRight)))
            continue;
        Tile* high = t->highestPartner();
        const float B = high->row, S = high->speed;
        Tile* leftmost = t;
        while (leftmost->left)
            leftmost = leftmost->left;
        for (Tile* p = leftmost; p; p = p->right) {
            if (p->row == B)
                continue;
            p->row = B;
            p->speed = S;
            if (Stack* col = p->column)
                p->y = col->baseY - (p->row * H - p->slideY * col->scale) * col->scale;
            for (Tile* q = p; q->up; q = q->up)
                if (q->up->row < q->row + 1) {
                    q->up->row = q->row + 1;
                    q->up->speed = p->speed;
                }
            moved = true;
        }
        if ((t->flags & Tile::JoinDown) && t->down && t->down->row < t->row - 1) {
            t->down->row = t->row - 1;
            t->down->speed = t->speed;
            moved = true;
        }
    }
    return moved;
}

// Answers 1 if the bottom tile is already being cleared and must be left alone; 0 stands for a
// removed tile and for an empty column alike.
int Stack::popBottomTile()
{
    Tile* t = bottom;
    if (!t)
        return 0;
    if (t->flags & (Tile::Popping | Tile::Hidden))
        return 1;
    t->shatter(0);
    deleteTile(t);
    boardFx()->sound(Sfx::SmashGlass, 0.2f, 0.8f + 0.4f * frand01());
    return 0;
}

void Stack::collapse()
{
    const float c = std::cos(swayPhase);
    float t = 1;
    // Fixed before the loop, because removeTile lowers count. Four tiles give t = 1, 0.75, 0.5 and
    // 0.25 from the foot up. Unlike destroyTile, the loop pays no coin and does not tell the
    // controller.
    const float step = count ? 1.0f / static_cast<float>(count) : 1.0f;
    while (bottom) {
        Tile* tile = bottom;
        tile->shatterSquares(0.5f * t, (1 - t) * c);
        tile->unjoin(Tile::JoinMask);
        removeTile(tile, false);
        tile->detachPartners();
        delete tile;
        t -= step;
    }
}

void Stack::destroyTile(Tile* tile, Tile*& previous, Tile*& next)
{
    boardrules::burstCoin(tile);
    if (tile->cell)
        ++tile->cell->clearedCount;
    if (currentGameManager)
        currentGameManager->onTileCleared();
    tile->unjoin(Tile::JoinMask);
    tile->shatter(0);
    boardFx()->sparkles24(tile->x, tile->y - LevelState::tileHeight / 2);
    // The caller's walking pointers step off the tile before it is deleted.
    if (tile == previous)
        previous = tile->down;
    if (tile == next)
        next = tile->up;
    deleteTile(tile);
}

namespace {

std::vector<std::pair<int, PictureBlast>>& pictureBlasts()
{
    static std::vector<std::pair<int, PictureBlast>> table;
    return table;
}

} // namespace

bool registerPictureBlast(int kind, PictureBlast blast)
{
    pictureBlasts().emplace_back(kind, blast);
    return true;
}

// Each pass destroys the tile now next to the bomb on either side, which brings the one behind it
// within reach. With radius 1 and the bomb at row 5, rows 6 and 7 go above; row 4, if it belongs
// to the same picture, is spared, and rows 3 and 2 go below.
void Stack::bombBlast(Tile* T, int radius)
{
    boardFx()->sound(Sfx::Boom, 1, 1);
    addExplosion(T->x, T->y, static_cast<float>(radius + 1));
    Tile* previous = T->down;
    Tile* next = T->up;
    for (int i = 0; i < radius + 1; ++i) {
        if (Tile* a = T->up; a && a->row < T->row + radius + 1.02f)
            destroyTile(a, previous, next);
        Tile* b = T->down;
        if (b && b->cell && T->cell && b->cell->picture == T->cell->picture)
            b = b->down;
        if (b && b->row > T->row - radius - 2.02f)
            destroyTile(b, previous, next);
    }
    boardFx()->sound(Sfx::DistantPop, 0.5f, 1);
}

void Stack::blast(Tile* T)
{
    const int kind = pictureKind(T);
    for (const auto& [k, fn] : pictureBlasts())
        if (k == kind) {
            fn(*this, T);
            break;
        }
}

// The feeder under the column pushes its tube's tiles in (they join the
// column at its foot once pushed), or a drop timer rains; while a push is
// under way the column stands on the pushed rows.
void Stack::updateFeed(float dt, bool feeding)
{
    floorRow = 0;
    if (pushIn && feeding) {
        pushIn->x = baseX;
        pushIn->y = baseY + pushIn->tubeLift;
        const bool hadRequest = pushIn->pushRequested;
        if (pushIn->update(dt)) {
            Stack* tube = pushIn->tube;
            if (tube->bottom) {
                for (Tile* t = tube->bottom; t; t = t->up)
                    t->column = this;
                // The tube's tiles hold rows 0 to n - 1, while the column rests on the last pushed
                // row, short of n; fallTile lifts it onto them in this same step. Emptying the
                // tube afterwards leaves the column as their one owner.
                tube->top->up = bottom;
                if (bottom)
                    bottom->down = tube->top;
                else
                    top = tube->top;
                bottom = tube->bottom;
                count += tube->count;
                tube->bottom = tube->top = nullptr;
                tube->count = 0;
            }
        } else if (static_cast<float>(pushIn->tube->count) > pushIn->pushedRows) {
            // The request was taken in this very update, so pushNow has moved the waiting piece
            // into the tube and a new one is fetched.
            if (hadRequest && !pushIn->pushRequested) {
                GameManager* gm = frame ? frame->controller : nullptr;
                if (gm)
                    pushIn->loadNext(gm->makeTile());
            }
            floorRow = pushIn->pushedRows;
        }
    } else if (dropTimer && feeding) {
        dropTimer->tick(dt);
    }
}

// A tall column sways more; answers the sway's cosine for this step.
float Stack::updateSway(unsigned limit)
{
    // With a limit of 12 and nine tiles, the sway's strength moves a tenth of the way to 6 and the
    // phase advances by 0.05. Both go by calls, not by dt.
    const long q = count > limit / 4 ? static_cast<long>(count) - static_cast<long>(limit / 4) : 0;
    swayAmp = 0.9f * swayAmp + 0.1f * static_cast<float>(q);
    swayPhase += 0.005f * static_cast<float>(std::max(0L, static_cast<long>(limit) - static_cast<long>(count / 4)));
    return std::cos(swayPhase);
}

// The tile falls onto the one below it (or the floor); a free fall that
// lands knocks, and splashes unless the tile below landed in this step too.
// Tiles joined above it are carried up with it. Answers whether it landed.
bool Stack::fallTile(Tile* t, const Tile* previous, const Tile* landedPrev, float dt)
{
    const float H = LevelState::tileHeight;
    const float K = previous ? previous->row + 1 : floorRow;
    const float speedBelow = previous ? previous->speed : 0.0f;
    // Tested before gravity moves the tile: one at rest has its row equal to K, so its small sink
    // and clamp in each step makes no knock.
    const bool freeFall = K < t->row && (!previous || previous->speed == 0.0f);
    if (!LevelState::paused) {
        t->speed += gravity * dt;
        t->row -= 60 * dt * t->speed;
    }
    bool landed = false;
    if (t->row < K) {
        t->row = K;
        t->speed = speedBelow;
        if (freeFall) {
            landed = true;
            boardFx()->sound3d(frand01() < 0.5f ? Sfx::Wood1 : Sfx::Wood2, t->x, t->y, 300, 600);
            if (!(landedPrev && landedPrev == previous)) {
                const float top0 = t->cell ? t->cell->box[3] : 0.0f;
                boardFx()->splash(t->x + t->slideX, baseY - H * K + t->slideY + 1.5f * H * top0);
            }
        }
    }
    if (!t->follower)
        for (Tile* lo = t; (lo->flags & Tile::JoinUp) && lo->up; lo = lo->up)
            if (lo->up->row < lo->row + 1) {
                lo->up->row = lo->row + 1;
                lo->up->speed = lo->speed;
            }
    return landed;
}

// The tile's place on the screen: its row, its slide, the sway, and a shake
// while a full column is in danger.
void Stack::placeTile(Tile* t, float swayCos, unsigned limit)
{
    const float H = LevelState::tileHeight;
    // Squared below, which keeps the foot nearly still: at row 6 of 12 a tile gets a quarter of
    // the sway.
    const float r = std::min(1.0f, t->row / static_cast<float>(limit));
    t->x = baseX + t->slideX * scale + r * r * swayCos * swayAmp * scale;
    t->y = baseY - (t->row * H - t->slideY * scale) * scale;
    if (count >= limit && danger > 0) {
        t->x += (2 * frand01() - 1) * 5 * danger / 10;
        t->y += (2 * frand01() - 1) * 5 * danger / 10;
    }
}

// A tile set bursting (by a blast above it) pays its coin and shatters when
// its fuse runs out; answers the tile's update result, 0 once it burst.
int Stack::burstTile(Tile* t, int result, float dt)
{
    if (result != 1 || t->burstTimer <= 0)
        return result;
    t->burstTimer -= dt;
    if (t->burstTimer > 0)
        return result;
    boardrules::burstCoin(t);
    if (t->cell)
        ++t->cell->clearedCount;
    if (currentGameManager)
        currentGameManager->onTileCleared();
    // Kept above zero so that reportFirstCell, if it is called next for this tile, does not set
    // off the tile's own blast.
    t->burstTimer = 1;
    boardFx()->sound(Sfx::Boom, 0.5f, 1);
    t->unjoin(Tile::JoinMask);
    t->shatter(0);
    return 0;
}

// A column that stays full for 10 s collapses (not once the
// level is decided); answers false when it did.
bool Stack::updateDanger(float dt, unsigned limit)
{
    // Danger gains 1 a second and drains 2, so six seconds of a full column take three to fade.
    if (count >= limit)
        danger = std::min(danger + dt, 10.0f);
    else
        danger = std::max(danger - 2 * dt, 0.0f);
    // Held just under the limit, so a decided level keeps the shake without the collapse.
    if (danger >= 10 && (LevelState::won || LevelState::lost))
        danger = 9.9f;
    if (danger >= 10) {
        collapse();
        return false;
    }
    return true;
}

// Feeding comes first, as it sets the floor and may add tiles at the foot; the walk then goes
// upwards because each tile rests on the one just moved. Answers false only when the column has
// collapsed.
bool Stack::update(float dt, int feed)
{
    updateFeed(dt, feed && !LevelState::paused);
    const unsigned M = columnLimit();
    const float c = updateSway(M);

    Tile* previous = nullptr;
    Tile* landedPrev = nullptr;
    Tile* t = bottom;
    while (t) {
        Tile* next = t->up;
        landedPrev = fallTile(t, previous, landedPrev, dt) ? t : nullptr;
        placeTile(t, c, M);
        const int result = burstTile(t, t->update(dt), dt);
        const bool special = t->overlayId != 0;
        if (isFirstCell(t)) {
            // A special tile is reported once: when its pop hides it, or at its
            // removal when it was never hidden.
            if (result == -1 || (result == 0 && special && !(t->flags & Tile::Hidden))) {
                reportFirstCell(t);
                // A blast during the report may have deleted the neighbours, so both are read
                // again from t.
                previous = t->down;
                next = t->up;
            } else if (result == 0 && !special && t->popManager && (t->flags & Tile::Popping)) {
                // An ordinary picture whose manager never hid it: its pending
                // pop starts now, or it would wait for ever.
                t->popManager->startPop(t->chainId);
            }
        }
        if (result == 0) {
            // previous stays as it is, so the tile above falls onto what was under the removed
            // one.
            Tile* after = t->up;
            deleteTile(t);
            t = after;
            continue;
        }
        previous = t;
        t = next;
    }

    if (LevelState::paused)
        return true;
    return updateDanger(dt, M);
}

// Update calls this for a picture's first cell alone, so a picture of several tiles is not
// reported by each of them. A special tile that did not burst first completes and blasts. If the
// controller then takes the picture, its pop leaves the manager and is released to the controller;
// otherwise, or without a controller, the manager starts it.
void Stack::reportFirstCell(Tile* T)
{
    const int kind = pictureKind(T);
    GameManager* gm = frame ? frame->controller : nullptr;
    if (T->overlayId != 0 && T->burstTimer <= 0) {
        if (gm)
            gm->onPictureCompleted(kind, T);
        blast(T);
    }
    const bool taken = gm ? gm->reportCleared(kind, T) : false;
    if (!T->popManager || !(T->flags & Tile::Popping))
        return;
    if (!taken)
        T->popManager->startPop(T->chainId);
    else if (Pop* pop = T->popManager->takePop(T->chainId))
        gm->release(pop);
}

void Stack::drawBack(QMGraphics* g)
{
    for (Tile* t = bottom; t; t = t->up)
        t->drawBack(g, 0, 0, scale);
}

void Stack::draw(QMGraphics* g)
{
    // The feeder is drawn first so that the column's tiles cover it.
    if (pushIn)
        pushIn->draw(g);
    for (Tile* t = bottom; t; t = t->up)
        t->draw(g, 0, 0, scale);
}
