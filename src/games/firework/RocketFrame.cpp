#include "games/firework/RocketFrame.h"

#include <algorithm>
#include <cmath>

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

namespace {

BlockPool<sizeof(RocketFrame), 1>& rocketFramePool()
{
    static BlockPool<sizeof(RocketFrame), 1> pool;
    return pool;
}

BlockPool<sizeof(RocketStack), 8>& rocketStackPool()
{
    static BlockPool<sizeof(RocketStack), 8> pool;
    return pool;
}

constexpr float kMotorVolume = 0.15f;
// How far the rails and lamps part while a tube pushes, at full progress.
constexpr float kPartPx = 16;
// A rail strip reaches this far each side of its column (less on the right
// of the last column, where the board's edge is).
constexpr float kStripHalf = 53, kLastStripRight = 44;
constexpr float kStrokePx = 1.5f;
// The upper strip lies over (y - 16, y), the lower one over (y - 5, y + 16);
// their clips end at y and at y + 16, so a pushing tube slides its strips
// out of sight.
constexpr float kUpperTop = -16, kLowerTop = -5, kLowerBottom = 16;
constexpr int kUpperClipHeight = 16, kLowerClipHeight = 32;

uint32_t whiteWithAlpha(float a)
{
    const int alpha = std::clamp(static_cast<int>(a * 255.0f + 0.5f), 0, 255);
    return static_cast<uint32_t>(alpha) << 24 | 0x00FFFFFFu;
}

float pushProgress(const Stack* c) { return c->pushIn ? c->pushIn->raise : 0.0f; }

float lampGlow(Stack* c)
{
    const auto* r = dynamic_cast<RocketStack*>(c);
    return r ? r->glow : 0.0f;
}

// A widget the code draws though the layout stores it hidden.
void drawOverlay(QMGraphics* g, int id)
{
    UIwidget* w = boardart::widget(uires::tree::TREE_FIREWORK_SCENE, id);
    if (!w)
        return;
    w->flags |= UIwidget::FlagVisible;
    w->place();
    w->draw(g);
    w->flags &= ~UIwidget::FlagVisible;
}

// A sprite sub-rectangle at its own size with its top left at (x, y).
void drawAtOwnSize(QMGraphics* g, QMSprite* img, const UIrect& r, float x, float y)
{
    g->drawSpriteCoords(img, x, y, x + r.w, y + r.h, r.x, r.y, r.x + r.w, r.y + r.h);
}

} // namespace

int liveRocketFrames() { return rocketFramePool().live(); }

// --- RocketStack -------------------------------------------------------------

void* RocketStack::operator new(std::size_t size) { return rocketStackPool().take(size); }
void RocketStack::operator delete(void* p, std::size_t size) { rocketStackPool().give(p, size); }

void RocketStack::raiseGlow() { glowTarget = std::min(glowTarget + 0.1f, 1.0f); }

bool RocketStack::update(float dt, int feed)
{
    if (glow < glowTarget)
        glow = std::min(glow + dt, glowTarget);
    else if (glow > glowTarget)
        glow = std::max(glow - dt, glowTarget);
    return Stack::update(dt, feed);
}

// --- PushIn_Rocket -------------------------------------------------------------

PushIn_Rocket::PushIn_Rocket(int index) : PushIn(index)
{
    tubeLift = 12;
    waitingLift = 32;
}

void PushIn_Rocket::draw(QMGraphics* g)
{
    if (!g)
        return;
    QMSprite* img = boardart::image(uires::img::IMG_TUBE);
    const UIrect* back = boardart::rect(uires::rect::RECT_TUBE);
    const UIrect* front = boardart::rect(uires::rect::RECT_TUBE_FRONT);
    const UIrect* cap = boardart::rect(uires::rect::RECT_TUBE_CAP);
    const UIrect* highlight = boardart::rect(uires::rect::RECT_TUBE_HIGHLIGHT);
    const float H = LevelState::tileHeight;

    if (img && back)
        drawAtOwnSize(g, img, *back, x - back->w / 2, y + H / 2);

    auto passes = [&] {
        waiting->drawBack(g);
        tube->drawBack(g);
        waiting->draw(g);
        tube->draw(g);
    };
    if (back) {
        // The tiles show only inside the tube: its width, down to half a tube
        // below its foot.
        int cx, cy, cw, ch;
        g->getClipRect(cx, cy, cw, ch);
        const int left = static_cast<int>(x - back->w / 2);
        const int width = static_cast<int>(back->w);
        const int height = static_cast<int>(1.5f * back->h + y - 4);
        // The tiles are drawn twice over under the same clip, which makes the
        // glass-covered tiles as bright as those on the board.
        if (g->setClipRect(left, cy, width, height))
            passes();
        if (g->setClipRect(left, cy, width, height))
            passes();
        g->setClipRect(cx, cy, cw, ch);
    } else {
        passes();
    }

    if (img && front)
        drawAtOwnSize(g, img, *front, x - front->w / 2, y + H / 2 - 8);
    if (img && cap)
        drawAtOwnSize(g, img, *cap, x - 16, y + H / 2 - 11);
    if (img && highlight && glow > 0) {
        const float hx = x - 16, hy = y + H / 2 - 11;
        g->drawSpriteCoordsColour(img, whiteWithAlpha(std::min(glow, 1.0f)), hx, hy, hx + highlight->w,
                                  hy + highlight->h, highlight->x, highlight->y, highlight->x + highlight->w,
                                  highlight->y + highlight->h);
    }
}

