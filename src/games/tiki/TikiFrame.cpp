/*
 * Builds the tiki board's columns, runs the push warnings that load and fire the tubes beneath
 * them, and draws track, tubes and tiles. createColumns has to come first, since it sizes the
 * warning and glow arrays that pushStep and update index by column. pushStep counts pushWarn down
 * and ends a warning through fireColumn, the same entry the arrow commands use. update reads those
 * countdowns to drive the glow phases, runs the base step, then compares the followed tube with
 * the last update to place the motor sound. draw stacks its layers from back to front inside
 * changing clip rectangles.
 */
#include "games/tiki/TikiFrame.h"

#include <algorithm>
#include <cmath>

#include "engine/Random.h"
#include "puzzle/BoardArt.h"
#include "puzzle/BoardFx.h"
#include "puzzle/Pool.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Tile.h"
#include "puzzle/TilePicture.h"
#include "render/QMGraphics.h"
#include "render/QMSprite.h"
#include "render/UIrect.h"
#include "state/LevelDef.h"
#include "ui/UINames.h"
#include "ui/UIwidget.h"
#include "games/tiki/ArrowButtonW.h"

namespace {

BlockPool<sizeof(TikiFrame), 1>& tikiFramePool()
{
    // Built on the first call, so the pool exists before the first allocation whatever the order
    // of static construction.
    static BlockPool<sizeof(TikiFrame), 1> pool;
    return pool;
}

BlockPool<sizeof(TikiStack), 8>& tikiStackPool()
{
    static BlockPool<sizeof(TikiStack), 8> pool;
    return pool;
}

constexpr float kWarnSeconds = 3;
// Left on a warning whose tube could not fire. With a 16 ms step and a rate of 1 it is used up in
// the next step, so the column tries again almost at once.
constexpr float kBusyRetry = 0.01f;
constexpr float kFullBoardTiles = 80;
// A track segment reaches this far left of its column, and right of the last.
constexpr float kSegmentLeft = 53, kLastSegmentRight = 44;
constexpr float kTrackPartPx = 16;
// The tiles are clipped above the conveyor's lower edge.
constexpr int kTileClipBottom = 537;

float pushProgress(const Stack* c) { return c && c->pushIn ? c->pushIn->raise : 0.0f; }

// A board overlay the code draws though the layout stores it hidden.
void drawOverlay(QMGraphics* g, int id)
{
    UIwidget* w = boardart::widget(uires::tree::TREE_TIKI_BACKDROP, id);
    if (!w)
        return;
    // Both flags are cleared after the draw whatever they were before, so the widget is left
    // hidden between calls.
    w->flags |= UIwidget::FlagVisible | UIwidget::FlagEnabled;
    w->place();
    w->draw(g);
    w->flags &= ~(UIwidget::FlagVisible | UIwidget::FlagEnabled);
}

// A missing tube counts as busy, so fireColumn needs only this one test before it uses the
// pointer.
bool tubeBusy(const PushIn* p) { return !p || p->hasTiles() || p->isPushing(); }

} // namespace

// --- TikiStack ---------------------------------------------------------------

void* TikiStack::operator new(std::size_t size) { return tikiStackPool().take(size); }
// Because the destructor is virtual, size is that of the object's real class. A larger class
// derived from TikiStack would hand its own size to a pool cut for TikiStack.
void TikiStack::operator delete(void* p, std::size_t size) { tikiStackPool().give(p, size); }

// --- PushIn_Tiki ---------------------------------------------------------------

PushIn_Tiki::PushIn_Tiki(int index) : PushIn(index)
{
    tubeLift = 12;
    waitingLift = 32;
}

void PushIn_Tiki::draw(QMGraphics* g)
{
    if (!g)
        return;
    drawBody(g);
    if (tube) {
        tube->drawBack(g);
        tube->draw(g);
    }
}

// --- TikiFrame -----------------------------------------------------------------

void* TikiFrame::operator new(std::size_t size) { return tikiFramePool().take(size); }
void TikiFrame::operator delete(void* p, std::size_t size) { tikiFramePool().give(p, size); }

TikiFrame::TikiFrame(float w, float h, float unused) : StackFrame(w, h, unused) {}

