#pragma once
// The feeder tube under a column: loaded with a piece, it lifts the piece into
// the column from below on a push.
class QMGraphics;
class Stack;
class Tile;

class PushIn {
public:
    explicit PushIn(int columnIndex);
    PushIn(const PushIn&) = delete;
    PushIn& operator=(const PushIn&) = delete;
    virtual ~PushIn();
    virtual void draw(QMGraphics* g);
    // The tube's picture behind its pieces: the set's tube body, 96 wide,
    // from half a row under the tube's place.
    virtual void drawBody(QMGraphics* g);

    bool update(float dt);
    void load(Tile* chain);
    void loadNext(Tile* chain);
    void commit();
    void pushNow();
    // Ends a push before it hands over: the tube sinks back with its tiles.
    void stopPushing() { pushing = 0; }
    bool isPushing() const { return pushing || raise > 0; }
    bool hasTiles() const;
    // Not pushing, not rising, not settling, nothing waiting.
    bool idle() const;

    unsigned char pushRequested = 0;
    int columnIndex;
    float x = 0, y = 0;
    int pushing = 0;
    int rising = 0;
    float raise = 0;
    Stack* waiting;
    Stack* tube;
    Stack* column = nullptr;
    float pushedRows = 0;
    float settle = 0;
    float speed = 1;
    float tubeLift = 12;
    float waitingLift = 32;

private:
    void placeTube(float baseX, float baseY);
    void placeWaiting(float baseX, float baseY);
};
