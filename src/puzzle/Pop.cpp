/*
 * Shows a completed picture as a growing, fading copy of its tiles, detached from the board, and
 * runs the explosions beside it. A manager collects tile copies into an open pop, parks it in its
 * pending list, and on a start by key moves it to the active list, where each step advances it
 * until its time is up and it is deleted. Managers stay idle until registered: updating, drawing
 * and the busy test walk the registered list, while explosions have a list of their own. Clearing
 * the pops also empties that registration, so managers must be registered again before they run.
 */
#include "puzzle/Pop.h"

#include <cmath>
#include <vector>

#include "puzzle/BoardArt.h"
#include "puzzle/BoardFx.h"
#include "puzzle/Pool.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Tile.h"
#include "puzzle/TilePicture.h"
#include "render/QMGraphics.h"
#include "render/QMSprite.h"

namespace {

BlockPool<sizeof(Pop), 16>& popPool()
{
    static BlockPool<sizeof(Pop), 16> pool;
    return pool;
}

BlockPool<sizeof(Explosion), 16>& explosionPool()
{
    static BlockPool<sizeof(Explosion), 16> pool;
    return pool;
}

// Keys are cut to 16 bits both when stored and when searched, so a large key still finds its pop:
// 40000 becomes -25536 on both sides. Keys 65536 apart count as the same key.
int16_t low16(int key) { return static_cast<int16_t>(key & 0xFFFF); }

void deletePopList(Pop*& list)
{
    while (list) {
        Pop* p = list;
        list = p->next;
        delete p;
    }
}

// Unlinks the first pop of the list with the key; null when none has it.
Pop* unlinkKey(Pop*& list, int key)
{
    const int16_t k = low16(key);
    // Walking the links rather than the pops lets the head be removed like any other entry. The
    // removed pop's next is nulled, so the caller receives a lone pop that it must relink or
    // delete.
    for (Pop** at = &list; *at; at = &(*at)->next)
        if ((*at)->key == k) {
            Pop* p = *at;
            *at = p->next;
            p->next = nullptr;
            return p;
        }
    return nullptr;
}

bool anyEffectsRunning() { return boardFx()->effectsBusy(); }

} // namespace

// ---- Pop ----

void* Pop::operator new(std::size_t size) { return popPool().take(size); }
void Pop::operator delete(void* p, std::size_t size) { popPool().give(p, size); }

Pop::Pop(int k) : key(low16(k)) {}

Pop::~Pop()
{
    // The next tile is read and the chain links are cut before the delete, so the copy's
    // destructor sees no neighbours.
    while (tiles) {
        Tile* t = tiles;
        tiles = t->up;
        t->up = t->down = nullptr;
        delete t; // the copy's destructor clears its board tile's link
    }
}

void Pop::addTile(Tile* copy)
{
    if (!copy)
        return;
    centre[0] += copy->x;
    centre[1] += copy->y;
    ++tileCount;
    // The sort key puts rows first and x second, with the largest at the head: a copy at (60, 80)
    // gets 64060 and comes before one at (100, 40) with 32100. Following up therefore goes from
    // the bottom of the picture to its top, and a copy with an equal key goes behind those already
    // there.
    copy->popProgress = copy->y * 800 + copy->x;
    Tile** at = &tiles;
    Tile* prev = nullptr;
    while (*at && (*at)->popProgress >= copy->popProgress) {
        prev = *at;
        at = &(*at)->up;
    }
    copy->up = *at;
    copy->down = prev;
    if (*at)
        (*at)->down = copy;
    *at = copy;
}

// Turns the copies' positions into offsets from the centre and measures the box around them. It
// must run once per pop, as a second pass would subtract the centre again; the started flag in
// update sees to that.
void Pop::holdTilesFromCentre()
{
    bounds[0] = bounds[1] = 10000;
    bounds[2] = bounds[3] = -10000;
    for (Tile* t = tiles; t; t = t->up) {
        t->x -= centre[0];
        t->y -= centre[1];
        bounds[0] = std::fmin(bounds[0], t->x);
        bounds[1] = std::fmin(bounds[1], t->y);
        bounds[2] = std::fmax(bounds[2], t->x);
        bounds[3] = std::fmax(bounds[3], t->y);
    }
}

