/*
 * Runs a row of linked columns as one board: builds them, spaces them over its width, steps their
 * tiles and carries out the press, pick-up and drop of a move. A press records its tile, column
 * and frame in PressState; pickUp starts from that record and moves the tagged group into a new
 * hand, and drop finds the height at which the hand's columns fit and inserts them. An update
 * feeds first, then spaces and steps the columns, and settles joined tiles before it looks for
 * completed pictures.
 */
#include "puzzle/StackFrame.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "puzzle/BoardArt.h"
#include "puzzle/BoardFx.h"
#include "puzzle/GameManager.h"
#include "puzzle/Hud.h"
#include "puzzle/Pool.h"
#include "puzzle/Pop.h"
#include "puzzle/PushIn.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Stack.h"
#include "puzzle/StackHand.h"
#include "puzzle/Tile.h"
#include "puzzle/TilePicture.h"
#include "render/QMGraphics.h"
#include "render/QMSprite.h"
#include "render/UIrect.h"
#include "state/LevelDef.h"
#include "ui/UIwidget.h"

namespace {

BlockPool<sizeof(StackFrame), 2>& framePool()
{
    static BlockPool<sizeof(StackFrame), 2> pool;
    return pool;
}

// The flag is forced on for this one draw and the saved flags go back afterwards, so a widget kept
// hidden in its tree can be drawn here without staying visible.
void drawWidgetShown(QMGraphics* g, UIwidget* w)
{
    if (!w)
        return;
    const int saved = w->flags;
    w->flags |= UIwidget::FlagVisible;
    w->draw(g);
    w->flags = saved;
}

struct FrameTubes {
    int modeBits, tree, back, front;
};

// Kept inside a function so that a registration made during static initialisation finds the table
// already built.
std::vector<FrameTubes>& frameTubes()
{
    static std::vector<FrameTubes> table;
    return table;
}

std::vector<int>& tubelessKinds()
{
    static std::vector<int> table;
    return table;
}

// Writes globals, not members, so each frame made, a hand included, chooses again for all frames.
// The result depends only on the level and the tables, so it stays the same while those do.
void chooseTubes()
{
    tubeBack = tubeFront = nullptr;
    showTubes = 0;
    const LevelDef* level = LevelState::level;
    if (!level)
        return;
    // One shared bit is enough for a match, and the first match in registration order ends the
    // scan.
    for (const FrameTubes& t : frameTubes())
        if (level->boardMode & t.modeBits) {
            tubeBack = boardart::widget(t.tree, t.back);
            tubeFront = boardart::widget(t.tree, t.front);
            showTubes = 1;
            return;
        }
    const auto& tubeless = tubelessKinds();
    // Here the bands may show while both widgets stay null.
    showTubes = level->challengeRound && std::find(tubeless.begin(), tubeless.end(), level->kind) == tubeless.end();
}

} // namespace

// Nothing checks for duplicates: of two entries sharing a mode bit, the one registered first wins.
bool registerFrameTubes(int boardModeBits, int tree, int backId, int frontId)
{
    frameTubes().push_back({boardModeBits, tree, backId, frontId});
    return true;
}

bool registerTubelessChallenges(int gameKind)
{
    tubelessKinds().push_back(gameKind);
    return true;
}

void* StackFrame::operator new(std::size_t size) { return framePool().take(size); }
void StackFrame::operator delete(void* p, std::size_t size) { framePool().give(p, size); }

// The third argument is ignored. The tubes are picked from the level running at this moment, so
// LevelState::level has to be set before a frame is made.
StackFrame::StackFrame(float w, float h, float) : width(w), height(h) { chooseTubes(); }

// The frame owns its columns. The press record is cleared when it names this frame, since it would
// otherwise keep pointers to a deleted frame and column.
StackFrame::~StackFrame()
{
    Stack* c = firstColumn;
    while (c) {
        Stack* next = c->rightColumn;
        delete c;
        c = next;
    }
    firstColumn = lastColumn = nullptr;
    count = 0;
    if (PressState::frame == this)
        clearPressState();
}

// Walks the list from the left; a negative index or one past the last column gives null.
Stack* StackFrame::column(int i) const
{
    if (i < 0)
        return nullptr;
    Stack* c = firstColumn;
    while (c && i-- > 0)
        c = c->rightColumn;
    return c;
}

