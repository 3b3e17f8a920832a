/*
 * Runs a column's feeder with two small stacks: tube holds the piece to push next, waiting the one
 * after it. Before each step the column sets x and y; a piece then settles, is lifted to the mouth
 * and rises row by row. On the one step where update answers true, the column must take the tube's
 * tiles; the emptied tube then sinks back and takes over the waiting piece. Placing a stack only
 * sets its base, so its tiles move on the screen at the next update of that stack.
 */
#include "puzzle/PushIn.h"

#include "engine/Random.h"
#include "puzzle/BoardArt.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Stack.h"
#include "puzzle/Tile.h"
#include "render/QMGraphics.h"
#include "render/QMSprite.h"
#include "render/UIrect.h"

PushIn::PushIn(int index) : columnIndex(index), waiting(new Stack), tube(new Stack) {}

PushIn::~PushIn()
{
    delete waiting;
    delete tube;
}

bool PushIn::hasTiles() const { return tube->count > 0; }

// A loaded tube still counts as idle, and raise is not looked at, so this can be true while the
// tube sinks back.
bool PushIn::idle() const { return !pushing && !rising && settle <= 0 && waiting->count == 0; }

void PushIn::placeTube(float bx, float by)
{
    tube->baseX = bx;
    tube->baseY = by;
}

void PushIn::placeWaiting(float bx, float by)
{
    waiting->baseX = bx;
    waiting->baseY = by;
}

void PushIn::load(Tile* chain)
{
    if (!chain)
        return;
    const float H = LevelState::tileHeight;
    tube->insertTiles(chain, 0, 0.0001f, false);
    placeTube(x, y + H * static_cast<float>(tube->count));
    tube->update(0, 0);
    // Settling starts n * settle rows lower and runs at 4 a second at speed 1: three tiles begin
    // about nine rows down and take 0.75 s.
    settle = static_cast<float>(tube->count);
}

void PushIn::loadNext(Tile* chain)
{
    if (!chain)
        return;
    const float H = LevelState::tileHeight;
    waiting->insertTiles(chain, 0, 0.0001f, false);
    placeWaiting(x, y + H * static_cast<float>(waiting->count));
    waiting->update(0, 0);
}

void PushIn::commit()
{
    if (!waiting->bottom)
        return;
    Tile* chain = waiting->bottom;
    // The waiting stack lets go of the chain first; otherwise both stacks would own its tiles and
    // delete them twice.
    waiting->bottom = waiting->top = nullptr;
    waiting->count = 0;
    tube->insertTiles(chain, 0, 0.0001f, false);
    settle = 0;
    placeTube(x, y + LevelState::tileHeight * (static_cast<float>(tube->count) + 0.5f));
    tube->update(0, 0);
}

void PushIn::pushNow()
{
    if (waiting->bottom) {
        Tile* wb = waiting->bottom;
        Tile* wt = waiting->top;
        if (tube->bottom) {
            // The waiting piece goes under the tube's, so both are pushed as one: two waiting
            // tiles get rows 0 and 1, and a tube of three moves to 2, 3 and 4.
            wt->up = tube->bottom;
            tube->bottom->down = wt;
        } else {
            tube->top = wt;
        }
        tube->bottom = wb;
        int r = 0;
        for (Tile* t = tube->bottom; t; t = t->up)
            t->row = static_cast<float>(r++);
        tube->count += waiting->count;
        waiting->bottom = waiting->top = nullptr;
        waiting->count = 0;
        tube->update(0, 0);
    }
    if (tube->bottom) {
        placeTube(x, y);
        pushing = 1;
        pushRequested = 0;
    }
}

