/*
 * Runs two kinds of column frame: the group carried by the mouse and the belt of small one-piece
 * items. Items join the belt past its right end, drift left and queue against each other at stops
 * that update works out afresh from the left. A press ends an item's stay: pickUp moves the
 * pressed column and those joined sideways to it into a new hand, liftPressed hands the column
 * over bare, and an armed powerup acts on the pressed tile instead. These press paths read the
 * shared PressState, and removals go through unlinkItem, which keeps the list ends and count
 * right.
 */
#include "puzzle/StackHand.h"

#include <algorithm>
#include <cmath>

#include "engine/Random.h"
#include "puzzle/BoardFx.h"
#include "puzzle/GameManager.h"
#include "puzzle/Hud.h"
#include "puzzle/Pool.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Stack.h"
#include "puzzle/Tile.h"
#include "puzzle/TilePicture.h"
#include "render/QMGraphics.h"

namespace {

BlockPool<sizeof(StackHand), 2>& handPool()
{
    static BlockPool<sizeof(StackHand), 2> pool;
    return pool;
}

BlockPool<sizeof(ConveyorFrame), 2>& conveyorPool()
{
    static BlockPool<sizeof(ConveyorFrame), 2> pool;
    return pool;
}

} // namespace

void* StackHand::operator new(std::size_t size) { return handPool().take(size); }
void StackHand::operator delete(void* p, std::size_t size) { handPool().give(p, size); }

StackHand::StackHand(float w, float h, float u) : StackFrame(w, h, u) {}

// Sparks fly only on a call that finds the hand moved since the last one, from about half its
// tiles. The same step puts column scales back to 1, which matters for belt items, since they
// arrive at 0.75.
bool StackHand::update(float dt)
{
    if (!StackFrame::update(dt))
        return false;
    if (x == lastX && y == lastY)
        return true;
    lastX = x;
    lastY = y;
    for (Stack* c = firstColumn; c; c = c->rightColumn) {
        c->scale = 1;
        for (Tile* t = c->bottom; t; t = t->up)
            if (frand01() < 0.5f)
                boardFx()->handSpark(t->x, t->y);
    }
    return true;
}

void* ConveyorFrame::operator new(std::size_t size) { return conveyorPool().take(size); }
void ConveyorFrame::operator delete(void* p, std::size_t size) { conveyorPool().give(p, size); }

ConveyorFrame::ConveyorFrame(float w, float h, float u) : StackFrame(w, h, u) {}

// The item must be on this belt: a column with both links null counts as the sole one, so both
// list ends become null. The item's frame pointer is left as it was.
void ConveyorFrame::unlinkItem(Stack* item)
{
    if (item->leftColumn)
        item->leftColumn->rightColumn = item->rightColumn;
    else
        firstColumn = item->rightColumn;
    if (item->rightColumn)
        item->rightColumn->leftColumn = item->leftColumn;
    else
        lastColumn = item->leftColumn;
    item->leftColumn = item->rightColumn = nullptr;
    --count;
}

// The new item starts out of sight past the right end, or behind the furthest item if that lies
// further. With 72 wide tiles the spacing is 54, or 66 behind an item joined to its right.
void ConveyorFrame::addItem(Tile* piece)
{
    if (!piece)
        return;
    const float W = LevelState::tileWidth;
    float at = width / 2 + 0.75f * W;
    for (Stack* c = firstColumn; c; c = c->rightColumn) {
        float beyond = c->localX + 0.75f * W;
        if (c->bottom && (c->bottom->flags & Tile::JoinRight))
            beyond += 12;
        at = std::max(at, beyond);
    }
    auto* item = new Stack(piece);
    item->scale = 0.75f;
    item->localX = at;
    appendColumn(item);
}

