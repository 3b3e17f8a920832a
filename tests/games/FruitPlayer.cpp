#include "games/FruitPlayer.h"

#include "games/stall/FruitGame.h"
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

bool still(const Tile* t) { return t && t->speed == 0 && !(t->flags & Tile::Sliding); }

int kindOf(const Tile* t) { return (t && t->cell && t->cell->picture) ? t->cell->picture->id : -1; }

// The top cell of a whole one-column picture lying on top of its column.
Tile* freePicture(const FruitGame& game, int kind)
{
    for (Stack* c = game.board ? game.board->firstColumn : nullptr; c; c = c->rightColumn) {
        Tile* top = c->top;
        if (!top || !(top->flags & Tile::Popping) || kindOf(top) != kind || !still(top))
            continue;
        TilePicture* p = top->cell->picture;
        if (p->cols != 1)
            continue;
        // Every cell of the picture lies under it, still.
        bool whole = true;
        Tile* t = top;
        for (int r = 0; r < p->rows; ++r, t = t ? t->down : nullptr)
            whole &= t && kindOf(t) == kind && (t->flags & Tile::Popping) && still(t);
        if (whole)
            return top;
    }
    return nullptr;
}

int height(const Stack* c)
{
    int n = 0;
    for (const Tile* t = c ? c->bottom : nullptr; t; t = t->up)
        ++n;
    return n;
}

bool columnStill(const Stack* c)
{
    for (const Tile* t = c->bottom; t; t = t->up)
        if (!still(t))
            return false;
    return true;
}

// The lowest column other than the ones named, for setting tiles aside.
Stack* asideColumn(const FruitGame& game, const Stack* a, const Stack* b)
{
    Stack* best = nullptr;
    for (Stack* c = game.board->firstColumn; c; c = c->rightColumn)
        if (c != a && c != b && (!best || height(c) < height(best)))
            best = c;
    return best;
}

void pressPoint(const Tile* t, int& x, int& y)
{
    x = static_cast<int>(t->x);
    y = static_cast<int>(t->y - LevelState::tileHeight / 2);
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
    if (!b || !game.board || game.hand || LevelState::won || LevelState::lost || LevelState::paused ||
        !LevelState::boardInputEnabled)
        return m;
    if (pushWait > 0)
        --pushWait;
    ++idle;
    const bool busy = b->pouring || b->ejecting || !b->arriving.empty() || b->lid > 0 || game.serveQueue;
    // The lesson takes serves only at its serving steps, and at its filling
    // step wants two pictures of each kind in the blender.
    const bool lesson = LevelState::tutorialActive && LevelState::level && LevelState::level->tutorial;
    const int step = LevelState::tutorialStep;
    const bool mayServe = !lesson || step == 3 || step == 9;
    const int extra = lesson && step == 8 ? 1 : 0;
    // Serve.
    if (!busy && mayServe && b->holdsFruit())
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
    if (busy)
        return m;
    // Fill the blender for a customer, with what the blender lacks.
    for (Customer* c : b->counter) {
        if (!c || c->leaving || !c->recipe)
            continue;
        bool fits = c->matches || !b->holdsFruit();
        if (!fits)
            continue;
        for (unsigned k = 0; k < c->kindCount; ++k) {
            if (c->blenderCounts[k] >= c->needed[k] + extra)
                continue;
            if (Tile* top = freePicture(game, c->kinds[k])) {
                m.kind = FruitMove::Drag;
                pressPoint(top, m.x, m.y);
                m.x2 = kBlenderX;
                m.y2 = kBlenderY;
                ++fills;
                idle = 0;
                return m;
            }
        }
    }
    // Join a loose upper half onto its lower half.
    for (Stack* from = game.board->firstColumn; from; from = from->rightColumn) {
        Tile* t = from->top;
        if (!t || !still(t) || (t->flags & Tile::Popping) || !t->cell || t->cell->prevRow || !t->cell->nextRow ||
            !t->cell->picture || t->cell->picture->cols != 1)
            continue;
        for (Stack* to = game.board->firstColumn; to; to = to->rightColumn) {
            Tile* under = to->top;
            if (to == from || !under || !still(under) || (under->flags & Tile::Popping) ||
                under->cell != t->cell->nextRow)
                continue;
            m.kind = FruitMove::Drag;
            pressPoint(t, m.x, m.y);
            m.x2 = static_cast<int>(under->x);
            m.y2 = static_cast<int>(under->y - LevelState::tileHeight * 1.5f);
            ++joins;
            idle = 0;
            return m;
        }
    }
    // Dig out what the first customers need: lift what lies on it aside.
    for (Customer* c : b->counter) {
        if (!c || c->leaving || !c->recipe || !(c->matches || !b->holdsFruit()))
            continue;
        for (unsigned k = 0; k < c->kindCount; ++k) {
            if (c->blenderCounts[k] >= c->needed[k])
                continue;
            const int kind = c->kinds[k];
            // A whole picture, else an upper half, else a lower half, buried.
            for (int want = 0; want < 3; ++want)
                for (Stack* col = game.board->firstColumn; col; col = col->rightColumn) {
                    if (!columnStill(col))
                        continue;
                    for (Tile* t = col->bottom; t; t = t->up) {
                        if (kindOf(t) != kind || !t->up)
                            continue;
                        const bool whole = (t->flags & Tile::Popping) && t->cell->prevRow == nullptr;
                        const bool upper = !(t->flags & Tile::Popping) && t->cell->prevRow == nullptr;
                        const bool lower = !(t->flags & Tile::Popping) && t->cell->nextRow == nullptr;
                        if ((want == 0 && !whole) || (want == 1 && !upper) || (want == 2 && !lower))
                            continue;
                        Tile* above = t->up;
                        if (above->flags & Tile::Popping) {
                            // Lift the whole picture above, from its lowest cell.
                            while (above->up && (above->up->flags & Tile::Popping) && above->cell->prevRow)
                                above = above->up;
                        }
                        Stack* to = asideColumn(game, col, nullptr);
                        if (!to || height(to) + 3 > static_cast<int>(columnLimit()))
                            continue;
                        m.kind = FruitMove::Drag;
                        pressPoint(t->up, m.x, m.y);
                        m.x2 = static_cast<int>(to->baseX);
                        m.y2 = static_cast<int>(to->top ? to->top->y - LevelState::tileHeight * 1.5f : to->baseY - 40);
                        ++digs;
                        idle = 0;
                        return m;
                    }
                }
        }
    }
    // Nobody can be served from the blender, or nothing else has helped for a
    // while: empty it.
    if (b->holdsFruit() && idle > 240) {
        idle = 0;
        m.kind = FruitMove::Eject;
        ++ejects;
        return m;
    }
    if (b->holdsFruit()) {
        bool someone = false;
        for (Customer* c : b->counter)
            someone |= c && !c->leaving && c->matches;
        if (!someone) {
            m.kind = FruitMove::Eject;
            ++ejects;
            return m;
        }
    }
    // Feed a tube while the board has room.
    int tiles = 0;
    for (Stack* c = game.board->firstColumn; c; c = c->rightColumn)
        tiles += height(c);
    if (pushWait == 0 && (tiles < 30 || idle > 120))
        for (int c = 0; c < 6; ++c) {
            PushIn_Fruit* t = game.tube(c);
            if (t && t->enabled() && t->hasTiles() && !t->isPushing() && tubePoint(game, c, m.x, m.y)) {
                m.kind = FruitMove::Push;
                m.column = c;
                pushWait = 60;
                ++pushes;
                return m;
            }
        }
    return m;
}