bool PushIn::update(float dt)
{
    const float s = speed * dt;
    const float H = LevelState::tileHeight;
    const float n = static_cast<float>(tube->count);
    for (Tile* t = tube->bottom; t; t = t->up)
        t->glintTimer = -10 + 2 * frand(1.0f);

    if (settle > 0) {
        settle -= 4 * s;
        if (settle <= 0) {
            for (Tile* t = tube->bottom; t; t = t->up)
                t->flashTimer = 1;
            settle = 0;
        }
        placeTube(x, y + H * (n * settle + n + 0.5f));
        tube->update(s, 0);
        return false;
    }
    if (rising) {
        const float before = pushedRows;
        pushedRows += 2 * n * s;
        // True on the crossing step alone. Landing exactly on n leaves rising set; the next step,
        // with the tube emptied, clears it.
        const bool done = before < n && pushedRows >= n;
        if (pushedRows > n) {
            pushedRows = 0;
            rising = 0;
            pushing = 0;
        }
        placeTube(x, y + H * (n - pushedRows) - tubeLift);
        placeWaiting(x, y + H * (static_cast<float>(waiting->count) + 0.5f));
        tube->update(s, 0);
        waiting->update(s, 0);
        return done;
    }
    if (pushing && tube->count > 0) {
        raise += 2 * s;
        if (raise >= 1) {
            rising = 1;
            pushedRows = 0;
            raise = 1;
        }
        // At raise 1 this gives y + H * n - tubeLift, the very place where rising starts, so the
        // tube does not jump between the two phases.
        const float tubeY = y + H * ((1 - raise) * 0.5f + n);
        placeTube(x, tubeY - tubeLift * raise);
        placeWaiting(x, (static_cast<float>(waiting->count) + raise * 0.5f) * H + tubeY - waitingLift * raise);
        tube->update(s, 0);
        waiting->update(s, 0);
    } else {
        const float before = raise;
        raise -= s;
        if (raise < 0)
            raise = 0;
        if (before >= 0.25f && raise < 0.25f)
            for (Tile* t = waiting->bottom; t; t = t->up)
                t->flashTimer = 1;
        if (raise == 0 && tube->count == 0 && waiting->count > 0)
            commit();
        const float m = raise <= 0.5f ? 1 - 2 * raise : 0.0f;
        if (tube->count > 0)
            placeTube(x, y + H * (static_cast<float>(tube->count) + 0.5f));
        else
            placeTube(x, y + H * (0.5f + 2 * m));
        tube->update(s, 0);
    }
    // A request made during a push or the sinking stays set until raise is back at 0. The column
    // sees the flag drop and loads the next waiting piece.
    if (pushRequested && tube->count > 0 && !isPushing()) {
        pushNow();
        pushRequested = 0;
    }
    return false;
}

void PushIn::drawBody(QMGraphics* g)
{
    QMSprite* img = boardart::image(boardart::Tube);
    const UIrect* body = boardart::rect(boardart::TubeBody);
    const float H = LevelState::tileHeight;
    if (g && img && body)
        g->drawSpriteCoords(img, x - body->w / 2, y + H / 2, x + body->w / 2, y + H / 2 + body->h, body->x, body->y,
                            body->x + body->w, body->y + body->h);
}

void PushIn::draw(QMGraphics* g)
{
    if (!g)
        return;
    QMSprite* img = boardart::image(boardart::Tube);
    const UIrect* body = boardart::rect(boardart::TubeBody);
    const UIrect* cap = boardart::rect(boardart::TubeCap);
    const float H = LevelState::tileHeight;
    drawBody(g);
    int cx, cy, cw, ch;
    g->getClipRect(cx, cy, cw, ch);
    auto passes = [&] {
        tube->drawBack(g);
        waiting->drawBack(g);
        tube->draw(g);
        waiting->draw(g);
    };
    // Tiles are drawn through two clips, above the tube's place and then within the body's width,
    // so none shows beside the tube below its mouth. The cap goes on last, over them.
    if (g->setClipRect(0, 0, 800, static_cast<int>(y)))
        passes();
    if (body && g->setClipRect(static_cast<int>(x - body->w / 2), 0, static_cast<int>(body->w),
                               static_cast<int>(y + 1.5f * body->h)))
        passes();
    g->setClipRect(cx, cy, cw, ch);
    if (img && cap)
        g->drawSpriteCoords(img, x - cap->w / 2, y + H / 2 - 8, x + cap->w / 2, y + H / 2 - 8 + cap->h, cap->x, cap->y,
                            cap->x + cap->w, cap->y + cap->h);
}
