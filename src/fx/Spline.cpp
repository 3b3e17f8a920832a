/*
 * Loads waypoint graphs and moves trackers along them. A tracker holds a window of four nodes, p0
 * to p3: start fills it, update shifts it by one node per segment, and place turns the window and
 * elapsedMs into the x and y that the draw methods read. The graph owns its nodes and links, so it
 * must outlive the trackers that point into it. The global febirdsGraph also selects the
 * coordinate system, as isOnScreen and place compare a graph's pointer with it.
 */
#include "fx/Spline.h"

#include <memory>
#include <unordered_set>
#include <vector>

#include "engine/Exception.h"
#include "engine/QMBuffer.h"
#include "fx/FxGlobals.h"
#include "fx/FxUi.h"
#include "platform/CrtRand.h"
#include "render/QMGraphics.h"
#include "render/QMSprite.h"

SplineGraph* birdsGraph = nullptr;
SplineGraph* crabGraph = nullptr;
SplineGraph* febirdsGraph = nullptr;

bool SplineNode::hasLink(const SplineNode* n) const
{
    for (const SplineLink* l = links; l; l = l->next)
        if (l->node == n)
            return true;
    return false;
}

// One direction only; loadSplineGraph calls it on both ends to make a link undirected.
void SplineNode::addLink(SplineNode* n)
{
    if (hasLink(n))
        return;
    links = new SplineLink{n, links};
    ++linkCount;
}

// Frees each node with its own links. Links point at nodes without owning them, so a node is
// deleted just once, through the next chain.
void SplineGraph::clear()
{
    SplineNode* n = first;
    while (n) {
        SplineNode* nx = n->next;
        for (SplineLink* l = n->links; l;) {
            SplineLink* ln = l->next;
            delete l;
            l = ln;
        }
        delete n;
        n = nx;
    }
    first = last = nullptr;
    count = 0;
}

SplineNode* SplineGraph::appendNode(int32_t nx, int32_t ny)
{
    SplineNode* n = new SplineNode;
    n->x = nx;
    n->y = ny;
    n->graph = this;
    if (last)
        last->next = n;
    else
        first = n;
    last = n;
    ++count;
    return n;
}

SplineGraph* loadSplineGraph(QMBuffer& in)
{
    // Owns the half-built graph, so each early return below frees the nodes and links made so far.
    auto graph = std::make_unique<SplineGraph>();
    try {
        uint32_t n = in.readU32();
        // Each node takes 8 bytes and its link count 4 more.
        if (static_cast<int64_t>(n) * 12 > in.remaining())
            return nullptr;
        std::vector<SplineNode*> byIndex;
        byIndex.reserve(n);
        for (uint32_t i = 0; i < n; ++i) {
            int32_t x = static_cast<int32_t>(in.readU32());
            int32_t y = static_cast<int32_t>(in.readU32());
            if (x < -kMaxSplineCoordinate || x > kMaxSplineCoordinate || y < -kMaxSplineCoordinate ||
                y > kMaxSplineCoordinate)
                return nullptr;
            byIndex.push_back(graph->appendNode(x, y));
        }
        // Pairs already linked, so a long list of repeats costs no list walks.
        std::unordered_set<uint64_t> linked;
        // Links are read only after every node exists, so a node may link to one that comes later
        // in the file.
        for (uint32_t a = 0; a < n; ++a) {
            uint32_t links = in.readU32();
            if (static_cast<int64_t>(links) * 4 > in.remaining())
                return nullptr;
            for (uint32_t k = 0; k < links; ++k) {
                uint32_t b = in.readU32();
                if (b >= n)
                    return nullptr;
                // Ordering the pair gives both directions one key: 5 to 2 and 2 to 5 both become
                // lo = 2, hi = 5.
                uint32_t lo = a < b ? a : b, hi = a < b ? b : a;
                if (!linked.insert((static_cast<uint64_t>(lo) << 32) | hi).second)
                    continue;
                byIndex[a]->addLink(byIndex[b]);
                // A node linked to itself gets a single entry, not two.
                if (b != a)
                    byIndex[b]->addLink(byIndex[a]);
            }
        }
    } catch (IOException* e) {
        deleteException(e);
        return nullptr;
    }
    return graph.release();
}

