/*
 * Keeps one tile's state over its life: its picture cell, its joins to neighbours, its slide and
 * pop progress, and the coin it may carry. Update moves the timers on and tells the caller by its
 * result when a pop starts hidden or ends; the drawing methods turn the same timers into scale,
 * lift and glow. Cells are counted by reference unless NoRef is set. TileList strings tiles on the
 * same up and down pointers that columns use, so a tile can be in one or the other, and relies on
 * the join flags to find whole pieces again.
 */
#include "puzzle/Tile.h"
#include "state/TileKinds.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/Random.h"
#include "puzzle/BoardArt.h"
#include "puzzle/BoardFx.h"
#include "puzzle/GameManager.h"
#include "puzzle/Pool.h"
#include "puzzle/Pop.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Stack.h"
#include "puzzle/StackFrame.h"
#include "puzzle/TilePicture.h"
#include "render/GDMath.h"
#include "render/QMGraphics.h"
#include "render/QMSprite.h"
#include "render/UIrect.h"
#include "ui/UIwidget.h"
#include "ui/UIwidgetI.h"

namespace {

BlockPool<sizeof(Tile), 32>& tilePool()
{
    static BlockPool<sizeof(Tile), 32> pool;
    return pool;
}

BlockPool<sizeof(TileCoin), 32>& coinPool()
{
    static BlockPool<sizeof(TileCoin), 32> pool;
    return pool;
}

// Fractional part of v folded to 0..0.5.
float fold(float v)
{
    // For example 0.75 gives 0.25. Doubled, this is a triangle wave that rises from 0 to 1 and
    // falls back over each unit of v, which is how the glints and the pop highlight use it.
    float f = v - std::floor(v);
    return f > 0.5f ? 1.0f - f : f;
}

// The alpha is clamped before the cast, so callers may pass values outside 0 to 1; 0.5 gives
// 0x7FFFFFFF.
uint32_t alphaWhite(float a)
{
    int v = static_cast<int>(std::fmin(std::fmax(a, 0.0f), 1.0f) * 255.0f);
    return (static_cast<uint32_t>(v) << 24) | 0x00FFFFFFu;
}

} // namespace

int liveTileBlocks() { return tilePool().live(); }

// ---- TileCoin ----

void* TileCoin::operator new(std::size_t size) { return coinPool().take(size); }
void TileCoin::operator delete(void* p, std::size_t size) { coinPool().give(p, size); }

void TileCoin::update(float dt)
{
    bobPhase += 2 * dt;
    // The sign drawn in randomize sets the direction of turning for good, as the value only grows
    // away from zero.
    spin += spin >= 0 ? 1.5f * dt : -1.5f * dt;
}

void TileCoin::randomize(int k)
{
    kind = k;
    bobPhase = frand(6.28f);
    spin = frand(2.0f) - 1.0f;
}

void TileCoin::draw(QMGraphics* g, const Tile& tile, float s) { drawAt(g, tile.x, tile.y, s); }

// Paints from back to front: a black inset, the coin clipped to that inset, then the box art over
// both. Kinds of 2 and above draw nothing.
void TileCoin::drawAt(QMGraphics* g, float x, float y, float s)
{
    if (kind >= 2 || !g)
        return;
    QMSprite* atlas = boardart::image(boardart::TileAtlas);
    const UIrect* boxRect = boardart::rect(boardart::CoinBox);
    if (!atlas || !boxRect)
        return;
    const float bw = boxRect->w * s, bh = boxRect->h * s;
    const float left = x - bw / 2, top = y - bh / 2 - 11 * s;
    const float in = 6 * s;
    g->fillRectColour(0xFF000000u, left + in, top + in, bw - 2 * in, bh - 2 * in);
    if (kind == 0) {
        if (QMSprite* coinSheet = boardart::image(boardart::Coin)) {
            int cx, cy, cw, ch;
            g->getClipRect(cx, cy, cw, ch);
            if (g->setClipRect(static_cast<int>(left + in), static_cast<int>(top + in), static_cast<int>(bw - 2 * in),
                               static_cast<int>(bh - 2 * in))) {
                // Picks one of eight 64 pixel frames, four to a row. A spin of 0.5 gives frame 7,
                // at 192, 64; a spin of -1 gives -5, which the next step wraps to 3, as the
                // remainder of a negative number stays negative.
                int n = static_cast<int>(spin * 8 + 3) % 8;
                if (n < 0)
                    n += 8;
                const float fu = static_cast<float>(n % 4) * 64, fv = static_cast<float>(n / 4) * 64;
                const float size = 24 * s;
                const float ctop = y - 24 * s + std::cos(bobPhase) * 8;
                g->drawSpriteCoords(coinSheet, x - size / 2, ctop, x + size / 2, ctop + size, fu, fv, fu + 64, fv + 64);
            }
            // The caller's clip comes back even when the inset could not be set.
            g->setClipRect(cx, cy, cw, ch);
        }
    }
    g->drawSpriteCoords(atlas, left, top, left + bw, top + bh, boxRect->x, boxRect->y, boxRect->x + boxRect->w,
                        boxRect->y + boxRect->h);
}