// Takes the column over, and the destructor deletes it. Both neighbour links are overwritten, so
// the column must not still be in another frame's list.
void StackFrame::appendColumn(Stack* col)
{
    col->frame = this;
    col->leftColumn = lastColumn;
    col->rightColumn = nullptr;
    if (lastColumn)
        lastColumn->rightColumn = col;
    else
        firstColumn = col;
    lastColumn = col;
    ++count;
}

int StackFrame::tileCount() const
{
    int n = 0;
    for (Stack* c = firstColumn; c; c = c->rightColumn)
        n += static_cast<int>(c->count);
    return n;
}

void StackFrame::createColumns(int n, int flags)
{
    // The row-by-row drawing keeps one cursor per column.
    n = std::clamp(n, 0, kMaxColumns);
    const float W = LevelState::tileWidth;
    for (int i = 0; i < n; ++i) {
        Stack* col = makeColumn();
        col->yOffset = 0;
        appendColumn(col);
        // Column centres are measured from the frame's middle: with a width of 740 and tiles 60
        // wide, the first stands at -370 + 30 = -340. The gap is still 0 on a new frame, so the
        // columns stand edge to edge until the first update spaces them.
        col->localX = -width / 2 + W / 2 + static_cast<float>(i) * (gap + W);
        if (flags & 1) {
            col->setDropTimer(new DropTimer);
            rainRate = 0.2f;
        }
        // Bit 2 gives the column a feeder. The push rate starts at the level's minimum, or at 0
        // when there are no parameters.
        if (flags & 2) {
            col->setPushIn(makeFeeder(i));
            const GameParams* p = LevelState::level ? LevelState::level->params() : nullptr;
            pushRate = p ? p->pushRateMin : 0.0f;
        }
    }
}

Stack* StackFrame::makeColumn() { return new Stack; }

PushIn* StackFrame::makeFeeder(int column) { return new PushIn(column); }

// Shares the width the tiles leave free among the spaces between columns: 740 wide with six tiles
// of 100 leaves 140, so each of the five gaps is 28. With fewer than two columns the division is
// skipped, as it would divide by zero or less.
void StackFrame::layoutColumns()
{
    const float W = LevelState::tileWidth;
    gap = width - W * static_cast<float>(count);
    if (count >= 2)
        gap /= static_cast<float>(count - 1);
}

// Answers false when a column's own update failed, which the game takes as the level being lost.
bool StackFrame::update(float dt)
{
    pushStep(dt);
    dropStep(dt);
    layoutColumns();
    const float W = LevelState::tileWidth;
    // The old positions have to be stored for the whole board before the first column steps and
    // moves its tiles.
    for (Stack* c = firstColumn; c; c = c->rightColumn)
        for (Tile* t = c->bottom; t; t = t->up)
            t->prevX = t->x;
    bool ok = true;
    int i = 0;
    for (Stack* c = firstColumn; c; c = c->rightColumn, ++i) {
        c->localX = -width / 2 + W / 2 + static_cast<float>(i) * (gap + W);
        // The bases are worked out anew from the frame's x and y, so whoever moves the frame need
        // only set those two before its update.
        c->baseX = x + c->localX;
        c->baseY = y + c->yOffset + c->yShift;
        // A failed column does not end the loop; the columns to its right still get their step.
        if (!c->update(dt, !LevelState::finished))
            ok = false;
        if (Stack* l = c->leftColumn) {
            bool joinedLeft = false;
            for (Tile* t = c->bottom; t && !joinedLeft; t = t->up)
                joinedLeft = t->flags & Tile::JoinLeft;
            // A column joined to its left neighbour takes over that one's sway, so a picture
            // spanning both moves as one. Going left to right carries the sway through a chain of
            // joined columns in a single pass. Danger is levelled to the higher of the two: 0.2
            // beside 0.7 makes both 0.7.
            if (joinedLeft) {
                c->swayAmp = l->swayAmp;
                c->swayPhase = l->swayPhase;
                const float d = std::max(c->danger, l->danger);
                c->danger = l->danger = d;
            }
        }
    }
    // One overflowing column brings down the whole board, not just itself.
    if (!ok)
        for (Stack* c = firstColumn; c; c = c->rightColumn)
            c->collapse();
    settleAll();
    if (completionEnabled && ok)
        findCompletedPictures();
    return ok;
}

