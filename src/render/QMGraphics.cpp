/*
 * Holds the renderer state and rules that do not depend on a back end: which renderer is current,
 * the lock on the blend mode, the choice between device clear and fill, the default reset, and a
 * queue that defers sprite quads by depth. The enqueue calls copy a quad and the current depth
 * into a node and hang it in one of the buckets. flushDepthQueue later walks the buckets from
 * farthest to nearest, passes each node to the back end's drawQueuedQuad and returns it to the
 * free list. The nodes' memory stays with the renderer until it is destroyed.
 */
#include "render/QMGraphics.h"
#include "render/RenderState.h"

#include <algorithm>
#include <cmath>

#include "render/GDMath.h"
#include "render/UIrect.h"

namespace {
QMGraphics* g_current = nullptr;
} // namespace

int QMGraphics::rememberedBlendMode = 0;

// The bucket count is fixed here and does not follow a later reset to another height. The trailing
// () sets every bucket to null, which the list walks rely on to find their end.
QMGraphics::QMGraphics(int w, int h) : width(w), height(h)
{
    clipRect = {0, 0, w, h};
    bucketCount = std::max(h, 0);
    buckets = new QueueNode*[static_cast<size_t>(bucketCount) + 1]();
}

QMGraphics::~QMGraphics()
{
    delete[] buckets;
    // Queued and free nodes alike lie inside these blocks, so neither list has to be walked.
    for (QueueNode* block : nodeBlocks)
        delete[] block;
    // Another renderer may have become current since, and its entry must stay.
    if (g_current == this)
        g_current = nullptr;
}

void QMGraphics::setCurrent() { g_current = this; }

QMGraphics* QMGraphics::current() { return g_current; }

int QMGraphics::currentType() { return g_current ? g_current->getRendererType() : RendererNone; }

bool QMGraphics::takeBlendMode(int mode)
{
    // Only the lock bit goes and the mode stays remembered: 0x11 becomes 1, and a following
    // request for 1 returns false because nothing changes.
    if (mode == BlendUnlock) {
        rememberedBlendMode &= ~BlendLocked;
        return false;
    }
    if ((rememberedBlendMode & BlendLocked) && !(mode & BlendLocked))
        return false;
    if (mode == rememberedBlendMode)
        return false;
    rememberedBlendMode = mode;
    return true;
}

QMGraphics::ClearPlan QMGraphics::planClear(Colour c, int flags)
{
    ClearPlan plan;
    const unsigned alpha = c >> 24;
    const bool colourBit = (flags & ClearColour) != 0;
    const bool depthBit = (flags & ClearDepth) != 0;
    // From alpha 245 up the device clears whatever the flags ask. From 6 to 244 a colour request
    // becomes a fill, and below 6 it leaves the picture alone. For example, alpha 128 with both
    // flags gives a depth clear plus a fill. A depth-only request with alpha below 245 yields an
    // empty plan.
    if (alpha >= 245) {
        plan.deviceColour = colourBit;
        plan.deviceDepth = depthBit;
    } else if (colourBit) {
        // A translucent clear colour fades the old picture instead of erasing it.
        plan.deviceDepth = depthBit;
        plan.fill = alpha >= 6;
    }
    return plan;
}

void QMGraphics::reset(int w, int h)
{
    width = w;
    height = h;
    setDepth(0.0f);
    setDepthMode(DepthLessEqual);
    scaleX = baseScaleX;
    scaleY = baseScaleY;
    // Cleared first, so that the base offset is not added to a translation left from earlier
    // drawing.
    translateX = 0.0f;
    translateY = 0.0f;
    translate(baseOffsetX, baseOffsetY);
    globalAlpha = 255;
    setColour(0xFFFFFFFFu);
    setBlendMode(BlendOpaque);
    resetClip();
    disableLighting();
    setCullMode(CullNone);
    boundSprite = nullptr;
    setAlphaTest(AlphaTestGreater, 1);
}

void QMGraphics::resetClip() { clipRect = {0, 0, width, height}; }

void QMGraphics::setDepth(float z) { depth = z; }

void QMGraphics::getClipRect(int& x, int& y, int& w, int& h)
{
    x = clipRect.x;
    y = clipRect.y;
    w = clipRect.w;
    h = clipRect.h;
}

void QMGraphics::beginRenderToSprite(QMSprite*) {}
void QMGraphics::endRenderToSprite() {}
void QMGraphics::triangleUVColours(float, float, float, float, float, float, float, float, float, float, float, float,
                                   Colour, Colour, Colour)
{
}
void QMGraphics::triangleUVColour(float, float, float, float, float, float, float, float, float, float, float, float,
                                  Colour)
{
}
void QMGraphics::triangleColours(float, float, float, float, float, float, Colour, Colour, Colour) {}
void QMGraphics::beginStrip(int, QMSprite*) {}
void QMGraphics::stripVertex(float, float, float, float, Colour) {}
void QMGraphics::endStrip() {}

// Pops the head of the free list, adding a block of 32 nodes when the list is empty. The node
// still carries its old fields and its link into the free list, so the caller must overwrite them
// all.
QMGraphics::QueueNode* QMGraphics::takeNode()
{
    if (!freeNodes) {
        // Reserve first so that a failed allocation leaves the lists as they were.
        nodeBlocks.reserve(nodeBlocks.size() + 1);
        QueueNode* block = new QueueNode[kNodesPerBlock]();
        nodeBlocks.push_back(block);
        for (int i = 0; i < kNodesPerBlock; ++i) {
            block[i].next = freeNodes;
            freeNodes = &block[i];
        }
    }
    QueueNode* node = freeNodes;
    freeNodes = node->next;
    return node;
}