// Refuses a null tile, a tile that has a coin, and any coin past the cap. The counted mark is what
// lets freeTileCoin take the coin off the live total again; coins copied with a tile don't carry
// it.
bool attachCountedCoin(Tile* tile, int kind)
{
    if (!tile || tile->coin || tileCoinCount >= kMaxTileCoins)
        return false;
    tile->coin = new TileCoin;
    tile->coin->randomize(kind);
    tile->coin->counted = true;
    ++tileCoinCount;
    return true;
}

void freeTileCoin(Tile* tile)
{
    if (!tile || !tile->coin)
        return;
    if (tile->coin->counted && tileCoinCount > 0)
        --tileCoinCount;
    delete tile->coin;
    tile->coin = nullptr;
}

// ---- Tile ----

void* Tile::operator new(std::size_t size) { return tilePool().take(size); }
void Tile::operator delete(void* p, std::size_t size) { tilePool().give(p, size); }

// NoRef has to be set before setSubImage, which decides by it whether to retain the cell.
Tile::Tile(SubImage* c, bool noRef)
{
    phase = frand01();
    if (noRef)
        flags |= NoRef;
    setSubImage(c);
    // The glint shows while the timer runs from 0 to 1, so this puts the first one 1 to 3 seconds
    // away.
    glintTimer = -1 - 2 * frand(1.0f);
    newGlint();
}

// The copy takes over the join flags but not the neighbour pointers, so code that follows a join
// must check the pointer as well as the flag. Whether the copy holds a reference depends on noRef
// alone, not on the source.
Tile::Tile(const Tile& s, bool noRef)
    : overlayId(s.overlayId), slideX(s.slideX), slideY(s.slideY), cellShiftX(s.cellShiftX), row(s.row), speed(s.speed),
      x(s.x), y(s.y), flags(s.flags), chainId(s.chainId), flashTimer(s.flashTimer)
{
    flags &= ~NoRef;
    phase = frand01();
    if (noRef)
        flags |= NoRef;
    // With a cell this also sets the default pop manager and the cell's own offset, replacing the
    // shift copied above.
    setSubImage(s.cell);
    glintTimer = -1 - 2 * frand(1.0f);
    newGlint();
    if (s.coin) {
        coin = new TileCoin;
        coin->kind = s.coin->kind;
        coin->bobPhase = s.coin->bobPhase;
        coin->spin = s.coin->spin;
        coin->counted = false; // only the maker's coin is counted
    }
}

// A surviving follower gets the last position and loses its source, and a source forgets this
// copy. The hook runs while coin and cell are still in place, so it can read them. The body
// doesn't touch left, right, up or down itself, so neighbours should be detached before the
// delete.
Tile::~Tile()
{
    if (follower) {
        follower->x = x;
        follower->y = y;
        follower->source_ = nullptr;
    }
    if (source_ && source_->follower == this)
        source_->follower = nullptr;
    forgetPressedTile(this);
    if (tileGoneHook)
        tileGoneHook(this);
    freeTileCoin(this);
    if (cell && !(flags & NoRef))
        cell->release();
}