// A tile settled in one column can set free a joined tile in a column already visited, so the
// sweep repeats until nothing moves.
void StackFrame::settleAll()
{
    for (int sweep = 0; sweep < kMaxSettleSweeps; ++sweep) {
        bool moved = false;
        for (Stack* c = firstColumn; c; c = c->rightColumn)
            moved |= c->settleLinkedTiles();
        if (!moved)
            return;
    }
}

// Pressed is also markGroup's visited mark, so one left over from the last press would stop the
// next flood short.
void StackFrame::clearHighlights()
{
    for (Stack* c = firstColumn; c; c = c->rightColumn)
        for (Tile* t = c->bottom; t; t = t->up)
            t->flags &= ~(Tile::Marked | Tile::Pressed);
}

// Floods outwards from the pressed tile. The flag is set before the recursion, which is what ends
// it when neighbours lead back to each other.
static void markGroup(Tile* t)
{
    if (!t || (t->flags & Tile::Pressed))
        return;
    t->flags |= Tile::Pressed;
    // Upwards a tile belongs to the group by a join or just by resting on this one: above row 3, a
    // tile at row 4 is taken and an unjoined one at 4.5 is not. Downwards only a join counts.
    if (t->up && ((t->flags & Tile::JoinUp) || t->up->row <= t->row + 1))
        markGroup(t->up);
    if ((t->flags & Tile::JoinDown) && t->down)
        markGroup(t->down);
    markGroup(t->left);
    markGroup(t->right);
}

// A miss returns without touching PressState, so a caller can test PressState::frame to see
// whether this board took the press.
void StackFrame::press(float px, float py)
{
    if (LevelState::finished)
        return;
    // The frame's x is its middle and y its bottom edge, hence half the width to each side but the
    // full height upwards, with 16 px of margin all round.
    if (px < x - width / 2 - 16 || px > x + width / 2 + 16 || py < y - height - 16 || py > y + 16)
        return;
    Tile* hit = nullptr;
    Stack* hitColumn = nullptr;
    for (Stack* c = firstColumn; c && !hit; c = c->rightColumn) {
        Tile* t = c->tileAt(px, py);
        if (t && LevelState::boardInputEnabled) {
            hit = t;
            hitColumn = c;
        }
    }
    if (!hit)
        return;
    // A tile already popping under a pop manager cannot be pressed, so it is not pulled out of its
    // pop.
    if ((hit->flags & Tile::Popping) && hit->popManager)
        return;
    PressState::tile = PressState::baseTile = hit;
    PressState::partnerTile = nullptr;
    // For an upright join the base is the lower tile and the partner the upper, whichever was hit.
    // Joins are tried in the order up, down, left, right, and only the first one found names the
    // partner.
    if ((hit->flags & Tile::JoinUp) && hit->up) {
        PressState::partnerTile = hit->up;
    } else if ((hit->flags & Tile::JoinDown) && hit->down) {
        PressState::partnerTile = hit;
        PressState::baseTile = hit->down;
    } else if ((hit->flags & Tile::JoinLeft) && hit->left) {
        PressState::partnerTile = hit->left;
    } else if ((hit->flags & Tile::JoinRight) && hit->right) {
        PressState::partnerTile = hit->right;
    }
    PressState::column = hitColumn;
    PressState::frame = this;
    if (pressMarksOneTile() || LevelState::armedPowerup)
        hit->flags |= Tile::Marked;
    else
        markGroup(hit);
}

Stack* StackFrame::liftPressed(float px, float py)
{
    if (PressState::frame != this || !PressState::column)
        return nullptr;
    return PressState::column->liftAt(px, py);
}