bool Pop::update(float dt)
{
    if (!started) {
        started = 1;
        // The centre is worked out from where the copies stand at the first step, replacing the
        // sums addTile gathered. It lies half a tile above their mean y: copies at (100, 200) and
        // (140, 200) with a tile height of 40 give (120, 180) and offsets (-20, 20) and (20, 20).
        // A pop without tiles skips this, which avoids a division by zero.
        if (tileCount > 0) {
            float sx = 0, sy = 0;
            for (Tile* t = tiles; t; t = t->up) {
                sx += t->x;
                sy += t->y - LevelState::tileHeight * 0.5f;
            }
            centre[0] = sx / static_cast<float>(tileCount);
            centre[1] = sy / static_cast<float>(tileCount);
            startCentre[0] = centre[0];
            startCentre[1] = centre[1];
            holdTilesFromCentre();
        }
    }
    timeLeft -= dt;
    if (timeLeft <= 0)
        timeLeft = 0;
    // Progress runs from 0 to 1 and opacity falls with it: with a duration of 0.5 and 0.375 left,
    // p is 0.25 and alpha 0.75. A duration of zero counts as finished at once.
    const float p = duration > 0 ? 1 - timeLeft / duration : 1.0f;
    scale = scaleFrom + scaleDelta * p;
    alpha = 1 - p;
    return timeLeft > 0;
}

void Pop::draw(QMGraphics* g)
{
    // Before the first update the copies still hold absolute positions, and adding the centre to
    // them would draw them in the wrong place.
    if (!started)
        return;
    const float a = -angle * 0.017453292f;
    const float c = std::cos(a), s = std::sin(a);
    for (Tile* t = tiles; t; t = t->up)
        if (t->cell)
            t->cell->drawTransformed(g, t->x, t->y, centre[0], centre[1], c, s, scale * scaleX, scale * scaleY, alpha);
}

// ---- PopMgr ----

PopMgr::~PopMgr() { PopMgr::clear(); }

void PopMgr::clear()
{
    delete current;
    current = nullptr;
    deletePopList(pending);
    deletePopList(active);
}

Pop* PopMgr::beginPop(int key)
{
    // A pop left open by a begin without an end is not kept alive.
    delete current;
    current = makePop(key);
    return current;
}

// The open pop owns the copy, and the board tile is linked to it as its follower. Without an open
// pop, or when no copy could be made, the board tile is left untouched.
void PopMgr::addTile(Tile* boardTile)
{
    if (!current || !boardTile)
        return;
    Tile* copy = boardTile->clone(true);
    if (!copy)
        return;
    current->addTile(copy);
    boardTile->setFollower(copy);
}

void PopMgr::endPop()
{
    if (!current)
        return;
    // Pending pops wait newest first: a start by key finds the newest match.
    current->next = pending;
    pending = current;
    current = nullptr;
}

// Starts one pop per call. With two pending under the same key the newer goes first and the older
// waits for another start; an unknown key does nothing.
void PopMgr::startPop(int key)
{
    if (Pop* p = unlinkKey(pending, key)) {
        p->next = active;
        active = p;
    }
}

void PopMgr::cancelPop(int key) { delete unlinkKey(pending, key); }

// Hands the pop over to the caller, since no list of the manager holds it any more; null when no
// pending pop has the key.
Pop* PopMgr::takePop(int key) { return unlinkKey(pending, key); }

void PopMgr::update(float dt)
{
    // The link only advances past a pop that goes on; after a removal it already points at the
    // next one.
    for (Pop** at = &active; *at;) {
        Pop* p = *at;
        if (p->update(dt)) {
            at = &p->next;
        } else {
            *at = p->next;
            delete p;
        }
    }
}