void Tile::newGlint()
{
    // Lands within a quarter tile either way, -18 to 18 for a width of 72.
    glintX = frand(1.0f) * LevelState::tileWidth / 2 - LevelState::tileWidth / 4;
    glintY = frand(1.0f) * LevelState::tileHeight / 2 - LevelState::tileHeight / 4;
}

void Tile::setFollower(Tile* copy)
{
    if (follower && follower->source_ == this)
        follower->source_ = nullptr;
    follower = copy;
    if (copy)
        copy->source_ = this;
}

Tile* Tile::clone(bool noRef) { return new Tile(*this, noRef); }

// A null cell drops the reference but leaves the pop manager, shift and box at their old values.
void Tile::setSubImage(SubImage* c)
{
    if (cell && !(flags & NoRef))
        cell->release();
    cell = c;
    if (!c)
        return;
    popManager = defaultPopMgr;
    cellShiftX = c->offsetX;
    if (!(flags & NoRef))
        c->retain();
    recomputeBox();
}

// Needs a cell. An all-zero cell box gives exactly one tile, from -W/2 to W/2 and from -H to 0, so
// x is the tile's middle and y its bottom edge. The result is in pixels of the current tile size
// and goes stale if that size changes.
void Tile::recomputeBox()
{
    const float W = LevelState::tileWidth, H = LevelState::tileHeight;
    boxLeft = (cell->box[0] - 0.5f) * W;
    boxTop = (cell->box[1] - 1) * H;
    boxRight = (cell->box[2] + 0.5f) * W;
    boxBottom = cell->box[3] * H;
}

// The outer columns of a picture move inwards by half the frame's gap. In a picture two cells wide
// with a gap of 16, the left cell goes 8 right and the right cell 8 left, which closes the gap. A
// picture one cell wide gets both shifts, and they cancel.
float Tile::slideTarget() const
{
    float t = cellShiftX * LevelState::tileWidth / 72.0f;
    const float gap = (column && column->frame) ? column->frame->gap : 0.0f;
    if (cell && !cell->prevCol)
        t += gap / 2;
    if (cell && !cell->nextCol)
        t -= gap / 2;
    return t;
}

// Answers 1 in the normal case, -1 on the call that hides a popping tile for its pop manager, and
// 0 once the pop is complete in a framed column with a manager. Coin, glint and phase run on while
// the level is paused; flash, slide and pop wait.
int Tile::update(float dt)
{
    if (coin)
        coin->update(dt);
    glintTimer += dt;
    if (glintTimer > 1) {
        glintTimer = -2 - 4 * frand(1.0f);
        newGlint();
    }
    // One cycle lasts 20 seconds.
    phase += 0.05f * dt;
    phase -= std::floor(phase);

    if (LevelState::paused)
        return 1;

    if (row == 0.0f)
        speed = 0;
    // Two units a second, so each unit left on the timer is one half-second pulse when draw folds
    // it.
    if (flashTimer > 0)
        flashTimer -= 2 * dt;
    if (follower) {
        follower->x = x;
        follower->y = y;
        follower->flags |= Hidden;
    }

    // Moves 64 pixels a second and stops at the target, so a shift of 8 takes an eighth of a
    // second.
    auto slideTowards = [&](float target) {
        const float stepPx = 64 * dt;
        if (slideX < target)
            slideX = std::fmin(slideX + stepPx, target);
        else if (slideX > target)
            slideX = std::fmax(slideX - stepPx, target);
    };

    if (flags & Popping) {
        const float rate = popManager ? popManager->popRate() : 2.0f;
        if (popManager && popManager->hidesPoppingTiles()) {
            slideX = slideY = 0;
            // The Hidden flag doubles as the memory that -1 has been given, so later calls go on
            // to advance the pop.
            if (popProgress < 1 && !(flags & Hidden)) {
                flags |= Hidden;
                return -1;
            }
        } else {
            slideTowards(slideTarget());
        }
        popProgress = std::fmin(popProgress + dt * rate, 1.0f);
        if (popProgress >= 1 && column && column->frame && popManager)
            return 0;
        return 1;
    }
    if (flags & Sliding)
        slideTowards(slideTarget());
    return 1;
}