// --- RocketFrame ---------------------------------------------------------------

void* RocketFrame::operator new(std::size_t size) { return rocketFramePool().take(size); }
void RocketFrame::operator delete(void* p, std::size_t size) { rocketFramePool().give(p, size); }

RocketFrame::RocketFrame(float w, float h, float unused) : StackFrame(w, h, unused) {}

Stack* RocketFrame::makeColumn() { return new RocketStack; }

PushIn* RocketFrame::makeFeeder(int column) { return new PushIn_Rocket(column); }

Stack* RocketFrame::pushingColumn() const
{
    for (Stack* c = firstColumn; c; c = c->rightColumn)
        if (c->pushIn && c->pushIn->isPushing())
            return c;
    return firstColumn;
}

bool RocketFrame::update(float dt)
{
    const bool ok = StackFrame::update(dt);

    // The motor runs while the followed tube pushes; a push starting or
    // ending sounds it once, whichever tubes move together.
    const Stack* followed = pushingColumn();
    const bool running = followed && followed->pushIn && followed->pushIn->pushing;
    if (running != motorRunning_)
        boardFx()->sound(Sfx::Motor, kMotorVolume, 1);
    motorRunning_ = running;

    // A lamp brightens on every completion pass while a rocket leaves from
    // the bottom of its column.
    if (completionEnabled && ok)
        for (Stack* c = firstColumn; c; c = c->rightColumn)
            if (c->bottom && (c->bottom->flags & Tile::Popping))
                if (auto* r = dynamic_cast<RocketStack*>(c))
                    r->raiseGlow();
    return ok;
}

void RocketFrame::drawRails(QMGraphics* g, bool upper)
{
    QMSprite* strip = boardart::baseImage(boardart::TubeBands);
    const UIrect* r = boardart::rect(upper ? uires::rect::RECT_BAND_UPPER : uires::rect::RECT_BAND_LOWER);
    QMSprite* lampSheet = boardart::image(uires::img::IMG_SUN);
    const UIrect* lamp = boardart::rect(uires::rect::RECT_LAMP);

    // Strip ends: a dark additive edge on the left, a light one on the right.
    if (strip && r) {
        // Each strip shows its rectangle's whole height, stretched to its span.
        const float top = y + (upper ? kUpperTop : kLowerTop), bottom = upper ? y : y + kLowerBottom;
        const float dir = upper ? -1.0f : 1.0f;
        const float v0 = r->y, v1 = r->y + r->h;
        auto stripSpan = [&](Stack* c, float& x0, float& x1) {
            x0 = c->baseX - kStripHalf;
            x1 = c->baseX + (c == lastColumn ? kLastStripRight : kStripHalf);
        };
        float u = 5 * r->w;
        for (Stack* c = lastColumn; c; c = c->leftColumn) {
            float x0, x1;
            stripSpan(c, x0, x1);
            const float lift = dir * kPartPx * pushProgress(c);
            g->drawSpriteCoords(strip, x0, top + lift, x1, bottom + lift, u - (x1 - x0), v0, u, v1);
            u -= x1 - x0;
        }
        const int savedBlend = strip->blendMode;
        u = 5 * r->w;
        for (Stack* c = lastColumn; c; c = c->leftColumn) {
            float x0, x1;
            stripSpan(c, x0, x1);
            const float lift = dir * kPartPx * pushProgress(c);
            const float u0 = u - (x1 - x0);
            strip->blendMode = 2;
            g->drawSpriteCoordsColour(strip, 0xFF404040u, x0, top + lift, x0 + kStrokePx, bottom + lift, u0, v0,
                                      u0 + kStrokePx, v1);
            strip->blendMode = 1;
            g->drawSpriteCoordsColour(strip, 0xFFC0C0C0u, x1 - kStrokePx, top + lift, x1, bottom + lift, u - kStrokePx,
                                      v0, u, v1);
            u = u0;
        }
        strip->blendMode = savedBlend;
    }

    // The lamps, split across the rail: the upper half rides up with the
    // upper strip, the lower half (stretched a little) down with the lower.
    if (lampSheet && lamp) {
        const float halfH = lamp->h / 2;
        for (Stack* c = lastColumn; c; c = c->leftColumn) {
            const float p = pushProgress(c);
            const uint32_t colour = whiteWithAlpha(0.5f + 0.5f * lampGlow(c));
            const float x0 = c->baseX - lamp->w / 2, x1 = c->baseX + lamp->w / 2;
            if (upper)
                g->drawSpriteCoordsColour(lampSheet, colour, x0, c->baseY - halfH - kPartPx * p, x1,
                                          c->baseY - kPartPx * p, lamp->x, lamp->y, lamp->x + lamp->w, lamp->y + halfH);
            else
                g->drawSpriteCoordsColour(lampSheet, colour, x0, c->baseY - 4 + kPartPx * p, x1,
                                          c->baseY + halfH + kPartPx * p, lamp->x, lamp->y + halfH, lamp->x + lamp->w,
                                          lamp->y + lamp->h);
        }
    }
}

