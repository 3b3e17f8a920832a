#pragma once
// A board piece showing one cell of a picture, its optional coin box, and the
// tile list the controllers queue pieces in.
#include <cstddef>
#include <cstdint>

class QMGraphics;
class SubImage;
class Stack;
class PopMgr;

class TileCoin {
public:
    int kind = 0;       // 0 coin in its box, 1 empty box, 2 or more nothing drawn
    float bobPhase = 0; // radians
    float spin = 0;     // frame counter; its sign gives the direction
    // Set by the makers that count the coin in tileCoinCount; only such coins
    // lower the count when they go.
    bool counted = false;

    void update(float dt);
    void draw(QMGraphics* g, const class Tile& tile, float scale);
    // The box centred 11 px (scaled) above the tile position (x, y).
    void drawAt(QMGraphics* g, float x, float y, float scale);
    // kind, a bob phase in [0, 6.28) and a spin in [-1, 1).
    void randomize(int kind);

    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size);
};

// Attaches a new counted coin unless the live count has reached its cap;
// answers whether a coin was attached.
bool attachCountedCoin(Tile* tile, int kind = 0);
// Frees the tile's coin (back to its pool, lowering the count when counted).
void freeTileCoin(Tile* tile);

class Tile {
public:
    enum Flag : uint16_t {
        JoinUp = 0x0001,
        JoinDown = 0x0002,
        JoinLeft = 0x0004,
        JoinRight = 0x0008,
        JoinMask = 0x000F,
        Sliding = 0x0010,
        Hidden = 0x0200,
        Marked = 0x0400,
        Pressed = 0x0800,
        Held = 0x2000, // completed in a challenge round and held on the board
        NoRef = 0x4000,
        Popping = 0x8000,
    };
    static constexpr uint32_t kLiftTag = 0xFEDCBA98u;

    Tile(SubImage* cell, bool noRef);
    Tile(const Tile& source, bool noRef);
    Tile& operator=(const Tile&) = delete;
    virtual ~Tile();

    virtual Tile* clone(bool noRef);
    virtual int update(float dt);
    virtual void drawBack(QMGraphics* g, float dx, float dy, float scale);
    virtual void draw(QMGraphics* g, float dx, float dy, float scale);
    virtual void drawHighlight(QMGraphics* g, float dx, float dy, float scale);

    // The link connectors of the tile's join flags, anchored at the drawn
    // position (px, py) with horizontal and vertical factors sx and sy (1 at
    // the nominal 72 x 36 tile).
    void drawLinks(QMGraphics* g, float px, float py, float sx, float sy);

    void setSubImage(SubImage* cell);
    void shatter(float delay);
    void shatterSquares(float delay, float push);
    void unjoin(uint16_t mask);
    // Puts `upper` on this tile, joined to it: the two move as one piece.
    void joinOnTop(Tile* upper);
    // Clears every link to this tile from its partners and neighbours without
    // break effects (the tile is going away).
    void detachPartners();
    Tile* highestPartner();
    float slideTarget() const;

    // Two-way link to the pop's copy of this tile: either end going clears the
    // other's pointer.
    void setFollower(Tile* copy);
    Tile* followed() const { return source_; }

    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size);

    int overlayId = 0;
    float slideX = 0, slideY = 0;
    float cellShiftX = 0;
    float row = 0;
    float prevX = 0;
    float speed = 0;
    float x = 0, y = 0;
    SubImage* cell = nullptr;
    float boxLeft = 0, boxTop = 0, boxRight = 0, boxBottom = 0;
    Stack* column = nullptr;
    PopMgr* popManager = nullptr;
    Tile* follower = nullptr;
    Tile* up = nullptr;
    Tile* down = nullptr;
    uint16_t flags = 0;
    uint16_t chainId = 0;
    uint32_t visitStamp = 0;
    uint32_t liftTag = 0;
    float popProgress = 0;
    float glintTimer = 0;
    float flashTimer = -1;
    float phase = 0;
    float glintX = 0, glintY = 0;
    float burstTimer = 0;
    Tile* left = nullptr;
    Tile* right = nullptr;
    TileCoin* coin = nullptr;

private:
    Tile* source_ = nullptr; // for a pop's copy: the board tile it mirrors
    void recomputeBox();
    void newGlint();
    void drawOverlayHalf(QMGraphics* g, float dx, float dy, bool lower, float alpha);
    float overlayAlpha() const;
};

// Told of every tile being deleted (board tiles and copies alike), so that a
// game holding tile pointers of its own can forget them; may be null.
inline void (*tileGoneHook)(Tile* tile) = nullptr;

// Pool statistics (tests): blocks handed out and not yet returned.
int liveTileBlocks();

class TileList {
public:
    int count = 0;
    Tile* head = nullptr;

    TileList() = default;
    TileList(const TileList&) = delete;
    TileList& operator=(const TileList&) = delete;
    ~TileList() { clear(); }

    void push(Tile* tile, bool atTail);
    Tile* popOne();
    Tile* pop();
    void clear();
    bool hasFreeTile(const SubImage* cell) const;
    void shuffle(int piles, int dealN);
};