bool ConveyorFrame::update(float dt)
{
    const float W = LevelState::tileWidth;
    // d is the stop of the current item, starting half a tile in from the left edge. It grows by
    // the scaled width, 54 for a 72 wide tile at 0.75, plus 16 after a right join.
    float d = -width / 2 + W / 2;
    int stopped = 0, items = 0;
    bool moving = false;
    for (Stack* c = firstColumn; c; c = c->rightColumn) {
        ++items;
        c->localX -= dt * beltSpeed * 108;
        if (c->localX < d) {
            c->localX = d;
            ++stopped;
        } else {
            moving = true;
        }
        c->baseX = x + c->localX;
        c->baseY = y + c->yOffset;
        c->update(dt, 0);
        d += c->scale * W;
        if (c->bottom && (c->bottom->flags & Tile::JoinRight))
            d += 16;
    }
    // The target eases from about 0.71 with no item at its stop to 0.5 with ten there.
    const float value = (10.0f - static_cast<float>(stopped)) / 12.0f * 0.25f + 0.5f;
    if (moving)
        beltTarget = value;
    else
        beltTarget = items < 11 ? value : 0.0f;
    if (LevelState::finished)
        beltTarget = 0;
    if (beltSpeed < beltTarget)
        beltSpeed = std::min(beltSpeed + dt, beltTarget);
    else
        beltSpeed = std::max(beltSpeed - dt, beltTarget);
    beltPhase += dt * beltSpeed * 1.5f;
    beltPhase -= std::floor(beltPhase);
    return true;
}

Stack* ConveyorFrame::liftPressed(float, float)
{
    Stack* item = PressState::frame == this ? PressState::column : nullptr;
    if (!item)
        return nullptr;
    unlinkItem(item);
    item->frame = nullptr;
    clearPressState();
    return item;
}

StackFrame* ConveyorFrame::pickUp(float, float py)
{
    if (LevelState::armedPowerup) {
        applyPowerup(LevelState::armedPowerup);
        return nullptr;
    }
    Stack* item = PressState::frame == this ? PressState::column : nullptr;
    if (!item)
        return nullptr;
    Stack* first = item;
    while (first->leftColumn && first->bottom && first->bottom->left)
        first = first->leftColumn;
    Stack* last = item;
    while (last->rightColumn && last->bottom && last->bottom->right)
        last = last->rightColumn;
    const float W = LevelState::tileWidth;
    auto* hand = new StackHand(W, py);
    for (Stack* c = first; c;) {
        // unlinkItem clears the links of c, so the next column has to be read first.
        Stack* next = c == last ? nullptr : c->rightColumn;
        unlinkItem(c);
        hand->appendColumn(c);
        c = next;
    }
    hand->gap = 16;
    const float n = static_cast<float>(hand->count);
    hand->width = gap * (n - 1) + W * n;
    return hand;
}

void ConveyorFrame::applyPowerup(HudPowerup* button)
{
    Tile* tile = PressState::tile;
    if (!tile || !button || !tile->cell || LevelState::powerupPoints < button->cost())
        return;
    if (isRainbowButton(button)) {
        if (applyRainbowPowerup)
            applyRainbowPowerup(tile, false);
        return;
    }
    Stack* item = tile->column;
    tile->unjoin(Tile::JoinMask);
    // The shards are sized by the column's scale, so this comes before the tile leaves its column.
    tile->shatter(0);
    boardFx()->sparkles24(tile->x, tile->y - LevelState::tileHeight / 2);
    if (item)
        item->removeTile(tile, true);
    delete tile;
    if (item && item->count == 0 && item->frame == this) {
        unlinkItem(item);
        // The press must not outlive the column it names.
        if (PressState::column == item)
            clearPressState();
        delete item;
    }
    GameManager::consumeArmedPowerup();
    boardFx()->sound(Sfx::SmashGlass, 0.5f, 1);
}

void ConveyorFrame::draw(QMGraphics* g)
{
    if (!g)
        return;
    for (int i = 1; i <= 10; ++i) {
        // A full phase moves a line by one spacing, onto its neighbour's place, so the wrap
        // doesn't show. At speed 1 the lines travel about 104 to 109 pixels a second, close to the
        // items' 108.
        const float c = 0.1f * static_cast<float>(i) - 0.1f * beltPhase;
        const float x0 = 104 + 696 * c, x1 = 88 + 728 * c;
        g->drawLineColour(0x80000000u, x0, 564, x1, 580);
        g->drawLineColour(0x20000000u, x0 - 1, 564, x1 - 1, 580);
        g->drawLineColour(0x20000000u, x0 + 1, 564, x1 + 1, 580);
    }
    for (Stack* c = firstColumn; c; c = c->rightColumn)
        c->draw(g);
}