// Tags what a pick-up takes along: from the start, or the tile it is joined down to, upwards to
// the first open gap, and on into neighbouring columns through side joins. The tag also stops the
// recursion from returning to a column it came from.
static void tagWalk(Tile* start, bool& any)
{
    if (!start || start->liftTag == Tile::kLiftTag)
        return;
    Tile* t = start;
    if ((t->flags & Tile::JoinDown) && t->down)
        t = t->down;
    Tile* below = nullptr;
    for (; t; below = t, t = t->up) {
        // Rows 2, 3 and 4.5 unjoined end the walk before 4.5, as the gap of 1.5 exceeds 1.01; the
        // extra 0.01 absorbs rounding in the falling positions.
        if (below && t->row - below->row > 1.01f && !(t->flags & Tile::JoinDown))
            break;
        // A tagged tile is passed over rather than ending the walk, since untagged tiles may still
        // rest on it.
        if (t->liftTag == Tile::kLiftTag)
            continue;
        t->liftTag = Tile::kLiftTag;
        any = true;
        if ((t->flags & Tile::JoinLeft) && t->column && t->column->leftColumn)
            tagWalk(t->column->leftColumn->tileAtRow(t->row), any);
        if ((t->flags & Tile::JoinRight) && t->column && t->column->rightColumn)
            tagWalk(t->column->rightColumn->tileAtRow(t->row), any);
    }
}

StackFrame* StackFrame::pickUp(float px, float py)
{
    // An armed power-up uses up the click: it acts on the pressed tile and no hand is made.
    if (LevelState::armedPowerup) {
        applyPowerup(LevelState::armedPowerup);
        return nullptr;
    }
    // Old tags must go first; tiles dropped from an earlier hand still carry theirs, and tagWalk
    // would take them as visited.
    for (Stack* c = firstColumn; c; c = c->rightColumn)
        for (Tile* t = c->bottom; t; t = t->up)
            t->liftTag = 0;
    // The press already names the lower tile of a downward join; the pick-up
    // steps down once more, and the walk once more again, so a picture joined
    // four rows high is lifted whole from its top tile.
    Tile* start = PressState::baseTile;
    if (!start)
        return nullptr;
    if ((start->flags & Tile::JoinDown) && start->down)
        start = start->down;
    bool any = false;
    tagWalk(start, any);
    if (!any)
        return nullptr;
    const float W = LevelState::tileWidth;
    auto* hand = new StackHand(W, py);
    Stack* firstLifted = nullptr;
    // Every board column gets a hand column (each drawing its sway phase);
    // only those that received tiles stay.
    for (Stack* c = firstColumn; c; c = c->rightColumn) {
        auto* handCol = new Stack;
        for (Tile* t = c->bottom; t;) {
            // The link is read before the tile changes columns, because insertion gives it new
            // neighbours.
            Tile* next = t->up;
            if (t->liftTag == Tile::kLiftTag) {
                c->removeTile(t, false);
                handCol->insertTiles(t, t->row, 0, false);
            }
            t = next;
        }
        if (!handCol->bottom) {
            delete handCol;
            continue;
        }
        hand->appendColumn(handCol);
        if (!firstLifted)
            firstLifted = c;
    }
    // The lowest row is taken over all hand columns, not for each one, so heights between columns
    // are kept: rows 5, 6 beside 6 become 0, 1 beside 1.
    float lowest = 1e30f;
    for (Stack* c = hand->firstColumn; c; c = c->rightColumn)
        for (Tile* t = c->bottom; t; t = t->up) {
            t->burstTimer = 0;
            lowest = std::min(lowest, t->row);
        }
    for (Stack* c = hand->firstColumn; c; c = c->rightColumn)
        for (Tile* t = c->bottom; t; t = t->up)
            t->row -= lowest;
    hand->gap = 16;
    const float n = static_cast<float>(hand->count);
    hand->width = gap * (n - 1) + W * n;
    // Offset from the cursor to the hand's middle that keeps the tiles where they were. With a
    // hand 200 wide, the cursor at 150 and the lifted column's left edge at 120, it is 100 - 30 =
    // 70; the middle is then 220 and the left edge 120 again.
    hand->grabX = hand->width / 2 - (px - (firstLifted->baseX - W / 2));
    return hand;
}