TikiFrame::~TikiFrame()
{
    // Both pointers are still null if createColumns never ran, and delete[] accepts that.
    delete[] pushWarn;
    delete[] pushGlow;
}

void TikiFrame::createColumns(int n, int flags)
{
    // The clamp also protects the fixed arrays of kMaxColumns entries that pushStep and
    // drawTilePasses fill by column.
    n = std::clamp(n, 0, kMaxColumns);
    delete[] pushWarn;
    delete[] pushGlow;
    // At least one entry is allocated even for no columns, so a null pushWarn means that
    // createColumns has not run; pushStep tests for that.
    pushWarn = new float[static_cast<std::size_t>(std::max(n, 1))];
    pushGlow = new float[static_cast<std::size_t>(std::max(n, 1))];
    warnColumns = n;
    std::fill(pushWarn, pushWarn + std::max(n, 1), -1.0f);
    std::fill(pushGlow, pushGlow + std::max(n, 1), -1.0f);
    const float W = LevelState::tileWidth;
    for (int i = 0; i < n; ++i) {
        auto* col = new TikiStack;
        appendColumn(col);
        // Offsets count from the board's middle, with the first column half a tile in from the
        // left edge. With a width of 590, tiles of 60 and a gap of 10, the columns stand at -265,
        // -195, -125 and so on.
        col->localX = W * 0.5f - width * 0.5f + static_cast<float>(i) * (gap + W);
        if (flags & 1) {
            col->setDropTimer(new DropTimer);
            rainRate = 0.2f;
        }
        if (flags & 2) {
            col->setPushIn(new PushIn_Tiki(i));
            const GameParams* p = LevelState::level ? LevelState::level->params() : nullptr;
            pushRate = p ? p->pushRateMin : 0.0f;
        }
        col->gravity *= 0.85f;
    }
}

void TikiFrame::addTimeStop(float seconds)
{
    // pushWarnCount is not touched here, because pushStep counts it afresh. A glow already under
    // way finishes its cycle in update.
    for (int i = 0; i < warnColumns; ++i)
        pushWarn[i] = -1;
    LevelState::timeStopLeft += seconds;
}

bool TikiFrame::fireColumn(int index)
{
    Stack* c = column(index);
    PushIn* tube = c ? c->pushIn : nullptr;
    if (tubeBusy(tube))
        return false;
    // The tile has to be in the tube before the push starts. The busy test above keeps a second
    // tile from being loaded into a tube still at work.
    pushTileInto(index);
    tube->pushNow();
    return true;
}

void TikiFrame::warningRates(int tiles, float& timerRate, float& warnRate)
{
    // With 8 tiles the fill is 0.1 and the room 0.9, giving rates of 10 and 5.5, so a 3 second
    // warning lasts about 0.55 seconds. With 40 tiles the fill is exactly 0.5 and the rates are 3
    // and 2. From 41 tiles on both are 1.
    float fill = static_cast<float>(tiles) / kFullBoardTiles;
    if (fill > 0.5f)
        fill = 1;
    const float room = 1 - fill;
    if (fill < 0.2f) {
        timerRate = 1 + 10 * room;
        warnRate = 1 + 5 * room;
    } else {
        timerRate = 1 + 4 * room;
        warnRate = 1 + 2 * room;
    }
}

