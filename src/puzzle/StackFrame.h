#pragma once
// A board: a row of columns across a rectangle of the screen, with feeding,
// the completion pass, and the press / pick-up / drop of the player's moves.
// The hand and the conveyor are frames too.
#include <cstddef>
#include <cstdint>

class QMGraphics;
class PushIn;
class Stack;
class Tile;
class GameManager;
class HudPowerup;
class StackHand;

class StackFrame {
public:
    static constexpr int kMaxColumns = 20;
    // Settle sweeps stop after this many even if something still moves.
    static constexpr int kMaxSettleSweeps = 64;

    StackFrame(float width, float height, float unused = 0);
    StackFrame(const StackFrame&) = delete;
    StackFrame& operator=(const StackFrame&) = delete;
    virtual ~StackFrame();

    virtual void createColumns(int n, int flags);
    virtual void press(float px, float py);
    // The pressed column's group under the point as a column of its own
    // (Stack::liftAt), when this frame holds the press; else null. A pick-up
    // makes a hand instead; this serves controllers that carry one column.
    virtual Stack* liftPressed(float px, float py);
    virtual void applyPowerup(HudPowerup* button);
    virtual StackFrame* pickUp(float px, float py);
    virtual int drop(float px, float py, StackFrame* hand);
    virtual void onDrop() {}
    virtual bool update(float dt);
    virtual void pushStep(float dt);
    virtual void dropStep(float dt);
    virtual void drawBack(QMGraphics* g);
    virtual void draw(QMGraphics* g);
    // The base the columns stand on, drawn behind them: the set's strips
    // across the board's width (nothing without feeder tubes).
    void drawDeck(QMGraphics* g);
    virtual bool isHand() const { return false; }
    // Whether a press marks only the tile under the cursor rather than the
    // group it would lift (press asks it; an armed power-up marks one tile on
    // every board).
    virtual bool pressMarksOneTile() const { return false; }

    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size);

    Stack* column(int i) const;
    void appendColumn(Stack* col);
    void findCompletedPictures();
    bool pushTileInto(int i);
    void fillRows();
    void commitAllPushes();
    // Clears the one-frame highlight of every tile (before a new press).
    void clearHighlights();
    int tileCount() const;

    float x = 0, y = 0;
    float width, height;
    float gap = 0;
    float grabX = 0, grabY = 0;
    float pushRows = 0;
    float pushRate = 0;
    uint8_t pushFeeding = 1;
    float rainProgress = 0, rainRate = 0;
    uint8_t avoidContinuation = 1;
    uint8_t pushMark = 0;
    int pushRoundsLeft = -1;
    unsigned count = 0;
    Tile* drawRowCursor[kMaxColumns] = {};
    Stack* firstColumn = nullptr;
    Stack* lastColumn = nullptr;
    int completionEnabled = 1;
    GameManager* controller = nullptr;

protected:
    // The column and the feeder under it that createColumns makes; a game's
    // frame makes its own kinds of them.
    virtual Stack* makeColumn();
    virtual PushIn* makeFeeder(int column);
    // The push rounds at pushRate: each round passes the columns in turn,
    // pushing a tile into each one's tube, then pushes every tube together
    // once they are all idle, and ends when the tubes are empty. Only the
    // tubes `feeds` answers true for take part (it is asked only of columns
    // with a tube); a column whose tube does not take part holds the round
    // up, or is passed over when passOver is set.
    void runPushRounds(float dt, bool (*feeds)(const Stack* column), bool passOver);
    void layoutColumns();
    void settleAll();
    void removePowerupTarget(Tile* tile);
    void drawColumns(QMGraphics* g);
};

// The tube pictures a frame stands in, chosen by every frame as it is made
// from the running level (showTubes, tubeBack, tubeFront): a board whose
// mode has one of the registered bits stands in the registered widgets of
// its tree, with the tube bands; any other board shows the bands only in a
// challenge round, unless its game is one registered as tubeless. Games
// register theirs from their board registration, before the first level.
bool registerFrameTubes(int boardModeBits, int tree, int backId, int frontId);
bool registerTubelessChallenges(int gameKind);

bool isPieceComplete(Tile* tile, uint32_t walk);
bool joinPiece(Tile* tile, uint32_t walk);
bool clearPiece(Tile* tile, uint32_t walk, int key, bool join, bool addToPop);
void popPiece(Tile* tile, uint32_t walk, int key, bool join, bool addToPop);

// The push rate of a board with the given fill (tiles over columns x maximum
// height) and tile count.
float boardPushRate(float fill, int tiles);