// The comparison is strict, so on equal rows this tile wins over its partners, and a left one over
// a right one.
Tile* Tile::highestPartner()
{
    Tile* best = this;
    for (Tile* t = left; t; t = t->left)
        if (t->row > best->row)
            best = t;
    for (Tile* t = right; t; t = t->right)
        if (t->row > best->row)
            best = t;
    return best;
}

void Tile::joinOnTop(Tile* upper)
{
    up = upper;
    flags |= JoinUp;
    upper->down = this;
    upper->flags |= JoinDown;
}

// Clears the flags on both sides of each join named in mask. The up and down pointers stay, since
// they also hold the stacking order; the side pointers exist for the join alone and go with it.
void Tile::unjoin(uint16_t mask)
{
    const uint16_t removed = flags & mask & JoinMask;
    if (!removed)
        return;
    const bool hadSideways = flags & (JoinLeft | JoinRight);
    // The flags go before the partners are called: a partner calls back here, finds its bit
    // already gone and returns, which ends the recursion.
    flags &= ~removed;
    if ((removed & JoinUp) && up)
        up->unjoin(JoinDown);
    if ((removed & JoinDown) && down)
        down->unjoin(JoinUp);
    // A sideways join goes on both sides with both pointers.
    auto dropSide = [this](Tile*& mine, Tile* Tile::*theirs, uint16_t theirFlag) {
        Tile* p = mine;
        mine = nullptr;
        if (!p)
            return;
        if (p->*theirs == this)
            p->*theirs = nullptr;
        p->unjoin(theirFlag);
    };
    if (removed & JoinLeft)
        dropSide(left, &Tile::right, JoinRight);
    if (removed & JoinRight)
        dropSide(right, &Tile::left, JoinLeft);
    // The lower tile of an upright join loses JoinUp, which doesn't count here, so that break
    // shows once, at the upper tile. A sideways break shows at each tile left with no side join.
    const bool lostLastSideways = hadSideways && !(flags & (JoinLeft | JoinRight));
    if (((removed & JoinDown) || lostLastSideways) && boardrules::showsLinks(this))
        boardFx()->linkBreak(x, y);
}

// The quiet counterpart of unjoin: it edits the partners directly, with no link-break effect. Up
// and down pointers are left in place here too.
void Tile::detachPartners()
{
    if ((flags & JoinUp) && up)
        up->flags &= ~JoinDown;
    if ((flags & JoinDown) && down)
        down->flags &= ~JoinUp;
    // A side partner that still points back lets go of this tile (a cell
    // that has slid keeps sliding, joined or not).
    auto letGo = [this](Tile*& side, Tile* Tile::*back, int backJoin) {
        if (!side)
            return;
        if (side->*back == this) {
            side->*back = nullptr;
            side->flags &= ~backJoin;
        }
        side = nullptr;
    };
    letGo(left, &Tile::right, JoinRight);
    letGo(right, &Tile::left, JoinLeft);
    flags &= ~JoinMask;
}

// Also works for a tile outside any column, at scale 1, whereas shatterSquares does nothing
// without one.
void Tile::shatter(float delay)
{
    if (!cell || !cell->sheet)
        return;
    const float s = column ? column->scale : 1.0f;
    const float l = boxLeft * s, t = boxTop * s, r = boxRight * s, b = boxBottom * s;
    boardFx()->shatter(cell->sheet, cell->sourceRect, x + l, y + t, r - l, b - t, delay, 1);
}

void Tile::shatterSquares(float delay, float push)
{
    if (!cell || !cell->sheet || !column)
        return;
    const float s = column->scale;
    const float l = boxLeft * s, t = boxTop * s, r = boxRight * s, b = boxBottom * s;
    boardFx()->shatterSquares(cell->sheet, cell->sourceRect, x + l, y + t, r - l, b - t, delay, push);
}

// ---- Drawing ----

float Tile::overlayAlpha() const { return (flags & Popping) ? 1.0f - 2.0f * popProgress : 1.0f; }

