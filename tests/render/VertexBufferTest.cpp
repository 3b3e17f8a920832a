// The dynamic vertex buffer pool on the software device.
#include "DXFixture.h"

#include <cmath>

using namespace dxtest;

namespace {

class VertexBuffers : public DXTest {};

TEST(VertexBufferStride, KnowsTheTwelveFormats)
{
    struct Case {
        unsigned fvf;
        unsigned stride;
    };
    const unsigned X = kSoftFvfXyz, R = kSoftFvfXyzRhw, N = kSoftFvfNormal, D = kSoftFvfDiffuse, T = kSoftFvfTex1;
    // A stride is the sum of its parts: 12 bytes for a position (16 with rhw), 12 for a normal, 4
    // for a colour and 8 for one texture coordinate pair, so X | N | D | T makes 12 + 12 + 4 + 8 =
    // 36. The last four combinations are not supported and give 0.
    const Case cases[] = {
        {X, 12},
        {R, 16},
        {X | D, 16},
        {R | D, 20},
        {X | T, 20},
        {X | N, 24},
        {R | T, 24},
        {X | D | T, 24},
        {X | N | D, 28},
        {R | D | T, 28},
        {X | N | T, 32},
        {X | N | D | T, 36},
        {R | D | kSoftFvfTex2, 0},
        {X | kSoftFvfSpecular, 0},
        {0, 0},
        {R | N, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fvfStride(c.fvf), c.stride) << std::hex << c.fvf;
}

TEST_F(VertexBuffers, LocksAppendAndDiscardWhenFull)
{
    start();
    softSeams().poisonOnDiscard = true; // a discarding lock hands out NaNs
    DynamicVertexBuffer* node = findOrCreateVertexBuffer(kSoftFvfXyz, 0, true);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->capacity, 65536u);
    struct Step {
        unsigned writeIndexBefore; // or ~0u to keep the current one
        unsigned n;
        bool locks;
        unsigned first;
        unsigned writeIndexAfter;
        bool discarded;
    };
    // A lock that ends exactly at the capacity still appends: 65532 + 4 = 65536. From 65535, two
    // more vertices would pass the end, so that lock discards and starts again at 0.
    const Step steps[] = {
        {65532, 4, true, 65532, 65536, false}, {~0u, 4, true, 0, 4, true},   {~0u, 4, true, 4, 8, false},
        {65535, 2, true, 0, 2, true},          {~0u, 0, false, 0, 2, false}, // nothing to lock
        {~0u, 65537, false, 0, 2, false},                                    // larger than the buffer
        {~0u, 65536, true, 0, 65536, true},
    };
    for (const Step& s : steps) {
        if (s.writeIndexBefore != ~0u)
            node->writeIndex = s.writeIndexBefore;
        // The value is one that no step expects, so a refused lock is also shown to set first to
        // 0.
        unsigned first = 123;
        auto* v = static_cast<float*>(node->lock(s.n, first));
        EXPECT_EQ(v != nullptr, s.locks) << s.n;
        EXPECT_EQ(first, s.first) << s.n;
        EXPECT_EQ(node->writeIndex, s.writeIndexAfter) << s.n;
        if (!v)
            continue;
        // Only a discarding lock hands out fresh (poisoned) memory; the first
        // lock's range has never been poisoned.
        if (s.discarded) {
            EXPECT_TRUE(std::isnan(v[0])) << s.n;
        }
        if (s.writeIndexBefore == 65532) {
            EXPECT_FALSE(std::isnan(v[0]));
        }
        EXPECT_EQ(node->locked, 1);
        // A position is three floats, so n vertices take n * 3. Writing them all touches the full
        // range that the lock promised.
        for (unsigned i = 0; i < s.n * 3; ++i)
            v[i] = 1.0f;
        node->unlock();
        EXPECT_EQ(node->locked, 0);
    }
}

TEST_F(VertexBuffers, SizesHalveUntilTheDeviceAcceptsOne)
{
    start();
    struct Case {
        size_t cap;
        unsigned capacity;
        bool hasBuffer;
    };
    const unsigned fvf = kSoftFvfXyz | kSoftFvfNormal;
    const size_t stride = fvfStride(fvf);
    // The sizes halve from 65536 vertices. With room for 1000, 1024 is refused and 512 is taken.
    // With one byte less than 128 need, the search stops at 64 and leaves the node without a
    // buffer, though 64 vertices would fit.
    const Case cases[] = {
        {static_cast<size_t>(-1), 65536, true},
        {1000 * stride, 512, true},
        {128 * stride, 128, true},
        {128 * stride - 1, 64, false},
        {0, 64, false},
    };
    for (const Case& c : cases) {
        // The cap is set before the node is made, because the constructor already creates the
        // buffer.
        softSeams().vertexBufferByteCap = c.cap;
        auto* node = new DynamicVertexBuffer(fvf, true); // the pool owns it
        EXPECT_EQ(node->capacity, c.capacity) << c.cap;
        EXPECT_EQ(node->buffer != nullptr, c.hasBuffer) << c.cap;
        unsigned first = 0;
        if (!c.hasBuffer) {
            // A node without a buffer tries to create one on each lock. With the cap still in
            // force that fails again, and the caller gets null.
            EXPECT_EQ(node->lock(4, first), nullptr);
            // A later creation that succeeds brings the node back.
            softSeams().vertexBufferByteCap = static_cast<size_t>(-1);
            EXPECT_NE(node->lock(4, first), nullptr);
            node->unlock();
        }
    }
    softSeams().vertexBufferByteCap = static_cast<size_t>(-1);
}

TEST_F(VertexBuffers, AnUnknownFormatGetsNoBuffer)
{
    start();
    auto* node = new DynamicVertexBuffer(kSoftFvfXyzRhw | kSoftFvfTex2, true); // the pool owns it
    EXPECT_EQ(node->buffer, nullptr);
    // A format with stride 0 ends in the same state as a device that refuses every size: capacity
    // 64 and no buffer.
    EXPECT_EQ(node->capacity, 64u);
    unsigned first = 0;
    EXPECT_EQ(node->lock(1, first), nullptr);
}

TEST_F(VertexBuffers, LookupReturnsTheExistingDynamicNode)
{
    start();
    DynamicVertexBuffer* plain = g->plainBuffer;
    EXPECT_EQ(findOrCreateVertexBuffer(QMGraphicsDX::kFvfPlain, 0, true), plain);
    DynamicVertexBuffer* head = vertexBufferPool();
    // The request is for a node that is not dynamic, so the dynamic one of the same format does
    // not serve. The new node goes in at the head of the pool.
    DynamicVertexBuffer* fixed = findOrCreateVertexBuffer(QMGraphicsDX::kFvfPlain, 10, false);
    EXPECT_NE(fixed, plain);
    EXPECT_EQ(vertexBufferPool(), fixed);
    EXPECT_EQ(fixed->next, head);
    EXPECT_EQ(fixed->dynamic, 0);
}

TEST_F(VertexBuffers, ReleaseAndRecreateKeepNodesAndWritePositions)
{
    start();
    DynamicVertexBuffer* node = g->texturedBuffer;
    unsigned first = 0;
    ASSERT_NE(node->lock(40, first), nullptr);
    node->unlock();
    const unsigned index = node->writeIndex;
    // A weak pointer does not keep the buffer alive, so its expiry shows that the release dropped
    // the last reference.
    std::weak_ptr<SoftVertexBuffer> old = node->buffer;
    releaseDynamicVertexBuffers();
    EXPECT_EQ(node->buffer, nullptr);
    EXPECT_TRUE(old.expired());
    recreateDynamicVertexBuffers();
    EXPECT_EQ(g->texturedBuffer, node);
    ASSERT_NE(node->buffer, nullptr);
    // The renderer keeps pointers to its nodes, so the node itself must survive; only the device
    // buffer is replaced, and appending goes on from the old write position.
    EXPECT_EQ(node->writeIndex, index);
    EXPECT_EQ(node->capacity, 65536u);
}

} // namespace
