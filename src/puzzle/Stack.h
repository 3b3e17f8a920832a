#pragma once
// One board column: tiles from the bottom up with their own falling physics,
// the feeder hand-over, pop reports, blasts and the overflow timer. The hand's
// columns and the feeder tubes are columns too.
#include <cstddef>
#include <cstdint>

class QMGraphics;
class Tile;
class StackFrame;
class PushIn;

// Per-column data a game may derive from.
class SData {
public:
    virtual ~SData() = default;
    virtual void check() {}
};

// The rain timer of a column; nothing ever starts it.
class DropTimer {
public:
    float timer = 0;
    class Stack* owner = nullptr;
    bool tick(float dt)
    {
        if (timer > 0)
            timer -= dt;
        return timer <= 0;
    }
};

class Stack {
public:
    Stack();
    // A column made from a chain of tiles linked through up/down.
    explicit Stack(Tile* chain);
    Stack(const Stack&) = delete;
    Stack& operator=(const Stack&) = delete;
    virtual ~Stack();

    virtual bool update(float dt, int feed);
    virtual void drawBack(QMGraphics* g);
    virtual void draw(QMGraphics* g);
    virtual void onClearPass() {}

    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size);

    Tile* tileAt(float x, float y);
    Tile* tileAtRow(float row);
    // Cuts the group under a point out of the column: the tile there (the
    // one below it when it is joined downwards) and the tiles resting on it,
    // up to the first gap of more than 1.01 rows that no downward join
    // bridges. The tiles above the group rest on the tile below it again
    // (and fall); the group's tiles leave the column, standing on rows 0, 1,
    // 2 ... at speed 0, joins kept. Answers the group's bottom tile, or null
    // when no tile is under the point.
    Tile* splitAt(float x, float y);
    // splitAt's group as a new column of its own, or null.
    Stack* liftAt(float x, float y);
    float landingRow(Tile* chain, float row);
    Tile* insertTiles(Tile* chain, float row, float speed, bool relative);
    void insertStack(Stack* other, float row, float speed, bool relative);
    bool removeTile(Tile* tile, bool notify);
    void setPushIn(PushIn* feeder);
    void setDropTimer(DropTimer* timer);
    bool settleLinkedTiles();
    int popBottomTile();
    // Removes a tile from the column and deletes it, dissolving its joins
    // silently (no break effects); the press forgets it.
    void deleteTile(Tile* tile);
    // Breaks every tile into squares and empties the column (overflow).
    void collapse();
    // True for a column of a board (not the hand's, a tube's or a lifted
    // group's).
    bool onBoard() const;

    uint8_t feedable = 1;
    uint8_t savedFeedable = 1;
    float localX = 0;
    float yOffset = 0, yShift = 0;
    float floorRow = 0;
    float baseX = 0, baseY = 0;
    float scale = 1;
    float gravity = 0.5f;
    unsigned count = 0;
    Tile* bottom = nullptr;
    Tile* top = nullptr;
    StackFrame* frame = nullptr;
    Stack* leftColumn = nullptr;
    Stack* rightColumn = nullptr;
    float swayAmp = 0;
    float swayPhase = 0;
    float danger = 0;
    SData* data = nullptr;
    DropTimer* dropTimer = nullptr;
    PushIn* pushIn = nullptr;

    // The bomb's blast at a picture's first tile: a boom and an explosion of
    // size radius + 1, and the tiles within radius + 1 rows above it and
    // radius + 2 below it (past the rest of its own picture) destroyed, each
    // paying its coin.
    void bombBlast(Tile* first, int radius);

private:
    // The parts of update, in the order it runs them.
    void updateFeed(float dt, bool feeding);
    float updateSway(unsigned limit);
    bool fallTile(Tile* t, const Tile* previous, const Tile* landedPrev, float dt);
    void placeTile(Tile* t, float swayCos, unsigned limit);
    int burstTile(Tile* t, int result, float dt);
    bool updateDanger(float dt, unsigned limit);
    void destroyTile(Tile* tile, Tile*& previous, Tile*& next);
    // What the special picture whose first tile this is does to the column
    // as it completes: the blast registered for its kind, if any.
    void blast(Tile* first);
    void reportFirstCell(Tile* tile);
};

// The blasts of special pictures, by picture kind: a game registers its
// kinds' from its board registration (games/GameDescriptor.h), before the
// first level.
using PictureBlast = void (*)(Stack& column, Tile* first);
bool registerPictureBlast(int kind, PictureBlast blast);

// The maximum column height as the board uses it: at least 1.
unsigned columnLimit();
