#pragma once
// Pops: the animated removal of a completed picture. A pop manager receives
// copies of the picture's tiles, holds the pop under the picture's key while
// the board plays its own clear, then runs it or hands it to the controller.
// The registry holds the managers the running level uses; explosions of bomb
// tiles are updated and drawn with the pops.
#include <cstddef>
#include <cstdint>
#include "puzzle/PuzzleReset.h"

class QMGraphics;
class Tile;

class Pop {
public:
    explicit Pop(int key);
    Pop(const Pop&) = delete;
    Pop& operator=(const Pop&) = delete;
    virtual ~Pop();
    virtual bool update(float dt);
    virtual void draw(QMGraphics* g);

    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size);

    void addTile(Tile* copy);
    void setTime(float t) { timeLeft = duration = t; }
    void setScale(float from, float to)
    {
        scaleFrom = from;
        scaleDelta = to - from;
    }

    // Makes every tile's place relative to `centre` and measures their
    // bounds around it, as a pop holds its tiles once it starts.
    void holdTilesFromCentre();

    int behind = 1;
    int started = 0;
    float timeLeft = 1.0f, duration = 1.0f;
    float scaleFrom = 1.0f, scaleDelta = 2.0f;
    float scaleX = 1.0f, scaleY = 1.0f;
    float scale = 1.0f, alpha = 1.0f;
    float angle = 0;
    float startCentre[2] = {0, 0};
    float centre[2] = {0, 0};
    float bounds[4] = {0, 0, 0, 0};
    uint32_t tileCount = 0;
    int16_t key;
    Tile* tiles = nullptr; // linked through Tile::up (next) and Tile::down (prev)
    Pop* next = nullptr;
};

class PopMgr {
public:
    PopMgr() = default;
    PopMgr(const PopMgr&) = delete;
    PopMgr& operator=(const PopMgr&) = delete;
    virtual ~PopMgr();
    virtual void clear();
    virtual Pop* beginPop(int key);
    virtual void addTile(Tile* boardTile);
    virtual void endPop();
    virtual void startPop(int key);
    virtual void cancelPop(int key);
    virtual Pop* takePop(int key);
    virtual void update(float dt);
    virtual void drawBehind(QMGraphics*) {}
    virtual void drawFront(QMGraphics* g);

    // How a tile handed to this manager leaves the board: hidden at once,
    // its pop drawing the picture instead, or shrinking in place; and how
    // much of its clear runs per second.
    virtual bool hidesPoppingTiles() const { return false; }
    virtual float popRate() const { return 2.0f; }

    bool busy() const { return pending || active; }
    int pendingCount() const;
    int activeCount() const;

    PopMgr* nextMgr = nullptr;
    Pop* current = nullptr;
    Pop* pending = nullptr;
    Pop* active = nullptr;
    bool registered = false;

protected:
    // The pop a beginPop makes; kinds replace it.
    virtual Pop* makePop(int key) { return new Pop(key); }
};

class ExpandingPopMgr : public PopMgr {
public:
    void drawFront(QMGraphics* g) override;

protected:
    Pop* makePop(int key) override;
};

// Pops that last half a second and grow to twice their size as they go;
// those marked behind are drawn under the board, the rest over it.
class FruitPopMgr : public PopMgr {
public:
    void drawBehind(QMGraphics* g) override;
    void drawFront(QMGraphics* g) override;

protected:
    Pop* makePop(int key) override;
};

struct Explosion {
    float x = 0, y = 0, size = 0, progress = 0;
    bool fired = false;
    Explosion* next = nullptr;

    bool update(float dt);
    void draw(QMGraphics* g);
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size);
};

// The shared managers (made by createPopMgrs).
inline PopMgr* expandingPopMgr = nullptr;
inline PopMgr* fruitPopMgr = nullptr;
inline PopMgr* popMgrList = nullptr;
inline PopMgr* defaultPopMgr = nullptr;
inline Explosion* explosionList = nullptr;

// Makes the shared managers and one for each game's slot registered with
// registerGamePopMgr; destroyPopMgrs deletes them all and empties the slots.
void createPopMgrs();
void destroyPopMgrs();
PopMgr* registerPopMgr(PopMgr* mgr);
void clearPops();
void updatePops(float dt);
void drawPopsBehind(QMGraphics* g);
void drawPopsFront(QMGraphics* g);
bool isFxBusy();
Explosion* addExplosion(float x, float y, float size);
int liveExplosions();

// Effects a game keeps beside the board's pops: stepped each step after the
// pops and before the shared fragment pools, and drawn before the pops'
// fronts. A game's board registration adds its own (games/GameDescriptor.h),
// kept for the program's life.
struct PopEffects {
    void (*update)(float dt) = nullptr;
    void (*drawFront)(QMGraphics* g) = nullptr;
};
void registerPopEffects(PopEffects effects);

// A game's own pop manager: its header declares the slot the game's code
// names, and its board registration (games/GameDescriptor.h) registers it
// before the managers are made, so they are made with the shared ones.
bool registerGamePopMgr(PopMgr** slot, PopMgr* (*make)());
template <class Mgr>
PopMgr* makeGamePopMgr()
{
    return new Mgr;
}