// Every path answers 1, which tells the caller to let go of the hand, even when there is no column
// to drop into.
int StackFrame::drop(float, float py, StackFrame* hand)
{
    if (!hand || !firstColumn)
        return 1;
    // A height offset turns into rows by the tile height; a level table with
    // no height (none shipped has one) drops as if its tiles were 1 px high
    // rather than dividing by zero.
    const float W = LevelState::tileWidth, H = std::max(LevelState::tileHeight, 1.0f);
    float left = hand->x - hand->width / 2, right = hand->x + hand->width / 2;
    const float boardLeft = x - width / 2, boardRight = x + width / 2;
    // Slides the hand's span back inside the board without changing its width: a left edge at 60
    // on a board starting at 100 moves both edges by 40.
    if (left < boardLeft) {
        right += boardLeft - left;
        left = boardLeft;
    } else if (right > boardRight) {
        left -= right - boardRight;
        right = boardRight;
    }
    // The comparison is strict, so a point midway between two columns goes to the left one.
    auto nearest = [&](float tx) {
        Stack* best = nullptr;
        float bestD = 0;
        for (Stack* c = firstColumn; c; c = c->rightColumn) {
            const float d = std::fabs(c->baseX - tx);
            if (!best || d < bestD) {
                best = c;
                bestD = d;
            }
        }
        return best;
    };
    // L is the lift, in rows, shared by all hand columns so the group keeps its shape. A column
    // that wants row 2 but can only land at 3 adds 1 to it. That may spoil the fit of a column
    // already checked, so passes repeat until one changes nothing, with 1000 as the limit.
    float L = 0;
    for (int pass = 0; pass < 1000; ++pass) {
        bool clean = true;
        float tx = left + W / 2;
        for (Stack* hc = hand->firstColumn; hc; hc = hc->rightColumn, tx += gap + W) {
            if (!hc->bottom)
                continue;
            Stack* bc = nearest(tx);
            // Screen y grows downwards, so the distance from the cursor up from the column's base
            // becomes positive rows: a base at 468, a cursor at 268 and tiles 50 high give 4.
            const float u = hc->bottom->row + L + (bc->baseY - py) / H;
            const float landing = bc->landingRow(hc->bottom, u);
            if (std::fabs(landing - u) > 0.0001f) {
                clean = false;
                if (landing > u)
                    L += landing - u;
            }
        }
        if (clean)
            break;
    }
    // Inserting waits until the lift is final, as a column filled earlier would change the landing
    // rows still being measured.
    float tx = left + W / 2;
    for (Stack* hc = hand->firstColumn; hc; hc = hc->rightColumn, tx += gap + W) {
        if (!hc->bottom)
            continue;
        Stack* bc = nearest(tx);
        bc->insertStack(hc, L + (bc->baseY - py) / H + hc->bottom->row, -0.1f, false);
    }
    onDrop();
    return 1;
}

// The joins are dissolved and the tile taken out of its column before the delete, so no neighbour
// is left tied to it. The effects come first because they need the tile and its position.
void StackFrame::removePowerupTarget(Tile* tile)
{
    tile->unjoin(Tile::JoinMask);
    tile->shatter(0);
    boardFx()->sparkles24(tile->x, tile->y - LevelState::tileHeight / 2);
    if (tile->column) {
        tile->column->removeTile(tile, true);
    }
    delete tile;
}

void StackFrame::applyPowerup(HudPowerup* button)
{
    Tile* tile = PressState::tile;
    if (!tile || !button || !tile->cell)
        return;
    // The power-up applies only when its cost can be paid.
    if (LevelState::powerupPoints < button->cost())
        return;
    // The rainbow button leaves the tile to its hook and returns before the removal, the consume
    // call and the sound below.
    if (isRainbowButton(button)) {
        if (applyRainbowPowerup)
            applyRainbowPowerup(tile, true);
        return;
    }
    removePowerupTarget(tile);
    GameManager::consumeArmedPowerup();
    boardFx()->sound(Sfx::SmashGlass, 0.5f, 1);
}

void StackFrame::drawBack(QMGraphics* g)
{
    for (Stack* c = lastColumn; c; c = c->leftColumn)
        c->drawBack(g);
}