// Halves both the target and the source rectangle, so the two calls for upper and lower meet
// without a seam even when widget and source differ in height.
void Tile::drawOverlayHalf(QMGraphics* g, float dx, float dy, bool lower, float alpha)
{
    auto* w = static_cast<UIwidgetI*>(findOverlayWidget(overlayId));
    if (!w || w->getType() != 10 || !w->sprite)
        return;
    const UIrect& src = w->sourceRect;
    const float left = x + dx + boxLeft + w->x, top = y + dy + boxTop + w->y;
    const float hh = w->h / 2, sh = src.h / 2;
    const float y0 = lower ? top + hh : top, y1 = lower ? top + w->h : top + hh;
    const float v0 = lower ? src.y + sh : src.y, v1 = lower ? src.y + src.h : src.y + sh;
    // The blend mode belongs to the sprite, which other drawing may share, so it is put back
    // afterwards.
    const int saved = w->sprite->blendMode;
    w->sprite->blendMode = BlendAdditive;
    g->drawSpriteCoordsColour(w->sprite, alphaWhite(alpha), left, y0, left + w->w, y1, src.x, v0, src.x + src.w, v1);
    w->sprite->blendMode = saved;
}

void Tile::drawBack(QMGraphics* g, float dx, float dy, float scale)
{
    if ((flags & Hidden) || !cell || !g)
        return;
    const float H = LevelState::tileHeight;
    float popScale = scale, lift = 0;
    if (flags & Popping) {
        const float p = popProgress > 0.5f ? 1 - popProgress : popProgress;
        const int k = cell->picture ? cell->picture->rows - cell->index / cell->picture->cols - 1 : 0;
        popScale = scale + 0.2f * p;
        lift = k * 0.2f * p * H;
    }
    if (overlayId <= 0) {
        cell->drawOutline(g, x + dx, y + dy + lift, popScale, 0xFF000000u);
        return;
    }
    // The overlay's alpha reaches 0 halfway through the pop, so from there nothing is drawn behind
    // the tile.
    const float a = overlayAlpha();
    if (a <= 0)
        return;
    // The upper half stays at full strength through the pop; the lower half
    // and the glows fade with it.
    drawOverlayHalf(g, dx, dy, false, 1.0f);
    // The opposite of the test in draw, so the lower half is painted in one of the two passes and
    // not in both.
    if (down && down->cell == cell->nextRow && cell->nextRow)
        drawOverlayHalf(g, dx, dy, true, a);
    if (QMSprite* glow = boardart::image(boardart::OverlayGlow)) {
        const float cx = x + dx, cy = y + dy - H / 2;
        const UIrect src{0, 0, static_cast<float>(glow->width), static_cast<float>(glow->height)};
        // Corners of a square of the given half size turned about the centre, in the order top
        // left, top right, bottom left, bottom right at angle 0.
        auto quad = [&](float angle, float half, float alpha) {
            const float c = std::cos(angle) * half, s = std::sin(angle) * half;
            const Vec2 p0(cx - c + s, cy - s - c), p1(cx + c + s, cy + s - c);
            const Vec2 p2(cx - c - s, cy - s + c), p3(cx + c - s, cy + s + c);
            g->drawSpritePointsSubColour(glow, alphaWhite(alpha * a), p0, p1, p2, p3, src);
        };
        const int saved = glow->blendMode;
        glow->blendMode = BlendAdditive;
        // The multipliers of phase are whole numbers of turns or waves, two turns here and one
        // turn back below, so nothing jumps when phase wraps from 1 to 0. Keep them whole when
        // changing the speeds.
        quad(phase * 4 * 3.14159265f, 64 * (0.75f + 0.5f * fold(8 * phase)), fold(3 * phase) + 0.5f);
        quad(-phase * 2 * 3.14159265f, 64 * ((1 - 2 * fold(6 * phase)) * 0.25f + 0.75f),
             (1 - fold(3 * phase)) * 0.5f + 0.25f);
        glow->blendMode = saved;
    }
}

void Tile::drawHighlight(QMGraphics* g, float dx, float dy, float scale)
{
    if (cell)
        cell->drawHighlight(g, x + dx, y + dy, scale, 0.75f);
}

