#pragma once
// Waypoint graphs read from ".spl" files (format in docs/formats-fx.md) and
// the trackers that walk them: a tracker starts at an off-screen waypoint,
// follows a cubic through four consecutive waypoints, picks each next one at
// random among the neighbours and goes idle once all four are off screen.
#include <cstdint>

class QMBuffer;
class QMGraphics;
class SplineGraph;

struct SplineLink {
    class SplineNode* node;
    SplineLink* next;
};

class SplineNode {
public:
    int32_t x = 0, y = 0;
    int32_t linkCount = 0;
    SplineLink* links = nullptr; // newest first
    SplineNode* next = nullptr;  // next node of the graph, file order
    SplineGraph* graph = nullptr;

    bool hasLink(const SplineNode* n) const;
    // Adds the link unless the node has it already.
    void addLink(SplineNode* n);
};

class SplineGraph {
public:
    SplineGraph() = default;
    SplineGraph(const SplineGraph&) = delete;
    SplineGraph& operator=(const SplineGraph&) = delete;
    ~SplineGraph() { clear(); }

    void clear();
    // Appends a node at the end (file order).
    SplineNode* appendNode(int32_t x, int32_t y);

    int count = 0;
    SplineNode* first = nullptr;
    SplineNode* last = nullptr;
};

// Coordinates a graph may hold either way: the walk's cubic and the game's
// scaling multiply them, and must stay far inside the int range.
inline constexpr int32_t kMaxSplineCoordinate = 1 << 20;

// Null on a short stream, a count the bytes left cannot hold, a coordinate
// beyond kMaxSplineCoordinate or a link to a node that does not exist;
// nothing is kept. Links are undirected and de-duplicated.
SplineGraph* loadSplineGraph(QMBuffer& in);

// 0 <= x < 512 (640 on the febirds graph) and 0 <= y < 480.
bool isOnScreen(const SplineNode* node);
int randIndex(int n);
SplineNode* randomNeighbour(SplineNode* node);
SplineNode* offscreenNeighbour(SplineNode* node);

class SplineTracker {
public:
    SplineTracker(SplineGraph* graph, int segmentMs);
    SplineTracker(const SplineTracker&) = delete;
    SplineTracker& operator=(const SplineTracker&) = delete;
    virtual ~SplineTracker() = default;

    virtual void update(int ms, bool leave);
    virtual void draw(QMGraphics* g, int value);
    void start();
    void position(int& px, int& py) const
    {
        px = x;
        py = y;
    }

    enum State { Idle = 0, Moving = 1, Leaving = 2 };
    int state = Idle;
    int elapsedMs = 0;
    int segmentMs = 0;
    SplineNode* p0 = nullptr;
    SplineNode* p1 = nullptr;
    SplineNode* p2 = nullptr;
    SplineNode* p3 = nullptr;
    SplineGraph* graph = nullptr;
    int x = 0, y = 0;

protected:
    void place();
};

class Gull : public SplineTracker {
public:
    Gull(SplineGraph* graph, int segmentMs, int frameMs, float scale);
    // value: the alpha 0..255.
    void draw(QMGraphics* g, int value) override;

    int frameMs;
    float scale;
};

class Crab : public SplineTracker {
public:
    Crab(SplineGraph* graph, int segmentMs, int frameMs);
    // value: the grey 0..255.
    void draw(QMGraphics* g, int value) override;

    int frameMs;
};