bool isOnScreen(const SplineNode* node)
{
    // The null test matters while febirdsGraph is unset: without it a node of no graph would
    // compare equal and get the 640 limit.
    int limit = node->graph && node->graph == febirdsGraph ? 640 : 512;
    return node->x >= 0 && node->x < limit && node->y >= 0 && node->y < 480;
}

// Scales a random number from 0..32767 to 0..n-1: 16384 with n = 5 gives 81920 / 32768 = 2. The
// 64-bit product keeps a large n from overflowing.
int randIndex(int n) { return static_cast<int>(static_cast<int64_t>(qmRand()) * n / 32768); }

// Returns the node itself when it has no links, and may do so for a self-link; callers compare the
// result to notice either.
SplineNode* randomNeighbour(SplineNode* node)
{
    if (!node->links || node->linkCount <= 0)
        return node;
    int k = randIndex(node->linkCount);
    SplineLink* l = node->links;
    for (int i = 0; i < k && l->next; ++i)
        l = l->next;
    return l->node;
}

SplineNode* offscreenNeighbour(SplineNode* node)
{
    for (SplineLink* l = node->links; l; l = l->next)
        if (!isOnScreen(l->node))
            return l->node;
    return nullptr;
}

// ------------------------------------------------------------------ trackers

SplineTracker::SplineTracker(SplineGraph* g, int seg) : segmentMs(seg), graph(g) {}

// Leaves the tracker as it was if the graph has no off-screen node. Only the first 64 such nodes,
// in file order, can be chosen.
void SplineTracker::start()
{
    if (!graph)
        return;
    SplineNode* candidates[64];
    int n = 0;
    for (SplineNode* node = graph->first; node && n < 64; node = node->next)
        if (!isOnScreen(node))
            candidates[n++] = node;
    if (n == 0)
        return;
    // Doubling the first node gives the cubic its point before the start.
    p0 = p1 = candidates[randIndex(n)];
    p2 = randomNeighbour(p1);
    for (int i = 1; i < 10 && p2 == p1; ++i)
        p2 = randomNeighbour(p1);
    p3 = randomNeighbour(p2);
    // Up to 15 more draws look for a node that neither stays nor turns back; after that a repeat
    // is accepted, as at a dead end.
    for (int i = 1; i < 16 && (p3 == p2 || p3 == p1); ++i)
        p3 = randomNeighbour(p2);
    state = Moving;
}

void SplineTracker::update(int ms, bool leave)
{
    if (state == Idle)
        return;
    elapsedMs += ms;
    if (elapsedMs > segmentMs) {
        // Keeps the overshoot so the pace stays even: with 1000 ms segments, 990 + 30 leaves 20 ms
        // in the next one. One call moves on by at most one segment.
        elapsedMs -= segmentMs;
        if (!isOnScreen(p0) && !isOnScreen(p1) && !isOnScreen(p2) && !isOnScreen(p3)) {
            state = Idle;
        } else {
            p0 = p1;
            p1 = p2;
            p2 = p3;
            // If p2 is off screen, p3 stays equal to it. A window A, B, C, D with only D outside
            // becomes B, C, D, D, then C, D, D, D, then all D, and the next segment change makes
            // the tracker idle.
            if (isOnScreen(p2)) {
                for (int attempt = 0; attempt < 10; ++attempt) {
                    SplineNode* out = leave ? offscreenNeighbour(p2) : nullptr;
                    if (out) {
                        p3 = out;
                        state = Leaving;
                        break;
                    }
                    SplineNode* cand = randomNeighbour(p2);
                    // At a dead end all ten tries fail and p3 stays equal to p2. On the next shift
                    // p1 and p2 are the same node, so the way back is no longer p1 and can be
                    // taken.
                    if (cand != p2 && cand != p1) {
                        p3 = cand;
                        break;
                    }
                }
            }
        }
    }
    place();
}