void RocketFrame::drawTilePasses(QMGraphics* g)
{
    int n = 0;
    for (Stack* c = firstColumn; c && n < kMaxColumns; c = c->rightColumn)
        drawRowCursor[n++] = c->bottom;
    const float scale = lastColumn ? lastColumn->scale : 1.0f;
    auto isCell = [](const SubImage* cell, const Tile* t) { return cell && t && t->cell == cell; };
    // Lower rows first across all columns, so that tall and wide pieces
    // overlap the way they stand. A pass that reaches no tile draws nothing,
    // so the row jumps straight to the lowest tile still waiting.
    float r = 0;
    for (;;) {
        bool any = false;
        float lowest = INFINITY;
        for (int i = n; i-- > 0;) {
            Tile* t = drawRowCursor[i];
            if (!t)
                continue;
            any = true;
            if (t->row > r) {
                lowest = std::min(lowest, t->row);
                continue;
            }
            const SubImage* cell = t->cell;
            const bool continuesBelow = cell && (isCell(cell->nextRow, t->down) || isCell(cell->altNextRow, t->down));
            if (!continuesBelow)
                t->drawBack(g, 0, 0, scale);
            if (cell && (isCell(cell->prevRow, t->up) || isCell(cell->altPrevRow, t->up)))
                t->up->drawBack(g, 0, 0, scale);
        }
        if (!any)
            break;
        bool drew = false;
        for (int i = n; i-- > 0;) {
            Tile* t = drawRowCursor[i];
            if (!t || t->row > r)
                continue;
            t->draw(g, 0, 0, scale);
            drawRowCursor[i] = t->up;
            drew = true;
        }
        if (drew)
            r += 1;
        else
            r = std::max(r + 1, std::ceil(lowest));
    }
}

void RocketFrame::draw(QMGraphics* g)
{
    if (!g)
        return;
    const Stack* followed = pushingColumn();
    if (followed && followed->pushIn) {
        int cx, cy, cw, ch;
        g->getClipRect(cx, cy, cw, ch);
        const int left = static_cast<int>(x - width / 2);
        const int w = static_cast<int>(width + 8);
        if (g->setClipRect(left, static_cast<int>(y + kUpperTop), w, kUpperClipHeight))
            drawRails(g, true);
        g->setClipRect(cx, cy, cw, ch);
        for (Stack* c = lastColumn; c; c = c->leftColumn)
            if (c->pushIn)
                c->pushIn->draw(g);
        if (g->setClipRect(left, static_cast<int>(y + kUpperTop), w, kLowerClipHeight))
            drawRails(g, false);
        g->setClipRect(cx, cy, cw, ch);
    }
    drawOverlay(g, uires::wid::W_TUBE_BACK);
    for (Stack* c = lastColumn; c; c = c->leftColumn)
        if (c->pushIn)
            c->pushIn->draw(g);
    drawTilePasses(g);
    drawOverlay(g, uires::wid::W_TUBE_FRONT);
}