void PopMgr::drawFront(QMGraphics* g)
{
    for (Pop* p = active; p; p = p->next)
        p->draw(g);
}

int PopMgr::pendingCount() const
{
    int n = 0;
    for (Pop* p = pending; p; p = p->next)
        ++n;
    return n;
}

int PopMgr::activeCount() const
{
    int n = 0;
    for (Pop* p = active; p; p = p->next)
        ++n;
    return n;
}

Pop* ExpandingPopMgr::makePop(int key)
{
    Pop* p = new Pop(key);
    p->setTime(0.5f);
    p->setScale(1, 2);
    return p;
}

void ExpandingPopMgr::drawFront(QMGraphics* g)
{
    for (Pop* p = active; p; p = p->next)
        p->draw(g);
}

Pop* FruitPopMgr::makePop(int key)
{
    Pop* p = new Pop(key);
    p->setTime(0.5f);
    p->setScale(1, 2);
    return p;
}

// The behind flag splits the active pops between this pass and drawFront, so each is drawn in
// exactly one of them.
void FruitPopMgr::drawBehind(QMGraphics* g)
{
    for (Pop* p = active; p; p = p->next)
        if (p->behind)
            p->draw(g);
}

void FruitPopMgr::drawFront(QMGraphics* g)
{
    for (Pop* p = active; p; p = p->next)
        if (!p->behind)
            p->draw(g);
}

// ---- Explosion ----

void* Explosion::operator new(std::size_t size) { return explosionPool().take(size); }
void Explosion::operator delete(void* p, std::size_t size) { explosionPool().give(p, size); }

// Fires its opening effect on the first step and throws its debris on the last, then returns false
// so that updatePops deletes it. Progress grows by 4 per second, so a full run from 0 to 1 takes a
// quarter of a second.
bool Explosion::update(float dt)
{
    if (!fired) {
        fired = true;
        boardFx()->explosionFire(x, y, size);
    }
    progress += 4 * dt;
    if (progress > 1) {
        boardFx()->explosionDebris(x, y, 200);
        boardFx()->explosionDebris(x, y, 150);
        // Larger explosions throw more debris, with a fractional size rounded up: size 2.5 adds
        // three bursts to the two above, and size 0 adds none.
        for (int k = 0; static_cast<float>(k) < size; ++k)
            boardFx()->explosionDebris(x, y, 150);
        return false;
    }
    return true;
}

void Explosion::draw(QMGraphics* g)
{
    QMSprite* image = boardart::image(boardart::ExplosionFlash);
    if (!image || !g)
        return;
    // The flash swells until halfway and shrinks again, while its opacity falls throughout. At
    // size 1 and progress 0.5, m is 0.5 and f is 2, so the image is drawn at twice its own size
    // with an alpha of 127.
    const float m = progress <= 0.5f ? progress : 1 - progress;
    const float f = (1 + 2 * m) * (0.5f * size + 0.5f);
    const float iw = static_cast<float>(image->width), ih = static_cast<float>(image->height);
    const float hw = iw * 0.5f * f, hh = ih * 0.5f * f;
    const float a = std::fmin(std::fmax(1 - progress, 0.0f), 1.0f);
    const uint32_t colour = (static_cast<uint32_t>(a * 255) << 24) | 0x00FFFFFFu;
    g->setBlendMode(18);
    g->drawSpriteCoordsColour(image, colour, x - hw, y - hh, x + hw, y + hh, 0, 0, iw, ih);
}

// ---- Registry ----

namespace {

struct GamePopMgr {
    PopMgr** slot;
    PopMgr* (*make)();
};

// The table is built on first use, so a static initialiser in another source file can register
// before this file's own statics are set up.
std::vector<GamePopMgr>& gamePopMgrs()
{
    static std::vector<GamePopMgr> table;
    return table;
}

std::vector<PopEffects>& popEffects()
{
    static std::vector<PopEffects> table;
    return table;
}

} // namespace

void registerPopEffects(PopEffects effects) { popEffects().push_back(effects); }