void Tile::drawLinks(QMGraphics* g, float px, float py, float sx, float sy)
{
    // Special tiles, and pictures that carry a mark of their own, show their
    // overlay instead of connectors.
    if (!g || !cell || overlayId > 0 || (cell->picture && cell->picture->hidesLinks))
        return;
    QMSprite* atlas = boardart::image(boardart::TileAtlas);
    if (atlas && (flags & JoinMask)) {
        // A piece is its rectangle at (sx, sy), or `width` nominal pixels wide.
        auto piece = [&](int rectIndex, bool endsAtX, float bottomGap, float extraX, uint32_t colour, float width = 0) {
            const UIrect* r = boardart::rect(rectIndex);
            if (!r)
                return;
            const float w = (width > 0 ? width : r->w) * sx, h = r->h * sy;
            const float x0 = endsAtX ? px - w + extraX : px + extraX;
            const float y1 = py - bottomGap * sy;
            g->drawSpriteCoordsColour(atlas, colour, x0, y1 - h, x0 + w, y1, r->x, r->y, r->x + r->w, r->y + r->h);
        };
        // A pressed tile gets a second, additive pass at half strength, which brightens its
        // connectors.
        for (int pass = 0; pass < ((flags & Pressed) ? 2 : 1); ++pass) {
            const uint32_t colour = pass ? 0x80FFFFFFu : 0xFFFFFFFFu;
            const int saved = atlas->blendMode;
            if (pass)
                atlas->blendMode = BlendAdditive;
            // A downward join takes precedence: a tile joined both down and sideways shows just
            // the downward pieces.
            if (flags & JoinDown) {
                piece(boardart::LinkLeft, true, -14, 0, colour);
                piece(boardart::LinkRight, false, -14, 0, colour);
            } else if (flags & (JoinLeft | JoinRight)) {
                piece((flags & JoinLeft) ? boardart::LinkJoinLeft : boardart::LinkLeft, true, 3, 0, colour);
                piece((flags & JoinRight) ? boardart::LinkJoinRight : boardart::LinkRight, false, 3, 0, colour);
                // The tile on the left paints the bridge across the gap, starting where its own
                // join piece ends, so a pair gets one bridge.
                if (flags & JoinRight) {
                    const UIrect* r620 = boardart::rect(boardart::LinkJoinRight);
                    piece(boardart::LinkBridge, false, 11, r620 ? r620->w * sx : 0, colour, 26);
                }
            }
            atlas->blendMode = saved;
        }
    }
}

void Tile::draw(QMGraphics* g, float dx, float dy, float scale)
{
    if ((flags & Hidden) || !cell || !g)
        return;
    const float W = LevelState::tileWidth, H = LevelState::tileHeight;
    float popScale = scale, lift = 0;
    if (flags & Popping) {
        const float p = popProgress > 0.5f ? 1 - popProgress : popProgress;
        // Counts the picture rows below this one: with 3 rows of 2, index 0 gives 2 and index 5
        // gives 0. At mid-pop a tile is 0.1 larger, and each row below adds 0.1 of a tile height
        // of lift, so the growing rows stay stacked.
        const int k = cell->picture ? cell->picture->rows - cell->index / cell->picture->cols - 1 : 0;
        popScale = scale + 0.2f * p;
        lift = k * 0.2f * p * H;
    }
    if (overlayId > 0 && !(down && cell->nextRow && down->cell == cell->nextRow)) {
        const float a = overlayAlpha();
        if (a > 0)
            drawOverlayHalf(g, dx, dy, true, a);
    }
    const float px = x + dx, py = y + dy - lift;
    cell->draw(g, px, py, popScale, 1.0f);
    if (flags & (Marked | Pressed))
        cell->drawHighlight(g, px, py, popScale, 0.75f);
    if (flashTimer > 0)
        cell->drawHighlight(g, px, py, popScale, fold(flashTimer));
    if (flags & Popping)
        cell->drawHighlight(g, px, py, popScale, 2 * fold(popProgress));

    // The connector art is measured for a 72 by 36 tile, hence the divisors. It takes the plain
    // scale, so it doesn't swell with the pop.
    if (LevelState::showLinks && boardrules::showsLinks(this))
        drawLinks(g, px, py, scale * W / 72, scale * H / 36);
    if (glintTimer > 0 && glintTimer <= 1)
        queueGlow(cell->averageColour, x + glintX, y + glintY, 2 * fold(glintTimer));
    if (coin)
        coin->draw(g, *this, scale);
}