// A cubic that runs from P1 at t = 0 to P2 at t = 1. Its slope is P2 - P0 at the start and P3 - P1
// at the end, which is the next segment's starting slope, so the walk has no kinks. For 0, 10, 20,
// 30 at t = 0.5 it gives 2.5 - 7.5 + 10 + 10 = 15.
void SplineTracker::place()
{
    if (!p0 || !p1 || !p2 || !p3 || segmentMs <= 0)
        return;
    float t = static_cast<float>(elapsedMs) / static_cast<float>(segmentMs);
    auto curve = [t](float P0, float P1, float P2, float P3) {
        float a = P3 - P2 - P0 + P1;
        float b = P0 - P1 - a;
        float c = P2 - P0;
        return static_cast<int>(a * t * t * t + b * t * t + c * t + P1);
    };
    int vx = curve(static_cast<float>(p0->x), static_cast<float>(p1->x), static_cast<float>(p2->x),
                   static_cast<float>(p3->x));
    int vy = curve(static_cast<float>(p0->y), static_cast<float>(p1->y), static_cast<float>(p2->y),
                   static_cast<float>(p3->y));
    x = graph == febirdsGraph ? vx : vx + 128;
    y = vy;
}

void SplineTracker::draw(QMGraphics* g, int grey)
{
    if (state == Idle)
        return;
    uint32_t v = static_cast<uint32_t>(grey & 0xFF);
    g->setColour(0xFF000000u | (v << 16) | (v << 8) | v);
    g->fillRect(static_cast<float>(x - 2), static_cast<float>(y - 2), 4, 4);
}

Gull::Gull(SplineGraph* g, int seg, int frame, float s) : SplineTracker(g, seg), frameMs(frame), scale(s) {}

void Gull::draw(QMGraphics* g, int alpha)
{
    if (state == Idle || frameMs <= 0)
        return;
    // Cycles four frames on the segment's clock: at 100 ms a frame, 350 ms shows frame 3 and 450
    // ms frame 0. The guard above keeps frameMs from dividing by zero.
    int frame = (elapsedMs / frameMs) % 4;
    const UIrect* src = fxRect(fxui::kGullFrames + frame);
    QMSprite* sheet = fxImage(fxui::kCreatureSheet);
    if (!src)
        return;
    float hw = src->w * scale / 2.0f, hh = src->h * scale / 2.0f;
    uint32_t colour = packColour(1, 1, 1, static_cast<float>(alpha) / 255.0f);
    float fx = static_cast<float>(x), fy = static_cast<float>(y);
    g->drawSpriteCoordsColour(sheet, colour, fx - hw, fy - hh, fx + hw, fy + hh, src->x, src->y, src->x + src->w,
                              src->y + src->h);
}

Crab::Crab(SplineGraph* g, int seg, int frame) : SplineTracker(g, seg), frameMs(frame) {}

void Crab::draw(QMGraphics* g, int grey)
{
    if (state == Idle || frameMs <= 0)
        return;
    int frame = (elapsedMs / frameMs) % 4;
    const UIrect* src = fxRect(fxui::kCrabFrames + frame);
    QMSprite* sheet = fxImage(fxui::kCreatureSheet);
    if (!src)
        return;
    // Size grows with y, as if nearer: 1 at y = 300, 2 at y = 428, 0 at y = 172. Further up it
    // would turn negative and mirror the sprite, hence the clamp.
    float s = (static_cast<float>(y) - 300.0f) / 128.0f + 1.0f;
    if (s < 0.0f)
        s = 0.0f;
    float hw = s * src->w / 2.0f, hh = s * src->h / 2.0f;
    uint32_t v = static_cast<uint32_t>(grey & 0xFF);
    uint32_t colour = 0xFF000000u | (v << 16) | (v << 8) | v;
    float fx = static_cast<float>(x), fy = static_cast<float>(y);
    g->drawSpriteCoordsColour(sheet, colour, fx - hw, fy - hh, fx + hw, fy + hh, src->x, src->y, src->x + src->w,
                              src->y + src->h);
}