void TikiFrame::pushStep(float dt)
{
    if (LevelState::finished || !LevelState::feedEnabled || LevelState::paused || pushRoundsLeft == 0 ||
        pushTimer < 0 || !pushWarn)
        return;
    int total = 0;
    int fewest = 1 << 30;
    int candidates[kMaxColumns];
    int candidateCount = 0;
    int i = 0;
    for (Stack* c = firstColumn; c && i < warnColumns; c = c->rightColumn, ++i) {
        // Warned columns still add to the total that sets the rates, but are passed over as
        // candidates, so no running warning is restarted.
        total += static_cast<int>(c->count);
        if (pushWarn[i] >= 0)
            continue;
        const int n = static_cast<int>(c->count);
        // A new minimum empties the list and an equal count joins it. Unwarned columns holding 5,
        // 3, 3 and 4 tiles leave columns 1 and 2 to draw from.
        if (n < fewest) {
            fewest = n;
            candidateCount = 0;
        }
        if (n == fewest)
            candidates[candidateCount++] = i;
    }
    float timerRate = 1, warnRate = 1;
    warningRates(total, timerRate, warnRate);

    // The level's speed factor hurries only the handing out of warnings; their countdown below
    // uses warnRate alone.
    pushTimer -= LevelState::speedFactor * timerRate * dt;
    if (pushTimer < 0) {
        if (pushWarnCount < count && candidateCount > 0)
            pushWarn[candidates[irand(candidateCount)]] = kWarnSeconds;
        pushTimer = 4 + unitRand();
    }

    // Counted again from the array each step, so a warning handed out just above is included and
    // begins to run down in this same step.
    pushWarnCount = 0;
    i = 0;
    for (Stack* c = firstColumn; c && i < warnColumns; c = c->rightColumn, ++i) {
        if (pushWarn[i] < 0)
            continue;
        ++pushWarnCount;
        pushWarn[i] -= warnRate * dt;
        if (pushWarn[i] >= 0)
            continue;
        // A fired column keeps its negative value, which marks it as unwarned. A refused one stays
        // warned and counted.
        if (fireColumn(i))
            --pushWarnCount;
        else
            pushWarn[i] = kBusyRetry;
    }
}

Stack* TikiFrame::listenedColumn() const
{
    for (Stack* c = firstColumn; c; c = c->rightColumn)
        if (c->pushIn && c->pushIn->isPushing())
            return c;
    return firstColumn;
}

bool TikiFrame::update(float dt)
{
    const bool open = !LevelState::won && !LevelState::lost;
    for (int i = 0; i < warnColumns; ++i) {
        float& phase = pushGlow[i];
        // A phase past 1 wraps while the warning lasts and switches off otherwise, so a glow ends
        // on a full cycle. Once the level is won or lost no new cycle begins.
        if (phase >= 0) {
            phase += dt;
            if (phase > 1)
                phase = open && pushWarn[i] > 0 ? phase - 1 : -1.0f;
        } else if (open && pushWarn[i] > 0) {
            phase = 0;
        }
    }
    // A warned column's arrow button pulses with its glow.
    int i = 0;
    // Over one phase the cosine's angle runs from 0 to 3, just short of half a turn, so the glow
    // rises and falls once. Phase 0.25 gives about 0.54, phase 0.5 is capped at 1, and phase 1
    // gives about 0.02.
    for (Stack* c = firstColumn; c && i < warnColumns && i < 6; c = c->rightColumn, ++i)
        if (pushGlow[i] > 0 && tikiArrowButtons[i])
            tikiArrowButtons[i]->setGlow(std::min(1.0f, 2 * (1 - std::fabs(std::cos(3 * pushGlow[i])))));
    const bool ok = StackFrame::update(dt);
    // A push starting or ending sounds the motor once, whichever tubes move
    // together. Kept between updates: an arrow starts a tube outside the step.
    const Stack* followed = listenedColumn();
    const bool running = followed && followed->pushIn && followed->pushIn->pushing;
    if (running != motorRunning_) {
        // The volume's draw comes first, then the pitch's.
        const float r1 = frand01();
        // Two statements fix the order of the draws, since C++ leaves the order in which call
        // arguments are evaluated open.
        const float r2 = frand01();
        boardFx()->sound(Sfx::Motor, 0.05f + 0.04f * r1, 0.9f + 0.15f * r2);
    }
    motorRunning_ = running;
    return ok;
}

void TikiFrame::drawTrack(QMGraphics* g, bool front)
{
    QMSprite* strip = boardart::image(boardart::TubeBands);
    const UIrect* r = boardart::rect(front ? boardart::BandBottom : boardart::BandTop);
    if (!strip || !r)
        return;
    float u = 5 * r->w;
    int drawn = 0;
    for (Stack* c = lastColumn; c; c = c->leftColumn, ++drawn) {
        const float x0 = c->baseX - kSegmentLeft;
        const float x1 = c == lastColumn ? c->baseX + kLastSegmentRight
                                         : (c->rightColumn ? c->rightColumn->baseX : c->baseX) + kSegmentLeft;
        const float s = 4 - 0.65f * static_cast<float>(drawn);
        // The tube's raise parts the two strips, the back one moving up and the front one down.
        // With y at 528 the last column's front strip starts at 531 at rest and at 547 for a raise
        // of 1, which is beyond the clip's end at 537.
        const float p = pushProgress(c);
        // The back strip 16 px high, the front one 21 px, each showing its
        // rectangle's whole height.
        const float top = front ? y - 1 + s + kTrackPartPx * p : y - 12 + s - kTrackPartPx * p;
        const float bottom = top + (front ? 21 : 16);
        g->drawSpriteCoords(strip, x0, top, x1, bottom, u - (x1 - x0), r->y, u, r->y + r->h);
        u -= x1 - x0;
    }
}

