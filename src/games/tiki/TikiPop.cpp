/*
 * Keeps the tower of finished tikis: pops fly in along a curve, are stacked at the end of a linked
 * list, and a run of equal kinds at the top is reported through a hook. Each update moves the
 * sink, drops tikis that have slid below the screen, lands arrivals, scans for a run and then
 * places the tower, so later stages work on the list that earlier ones have settled. Flying pops
 * and landed ones share the same placing method, land. The rows in towerHeight must match the
 * list, because they set where the next flight ends.
 */
#include "games/tiki/TikiPop.h"

#include <cmath>

#include "engine/Random.h"
#include "puzzle/BoardArt.h"
#include "puzzle/BoardFx.h"
#include "puzzle/GameManager.h"
#include "puzzle/Pool.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Tile.h"
#include "puzzle/TilePicture.h"
#include "render/QMGraphics.h"
#include "ui/UINames.h"
#include "ui/UIwidget.h"

namespace {

BlockPool<sizeof(TikiPop), 16>& tikiPopPool()
{
    // Built on the first allocation rather than at program start, so a pop can be created whatever
    // the order of static initialization.
    static BlockPool<sizeof(TikiPop), 16> pool;
    return pool;
}

constexpr int kBigRed = 0x3008;
constexpr float kTowerX = 80, kTowerTop = 470;
// A tower pop below this line (its centre less half its height) is dropped.
constexpr float kDropLine = 580;
constexpr int kClipBottom = 530;

// Cubic Bezier with end points a and d: t = 0 gives a and t = 1 gives d, with b and c only pulling
// the curve.
float cubic(float a, float b, float c, float d, float t)
{
    const float u = 1 - t;
    return u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d;
}

// The generator's own formula on a sequence of the tower's: a draw in [0, 1).
float sparkDraw(uint32_t& seed)
{
    // Unsigned arithmetic wraps, which the sequence relies on. From seed 1 the new seed is
    // 1103527590, whose bits 16 to 30 are 16838, so the draw is about 0.514.
    seed = seed * 1103515245u + 12345u;
    return static_cast<float>((seed >> 16) & 0x7FFF) / 32768.0f;
}

void deleteList(TikiPop*& list)
{
    while (list) {
        TikiPop* p = list;
        // The link is read before the delete, since it lives in the pop being freed.
        list = static_cast<TikiPop*>(p->next);
        delete p;
    }
}

} // namespace

void* TikiPop::operator new(std::size_t size) { return tikiPopPool().take(size); }
void TikiPop::operator delete(void* p, std::size_t size) { tikiPopPool().give(p, size); }

int TikiPop::height() const
{
    const int n = static_cast<int>(tileCount);
    // Four Big Red tiles count as two rows. The test uses pictureKind because kind turns to -1
    // once a run has fired, which would change the height afterwards.
    return pictureKind == kBigRed ? n / 2 : n;
}

bool TikiPop::land(float dt, float dx, float towerOffset)
{
    if (!started) {
        started = 1;
        kind = tiles && tiles->cell ? tiles->cell->pictureId : 0;
        pictureKind = kind;
        if (tileCount > 0) {
            // The pop is held by the middle of its bottom edge: the mean x of its tiles and their
            // largest y, as y grows downwards.
            float sx = 0, bottom = -1e9f;
            for (Tile* t = tiles; t; t = t->up) {
                sx += t->x;
                bottom = std::fmax(bottom, t->y);
            }
            centre[0] = sx / static_cast<float>(tileCount);
            centre[1] = bottom;
            startCentre[0] = centre[0];
            startCentre[1] = centre[1];
            holdTilesFromCentre();
        }
        from[0] = centre[0];
        from[1] = centre[1];
        to[0] = kTowerX;
        to[1] = kTowerTop;
        // Both control points lie 500 above their end of the curve. From x = 400 the offsets are
        // 160 and -160, so the arc first swings out to the right and comes in from the left.
        ctrl1[0] = (centre[0] - kTowerX) / 2;
        ctrl1[1] = -500;
        ctrl2[0] = (kTowerX - centre[0]) / 2;
        ctrl2[1] = -500;
    }
    // Set anew on each call, because the tower may grow or sink during the flight.
    to[1] = kTowerTop - towerOffset;
    if (timeLeft > 0)
        timeLeft = std::fmax(timeLeft - dt, 0.0f);
    const float s = 1 - timeLeft;
    // The place is computed from the fixed start each time and dx is added last, so the shake does
    // not build up from step to step.
    centre[0] = cubic(from[0], from[0] + ctrl1[0], to[0] + ctrl2[0], to[0], s) + dx;
    centre[1] = cubic(from[1], from[1] + ctrl1[1], to[1] + ctrl2[1], to[1], s);
    angle = timeLeft * 360;
    scale = scaleFrom + scaleDelta * (1 - (duration > 0 ? timeLeft / duration : 0.0f));
    alpha = 1;
    return timeLeft > 0;
}

// ---- The manager ----

TikiPopMgr::~TikiPopMgr() { TikiPopMgr::clear(); }

void TikiPopMgr::clear()
{
    PopMgr::clear();
    deleteList(tower);
    towerHeight = 0;
    shakeTime = shake = sink = sinkTarget = sinkSpeed = 0;
    sparkSeed = kSparkSeed;
}

Pop* TikiPopMgr::beginPop(int key)
{
    Pop* p = PopMgr::beginPop(key);
    // The target scale of half size must match the half tile height that update uses for a tower
    // row.
    p->setScale(1, 0.5f);
    if (currentGameManager)
        currentGameManager->addCombo();
    return p;
}