// Draws in passes of rising row, each pass doing the backs of all columns before any face, so a
// back cannot cover the face of a tile beside it in the same pass. Each cursor holds its column's
// next undrawn tile; one at row 2.4 waits until pass 3.
void StackFrame::drawColumns(QMGraphics* g)
{
    int n = 0;
    for (Stack* c = firstColumn; c && n < kMaxColumns; c = c->rightColumn)
        drawRowCursor[n++] = c->bottom;
    const float scale = lastColumn ? lastColumn->scale : 1.0f;
    auto covers = [](const SubImage* cell, const SubImage* other) { return cell && other && (cell == other); };
    for (int r = 0;; ++r) {
        bool any = false;
        int i = 0;
        for (Stack* c = firstColumn; c && i < n; c = c->rightColumn, ++i) {
            Tile* t = drawRowCursor[i];
            if (!t)
                continue;
            any = true;
            if (t->row > static_cast<float>(r))
                continue;
            const SubImage* cell = t->cell;
            // When the tile below is this picture's next cell, this back was meant to be drawn in
            // that tile's turn, by the prevRow test below. Drawing it now would paint over the
            // lower face.
            const bool coveredBelow =
                t->down && cell && (covers(cell->nextRow, t->down->cell) || covers(cell->altNextRow, t->down->cell));
            if (!coveredBelow)
                t->drawBack(g, 0, 0, scale);
            if (t->up && cell && (covers(cell->prevRow, t->up->cell) || covers(cell->altPrevRow, t->up->cell)))
                t->up->drawBack(g, 0, 0, scale);
        }
        i = 0;
        for (Stack* c = firstColumn; c && i < n; c = c->rightColumn, ++i) {
            Tile* t = drawRowCursor[i];
            if (!t || t->row > static_cast<float>(r))
                continue;
            t->draw(g, 0, 0, scale);
            drawRowCursor[i] = t->up;
        }
        if (!any)
            break;
        // Rows that no column's next tile reaches draw nothing: go straight
        // to the lowest row still waiting. A tile at no finite row (a board
        // whose tiles have no height) is never reached, so the pass ends.
        float lowest = std::numeric_limits<float>::infinity();
        bool waiting = false;
        for (int k = 0; k < n; ++k)
            if (const Tile* t = drawRowCursor[k]) {
                waiting = true;
                lowest = std::min(lowest, t->row);
            }
        if (!waiting)
            break;
        if (!std::isfinite(lowest))
            break;
        // The loop's own increment adds the 1 taken off here: with the lowest tile at 7.3, r
        // becomes 7 and the next pass is 8. The cap keeps the conversion to int in range.
        if (lowest > static_cast<float>(r + 1))
            r = static_cast<int>(std::min(std::ceil(lowest), 1.0e9f)) - 1;
    }
}

void StackFrame::drawDeck(QMGraphics* g)
{
    if (!g || !firstColumn || !firstColumn->pushIn)
        return;
    // The rack in two strips of 16 px, each repeating its rectangle five
    // times across: the upper one behind the columns' feet, the lower one
    // from just above them down to the tubes' collars. They part while the
    // tubes push, sliding out of their clips.
    QMSprite* bands = boardart::image(boardart::TubeBands);
    if (!bands)
        return;
    // The first column's feeder speaks for the whole rack.
    const float R = firstColumn->pushIn->raise;
    int cx, cy, cw, ch;
    g->getClipRect(cx, cy, cw, ch);
    const float x0 = x - width / 2, x1 = x + width / 2 + 8;
    // The clip's four values as given: its third and fourth reach past the
    // strip, which ends at x1 and at its own bottom.
    auto strip = [&](int rectIndex, float top, float bottom, float clipTop, float clipFourth) {
        const UIrect* r = boardart::rect(rectIndex);
        if (!r)
            return;
        if (g->setClipRect(static_cast<int>(x0), static_cast<int>(clipTop), static_cast<int>(x1),
                           static_cast<int>(clipFourth)))
            g->drawSpriteCoords(bands, x0, top, x1, bottom, 0, r->y, 5 * r->w, r->y + r->h);
        // The caller's clip goes back after each strip, or everything drawn later would be cut to
        // it.
        g->setClipRect(cx, cy, cw, ch);
    };
    // At raise 0 the strip fills y - 16 to y. At 0.5 it has risen 8 px and only its lower half is
    // inside the clip; at 1 it lies wholly above the clip's top.
    strip(boardart::BandTop, y - 16 - 16 * R, y - 16 * R, y - 16, y);
    strip(boardart::BandBottom, y - 5 + 16 * R, y + 16 + 16 * R, y - 5, 16);
}

void StackFrame::draw(QMGraphics* g)
{
    if (!g)
        return;
    if (showTubes)
        drawDeck(g);
    // The tube widgets are shared globals, so a carried hand has to skip them or it would draw the
    // board's a second time.
    if (!isHand())
        drawWidgetShown(g, tubeBack);
    for (Stack* c = lastColumn; c; c = c->leftColumn)
        if (c->pushIn)
            c->pushIn->draw(g);
    drawColumns(g);
    if (!isHand())
        drawWidgetShown(g, tubeFront);
}