// ---- TileList ----

void TileList::push(Tile* tile, bool atTail)
{
    if (!tile)
        return;
    // The tile comes with everything chained above it. Pushing C-D onto A-B gives C-D-A-B at the
    // head and A-B-C-D at the tail; an empty list takes the head path either way.
    int n = 0;
    Tile* topOfChain = tile;
    for (Tile* t = tile; t; t = t->up) {
        ++n;
        topOfChain = t;
    }
    if (atTail && head) {
        Tile* last = head;
        while (last->up)
            last = last->up;
        last->up = tile;
        tile->down = last;
    } else {
        tile->down = nullptr;
        topOfChain->up = head;
        if (head)
            head->down = topOfChain;
        head = tile;
    }
    count += n;
}

// Cuts the tile loose whatever its joins. The join flags survive, and pop uses them to link a
// piece together again.
Tile* TileList::popOne()
{
    Tile* t = head;
    if (!t)
        return nullptr;
    head = t->up;
    if (head)
        head->down = nullptr;
    t->up = t->down = nullptr;
    --count;
    return t;
}

// Takes a whole piece, chained by up even when its joins run sideways, so push can take it back in
// one go. The tiles of a piece must lie next to each other, lowest or leftmost first. With A
// joined up to B, and then C, the answer is A-B and C becomes the head.
Tile* TileList::pop()
{
    Tile* first = popOne();
    if (!first)
        return nullptr;
    uint16_t along = 0;
    if (first->flags & Tile::JoinUp)
        along = Tile::JoinUp;
    else if (first->flags & Tile::JoinRight)
        along = Tile::JoinRight;
    Tile* last = first;
    while (along && head && (last->flags & along)) {
        Tile* next = popOne();
        last->up = next;
        next->down = last;
        last = next;
    }
    return first;
}

void TileList::clear()
{
    while (head) {
        Tile* t = head;
        // The next tile is read before the delete, and the links are cleared so the destructor's
        // hook sees a tile on its own.
        head = t->up;
        t->up = t->down = nullptr;
        delete t;
    }
    count = 0;
}

// Looks for an unjoined tile that would not continue c downwards. A null c accepts any unjoined
// tile, and a tile without a cell passes as well.
bool TileList::hasFreeTile(const SubImage* c) const
{
    for (Tile* t = head; t; t = t->up) {
        if (t->flags & Tile::JoinMask)
            continue;
        if (!c || !t->cell || t->cell->prevRow != c)
            return true;
    }
    return false;
}

// Moves whole pieces through pop and push, so joined tiles stay together. With fewer than two
// piles the order is left alone.
void TileList::shuffle(int piles, int dealN)
{
    if (piles < 2)
        return;
    // A deal of less than one piece per round would never bring the pieces back.
    if (dealN < 1)
        dealN = 1;
    std::vector<TileList> heap(static_cast<std::size_t>(piles));
    // Deals the list out in turn until it is empty, so 5 pieces on 2 piles make 3 and 2. Each
    // piece goes to the head or tail of its pile at random.
    for (int i = 0; head; i = (i + 1) % piles) {
        Tile* piece = pop();
        heap[static_cast<std::size_t>(i)].push(piece, frand01() > 0.5f);
    }
    bool moved = true;
    // Gathers up to dealN pieces from each pile per round, so a pile of 3 with dealN 2 gives 2 and
    // then 1. The round that finds all piles empty ends the loop.
    while (moved) {
        moved = false;
        for (auto& pile : heap)
            for (int k = 0; k < dealN && pile.head; ++k) {
                push(pile.pop(), frand01() > 0.5f);
                moved = true;
            }
    }
}