bool registerGamePopMgr(PopMgr** slot, PopMgr* (*make)())
{
    gamePopMgrs().push_back({slot, make});
    return true;
}

void destroyPopMgrs()
{
    // The managers have to leave the registered list before they are deleted, or the list would
    // keep pointing at freed memory. Nulling each slot afterwards makes a repeated call harmless.
    clearPops();
    for (PopMgr** m : {&expandingPopMgr, &fruitPopMgr}) {
        delete *m;
        *m = nullptr;
    }
    for (const GamePopMgr& g : gamePopMgrs()) {
        delete *g.slot;
        *g.slot = nullptr;
    }
    defaultPopMgr = nullptr;
}

// Old managers are destroyed first, so calling this again leaks none. The new ones are not
// registered yet and there is no default until registerPopMgr is called.
void createPopMgrs()
{
    destroyPopMgrs();
    expandingPopMgr = new ExpandingPopMgr;
    fruitPopMgr = new FruitPopMgr;
    for (const GamePopMgr& g : gamePopMgrs())
        *g.slot = g.make();
}

PopMgr* registerPopMgr(PopMgr* mgr)
{
    if (!mgr)
        return nullptr;
    // Linking a manager twice would turn the list into a loop, so a repeated registration changes
    // nothing there. New managers go to the head, which means the latest registered is updated and
    // drawn first.
    if (!mgr->registered) {
        mgr->nextMgr = popMgrList;
        popMgrList = mgr;
        mgr->registered = true;
    }
    // The first manager registered stays the default until clearPops resets it.
    if (!defaultPopMgr)
        defaultPopMgr = mgr;
    return mgr;
}

// Drops the open, pending and active pops of the registered managers and unregisters them, but
// does not delete the managers themselves.
void clearPops()
{
    defaultPopMgr = nullptr;
    while (popMgrList) {
        PopMgr* m = popMgrList;
        m->clear();
        popMgrList = m->nextMgr;
        m->nextMgr = nullptr;
        m->registered = false;
    }
    while (explosionList) {
        Explosion* e = explosionList;
        explosionList = e->next;
        delete e;
    }
    boardFx()->clearFireworkLines();
}

void updatePops(float dt)
{
    for (PopMgr* m = popMgrList; m; m = m->nextMgr)
        m->update(dt);
    for (Explosion** at = &explosionList; *at;) {
        Explosion* e = *at;
        if (e->update(dt)) {
            at = &e->next;
        } else {
            *at = e->next;
            delete e;
        }
    }
    for (const PopEffects& e : popEffects())
        if (e.update)
            e.update(dt);
    boardFx()->updateFragmentPools(dt);
}

void drawPopsBehind(QMGraphics* g)
{
    for (PopMgr* m = popMgrList; m; m = m->nextMgr)
        m->drawBehind(g);
}

void drawPopsFront(QMGraphics* g)
{
    for (const PopEffects& e : popEffects())
        if (e.drawFront)
            e.drawFront(g);
    for (PopMgr* m = popMgrList; m; m = m->nextMgr)
        m->drawFront(g);
    for (Explosion* e = explosionList; e; e = e->next)
        e->draw(g);
    // Explosion::draw leaves blend mode 18 set, so the mode is changed here before anything else
    // draws.
    if (g) {
        g->setBlendMode(16);
        g->setBlendMode(8);
    }
}

bool isFxBusy()
{
    for (PopMgr* m = popMgrList; m; m = m->nextMgr)
        if (m->busy())
            return true;
    return anyEffectsRunning();
}

// The list owns the explosion. The returned pointer is good only until updatePops finishes it or
// clearPops runs, and nothing fires before its first update.
Explosion* addExplosion(float x, float y, float size)
{
    auto* e = new Explosion;
    e->x = x;
    e->y = y;
    e->size = size;
    e->next = explosionList;
    explosionList = e;
    return e;
}

int liveExplosions()
{
    int n = 0;
    for (Explosion* e = explosionList; e; e = e->next)
        ++n;
    return n;
}