void TikiPopMgr::update(float dt)
{
    const float half = LevelState::tileHeight * 0.5f;
    if (!tower)
        sinkTarget = sink = 0;
    if (sinkTarget < sink) {
        shakeTime = 0.5f;
        shake = 2;
        sink -= sinkSpeed * dt;
        if (sink <= sinkTarget) {
            sink = sinkTarget;
            sinkSpeed = 0;
        } else {
            sinkSpeed += 100 * dt;
        }
    } else {
        // A target above the present sink is taken at once; only the way down is animated.
        sink = sinkTarget;
    }
    while (tower) {
        const int h = tower->height();
        const float f = static_cast<float>(h) * half;
        if (!(tower->centre[1] - f - sink > kDropLine))
            break;
        TikiPop* gone = tower;
        tower = static_cast<TikiPop*>(gone->next);
        delete gone;
        towerHeight -= h;
        // Removing the bottom pop takes f off the offset of all the others, so sink and target
        // both gain f and nothing jumps. With f = 80, a sink of -100 and a target of -150 become
        // -20 and -70.
        sink += f;
        sinkTarget += f;
    }
    if (shakeTime > 0) {
        shakeTime -= dt;
        shake *= 0.9f;
    }
    // Each offset lies between -shake and shake. Both are drawn in every step, so the count of
    // random draws does not depend on the shaking.
    const float sx = 2 * unitRand() * shake - shake;
    const float sy = 2 * unitRand() * shake - shake;
    if (UIwidget* frame = boardart::tree(uires::tree::TREE_TIKI_TOWER)) {
        frame->x = 2 + sx;
        frame->y = 443 + sy;
    }

    // Landing: arrived pops go onto the top of the tower.
    for (Pop** at = &active; *at;) {
        auto* p = static_cast<TikiPop*>(*at);
        if (p->land(dt, 0, static_cast<float>(towerHeight) * half + sink)) {
            at = &p->next;
            continue;
        }
        *at = p->next;
        // The pop becomes the tower's last link, so its old link into the flying list has to go
        // first.
        p->next = nullptr;
        boardFx()->splash(p->centre[0], p->centre[1]);
        shakeTime = 0.5f;
        shake = 2;
        TikiPop** end = &tower;
        while (*end)
            end = reinterpret_cast<TikiPop**>(&(*end)->next);
        *end = p;
        towerHeight += p->height();
    }

    // The run at the top of the tower: its first pop (null when the run
    // reaches down to the bottom) sparkles until the run fires.
    TikiPop* runStart = nullptr;
    if (tower) {
        int v = tower->kind, run = 0;
        TikiPop* before = nullptr;
        TikiPop* prev = nullptr;
        for (TikiPop* p = tower; p; prev = p, p = static_cast<TikiPop*>(p->next)) {
            if (p->kind == v && !p->used) {
                ++run;
            } else {
                // A used pop starts a new run but still sets v. After two of a kind have fired,
                // the upper one keeps its kind, so a third one landing on it makes a run of two
                // again.
                run = 1;
                runStart = p;
                before = prev;
                v = p->kind;
            }
        }
        if (before) {
            sinkSpeed = 100;
            float below = 0;
            for (TikiPop* p = tower; p; p = static_cast<TikiPop*>(p->next)) {
                below += static_cast<float>(p->height()) * half;
                if (p == before)
                    break;
            }
            // Lowers everything beneath the run out of the way but for 8 pixels. If 80 pixels lie
            // below, the target is -72 and the run's first pop rests at 470 - (80 - 72) = 462.
            sinkTarget = 8 - below;
        } else {
            sinkTarget = 0;
        }
        if (run >= 2) {
            if (tikiRunHook)
                tikiRunHook(runStart ? runStart : tower);
            // Marking all pops as used keeps this run from firing again in the next step.
            for (TikiPop* p = tower; p; p = static_cast<TikiPop*>(p->next)) {
                p->used = 1;
                if (p->next)
                    p->kind = -1;
            }
            runStart = nullptr;
        }
    }

    // Placing the tower; from the run's first pop up (the whole tower while
    // it sinks) the tikis sparkle.
    float o = 0;
    bool sparkling = false;
    for (TikiPop* p = tower; p; p = static_cast<TikiPop*>(p->next)) {
        if ((!runStart && sink >= 1) || p == runStart)
            sparkling = true;
        // Landed pops have no time left, so land puts them straight at the curve's end; o counts
        // the rows beneath.
        p->land(dt, sx, sink + sy + o * half);
        o += static_cast<float>(p->height());
        if (sparkling && sparkDraw(sparkSeed) < 0.5f) {
            float draws[5];
            for (float& d : draws)
                d = sparkDraw(sparkSeed);
            boardFx()->towerSpark(p->centre[0], p->centre[1], draws);
        }
    }
}

void TikiPopMgr::drawFront(QMGraphics* g)
{
    if (!g)
        return;
    int cx, cy, cw, ch;
    g->getClipRect(cx, cy, cw, ch);
    if (g->setClipRect(0, 0, 800, kClipBottom))
        for (Pop* p = tower; p; p = p->next)
            p->draw(g);
    // The clip that hides sinking tikis ends here, so that flying ones are not cut off at the
    // tower's base.
    g->setClipRect(cx, cy, cw, ch);
    for (Pop* p = active; p; p = p->next)
        p->draw(g);
    if (UIwidget* front = boardart::widget(uires::tree::TREE_TIKI_TOWER, uires::wid::W_TIKI_TOWER_FRONT)) {
        // Made visible for this one draw, over the tikis, and hidden again afterwards.
        front->flags |= UIwidget::FlagVisible;
        front->draw(g);
        front->flags &= ~UIwidget::FlagVisible;
    }
}