void TikiFrame::drawTilePasses(QMGraphics* g)
{
    int n = 0;
    // One cursor per column climbs from the bottom tile. Each pass takes at most one tile from a
    // column and draws the backs before the faces, so a neighbour's back cannot cover a face of
    // the same pass.
    for (Stack* c = firstColumn; c && n < kMaxColumns; c = c->rightColumn)
        drawRowCursor[n++] = c->bottom;
    const float scale = lastColumn ? lastColumn->scale : 1.0f;
    Tile* pass[kMaxColumns];
    // Every pass moves at least one column on, so the passes end.
    for (int k = 0;; ++k) {
        int inPass = 0;
        bool left = false;
        for (int i = 0; i < n; ++i) {
            Tile* t = drawRowCursor[i];
            pass[i] = nullptr;
            if (!t)
                continue;
            left = true;
            if (t->row >= static_cast<float>(k)) {
                pass[i] = t;
                ++inPass;
            }
        }
        if (!left)
            break;
        if (inPass == 0) // tiles sunk below their row number: draw them now
            for (int i = 0; i < n; ++i)
                pass[i] = drawRowCursor[i];
        for (int i = 0; i < n; ++i) {
            Tile* t = pass[i];
            if (!t)
                continue;
            const SubImage* cell = t->cell;
            // When the tile below is the next row of the same picture, this tile's back was
            // already drawn in that tile's pass by the step below, so it is not drawn again.
            const bool onePieceBelow = cell && t->down && cell->nextRow && t->down->cell == cell->nextRow;
            if (!onePieceBelow)
                t->drawBack(g, 0, 0, scale);
            // The back of the piece's next tile up goes in now, before this tile's face, so it
            // cannot cover that face a pass later.
            if (cell && t->up && cell->prevRow && t->up->cell == cell->prevRow)
                t->up->drawBack(g, 0, 0, scale);
        }
        for (int i = 0; i < n; ++i)
            if (Tile* t = pass[i]) {
                t->draw(g, 0, 0, scale);
                drawRowCursor[i] = t->up;
            }
    }
}

void TikiFrame::draw(QMGraphics* g)
{
    if (!g)
        return;
    int cx, cy, cw, ch;
    // The caller's clip is kept here and put back after each narrowed layer, so nothing drawn
    // afterwards inherits a smaller rectangle.
    g->getClipRect(cx, cy, cw, ch);
    const Stack* followed = listenedColumn();
    if (followed && followed->pushIn) {
        // Both layers' clips start at the board's left edge, and their width
        // is the board's right edge plus 8 px, so the last segment, 44 px
        // past the last column, shows whole. The front layer's clip ends 9 px
        // below the board's foot, so a pushing tube lowers its strip out of
        // sight.
        const int left = static_cast<int>(x - width / 2);
        const int w = static_cast<int>(x + width / 2 + 8);
        if (g->setClipRect(left, static_cast<int>(y - 14), w, static_cast<int>(y)))
            drawTrack(g, false);
        g->setClipRect(cx, cy, cw, ch);
        if (g->setClipRect(left, static_cast<int>(y - 16), w, 25))
            drawTrack(g, true);
        g->setClipRect(cx, cy, cw, ch);
    }
    // Lies over the track but under the tubes and tiles; the front overlay at the end covers all
    // of them.
    drawOverlay(g, uires::wid::W_TIKI_BOARD_BACK);
    if (g->setClipRect(0, 0, cw, kTileClipBottom)) {
        for (Stack* c = lastColumn; c; c = c->leftColumn)
            if (c->pushIn)
                c->pushIn->draw(g);
        drawTilePasses(g);
    }
    g->setClipRect(cx, cy, cw, ch);
    drawOverlay(g, uires::wid::W_TIKI_BOARD_FRONT);
}