// Accepts depths above 0 and up to height. With height 600, depth 600 lands in bucket 0 and is
// drawn first, depth 0.5 gives 599.5 and bucket 599, and depth 0 gives 600 and is refused. The
// node keeps only the sprite's address, so the sprite must outlive the flush.
bool QMGraphics::enqueue(QMSprite* sprite, Colour c, float x0, float y0, float x1, float y1, float x2, float y2,
                         float x3, float y3, const UIrect& src)
{
    const float d = static_cast<float>(height) - depth;
    // The negated form also refuses a NaN depth.
    if (!(d >= 0.0f && d < static_cast<float>(height)))
        return false;
    const int bucket = static_cast<int>(d);
    // Height may have grown in a reset while the bucket array kept its size, so the index is also
    // checked against the real count.
    if (bucket < 0 || bucket >= bucketCount)
        return false;
    QueueNode* node = takeNode();
    node->sprite = sprite;
    node->colour = c;
    node->x0 = x0;
    node->y0 = y0;
    node->x1 = x1;
    node->y1 = y1;
    node->x2 = x2;
    node->y2 = y2;
    node->x3 = x3;
    node->y3 = y3;
    node->srcX = src.x;
    node->srcY = src.y;
    node->srcW = src.w;
    node->srcH = src.h;
    node->depth = depth;
    // New nodes go to the head, so within one bucket the quad queued last is drawn first.
    node->next = buckets[bucket];
    buckets[bucket] = node;
    return true;
}

bool QMGraphics::enqueueRect(QMSprite* sprite, float x0, float y0, float x1, float y1, const UIrect& src)
{
    return enqueue(sprite, 0xFFFFFFFFu, x0, y0, x1, y0, x0, y1, x1, y1, src);
}

bool QMGraphics::enqueueRectColour(QMSprite* sprite, Colour c, float x0, float y0, float x1, float y1,
                                   const UIrect& src)
{
    return enqueue(sprite, c, x0, y0, x1, y0, x0, y1, x1, y1, src);
}

bool QMGraphics::enqueueQuad(QMSprite* sprite, const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3,
                             const UIrect& src)
{
    return enqueue(sprite, 0xFFFFFFFFu, p0.x, p0.y, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y, src);
}

bool QMGraphics::enqueueQuadColour(QMSprite* sprite, Colour c, const Vec2& p0, const Vec2& p1, const Vec2& p2,
                                   const Vec2& p3, const UIrect& src)
{
    return enqueue(sprite, c, p0.x, p0.y, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y, src);
}

void QMGraphics::flushDepthQueue()
{
    const uint8_t wasEnabled = depthQueueEnabled;
    // Switched off while flushing, so that drawing a queued quad cannot be taken as a request to
    // queue it again.
    depthQueueEnabled = 0;
    for (int b = 0; b < bucketCount; ++b) {
        while (QueueNode* node = buckets[b]) {
            // Unlinked before it is drawn and freed only afterwards, since the draw call still
            // reads its fields. The depth is left at that of the last quad drawn.
            buckets[b] = node->next;
            setDepth(node->depth);
            const UIrect src{node->srcX, node->srcY, node->srcW, node->srcH};
            drawQueuedQuad(node->sprite, node->colour, Vec2(node->x0, node->y0), Vec2(node->x1, node->y1),
                           Vec2(node->x2, node->y2), Vec2(node->x3, node->y3), src);
            node->next = freeNodes;
            freeNodes = node;
        }
    }
    depthQueueEnabled = wasEnabled;
}

int QMGraphics::queuedCount() const
{
    int n = 0;
    for (int b = 0; b < bucketCount; ++b)
        for (QueueNode* node = buckets[b]; node; node = node->next)
            ++n;
    return n;
}

// Turns the corners about the centre (cx, cy) by an angle in degrees. With y pointing down,
// positive angles turn counter-clockwise on the screen: at 90 degrees the local point (10, 0) goes
// to (cx, cy - 10).
void QMGraphics::drawRotatedRect(QMSprite* sprite, Colour c, float cx, float cy, float w, float h, float angle,
                                 const UIrect& src)
{
    const float radians = angle * 3.1415927f / 180.0f;
    const float co = std::cos(radians);
    const float si = std::sin(radians);
    const float hw = w / 2.0f;
    const float hh = h / 2.0f;
    auto corner = [&](float lx, float ly) { return Vec2(cx + lx * co + ly * si, cy - lx * si + ly * co); };
    drawSpritePointsSubColour(sprite, c, corner(-hw, -hh), corner(hw, -hh), corner(-hw, hh), corner(hw, hh), src);
}

// Narrows the clip and never widens it. It reads the old clip through the virtual getClipRect, so
// both rectangles are in logical units. A clip of x 0, w 100 cut with x 50, w 100 gives x 50, w
// 50. Rectangles that do not meet pass a zero or negative size on to setClipRect.
bool QMGraphics::intersectClip(int x, int y, int w, int h)
{
    int cx = 0, cy = 0, cw = 0, ch = 0;
    getClipRect(cx, cy, cw, ch);
    const int left = std::max(x, cx);
    const int top = std::max(y, cy);
    const int right = std::min(x + w, cx + cw);
    const int bottom = std::min(y + h, cy + ch);
    return setClipRect(left, top, right - left, bottom - top);
}
