// The renderer base: reset, the clear rule, the blend lock, the deferred
// depth queue, clip intersection and rotated sprite rectangles.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/RecordingRenderer.h"

namespace {

using Log = std::vector<std::string>;

// Fields are first set to values that differ from what reset() should leave, so a field it forgets
// is noticed. The log then fixes the order of the device calls as well as their values.
TEST(GraphicsReset, RestoresTheSharedStateInOrder)
{
    RecordingRenderer g(800, 600);
    g.baseScaleX = 1.25f;
    g.baseScaleY = 0.75f;
    g.baseOffsetX = 3;
    g.baseOffsetY = 4;
    g.scaleX = 0.64f; // as drawing into a sprite leaves it
    g.translateX = 50;
    g.globalAlpha = 10;
    g.lightingFlags = 1;
    g.clipRect = {5, 5, 10, 10};
    // The remembered mode is static and so shared by all renderers. Setting it to 1 makes the
    // reset's request for mode 0 a real change; if it were already 0, "blend 0" would not appear
    // in the log.
    QMGraphics::rememberedBlendMode = 1;
    g.reset(640, 480);
    EXPECT_EQ(g.log, (Log{"depth 0", "depthMode 4", "translate 3 4", "colour ffffffff", "blend 0", "lighting 0",
                          "cull 0", "alphaTest 2 1"}));
    EXPECT_EQ(g.width, 640);
    EXPECT_EQ(g.height, 480);
    EXPECT_FLOAT_EQ(g.scaleX, 1.25f);
    EXPECT_FLOAT_EQ(g.scaleY, 0.75f);
    EXPECT_FLOAT_EQ(g.translateX, 3);
    EXPECT_FLOAT_EQ(g.translateY, 4);
    EXPECT_EQ(g.globalAlpha, 255);
    EXPECT_EQ(g.clipRect, (QMGraphics::ClipRect{0, 0, 640, 480}));
    EXPECT_EQ(g.boundSprite, nullptr);

    // A second reset finds the cached states equal and sends them no more.
    g.log.clear();
    // Depth, depth mode, translation and colour are sent again even when unchanged. Blend,
    // lighting, cull and alpha test are compared with their cached values first, so they drop out
    // of the second log.
    g.reset(640, 480);
    EXPECT_EQ(g.log, (Log{"depth 0", "depthMode 4", "translate 3 4", "colour ffffffff"}));
}

// Bit 0 of the flags asks for colour and bit 1 for depth. Up to alpha 5 the colour part is
// dropped, from 6 to 244 it becomes a fill, and from 245 the device clears it. Depth asked for
// alone is cleared only from 245 up, but together with colour it is cleared at every alpha in the
// table.
TEST(ClearRule, ChoosesDeviceClearFillOrNothing)
{
    // Per alpha, the plan for flags 0, 1, 2, 3: C device colour, D device depth, F fill.
    struct Row {
        unsigned alpha;
        const char* plans[4];
    };
    const Row rows[] = {
        {5, {"", "", "", "D"}},     {6, {"", "F", "", "DF"}},    {128, {"", "F", "", "DF"}},
        {244, {"", "F", "", "DF"}}, {245, {"", "C", "D", "CD"}}, {255, {"", "C", "D", "CD"}},
    };
    for (const Row& row : rows) {
        for (int flags = 0; flags < 4; ++flags) {
            const auto plan = QMGraphics::planClear((row.alpha << 24) | 0x102030u, flags);
            // The letters are appended in the fixed order C, D, F, so the strings in the table
            // must keep that order too.
            std::string got;
            if (plan.deviceColour)
                got += 'C';
            if (plan.deviceDepth)
                got += 'D';
            if (plan.fill)
                got += 'F';
            EXPECT_EQ(got, row.plans[flags]) << "alpha " << row.alpha << " flags " << flags;
        }
    }
}

TEST(ClearRule, ATranslucentClearFillsTheWholeSurface)
{
    RecordingRenderer g(800, 600);
    g.clear(0x80000000u, 1);
    EXPECT_EQ(g.log, (Log{"fill 80000000 0 0 800 600"}));
}

// Adding 16 to a mode locks it: 17 is mode 1 locked, and a plain 0 is then ignored. Mode 8 takes
// the lock off without a device call and leaves 17 - 16 = 1 remembered, so the next 0 is a change
// and is sent. Another locking mode, such as 16 after 18, still gets through.
TEST(BlendLock, SequencesHonourTheLockAndTheUnlockValue)
{
    struct Step {
        int mode;
        bool reachesDevice;
        int remembered;
    };
    const std::vector<std::vector<Step>> sequences = {
        {{17, true, 17}, {0, false, 17}, {8, false, 1}, {0, true, 0}},
        {{18, true, 18}, {16, true, 16}, {8, false, 0}, {0, false, 0}, {2, true, 2}},
        {{1, true, 1}, {1, false, 1}, {8, false, 1}, {2, true, 2}},
    };
    for (size_t s = 0; s < sequences.size(); ++s) {
        // The remembered mode is static and outlives each sequence, so without this line a
        // sequence would start from the previous one's last mode.
        QMGraphics::rememberedBlendMode = 0;
        for (const Step& step : sequences[s]) {
            // The call has to come before the check of the remembered mode, because it is the call
            // that updates it.
            EXPECT_EQ(QMGraphics::takeBlendMode(step.mode), step.reachesDevice)
                << "sequence " << s << " mode " << step.mode;
            EXPECT_EQ(QMGraphics::rememberedBlendMode, step.remembered) << "sequence " << s << " mode " << step.mode;
        }
    }
}

// ---------------------------------------------------------------- depth queue

UIrect src(float x) { return UIrect{x, 0, 1, 1}; }

// The bucket is the whole part of height minus depth: 600 - 300.5 = 299.5 gives row 299. Depth
// must be above 0 and at most the height, since depth 0 would give row 600, one past the end.
// Depth 600.5 gives -0.5, which truncation alone would turn into row 0, so the range has to be
// tested on the depth itself. NaN and infinity must fail that test too.
TEST(DepthQueue, QueuesOnlyDepthsWithinTheSurfaceRows)
{
    struct Case {
        float depth;
        bool queued;
        int bucket;
    };
    const Case cases[] = {
        {600.0f, true, 0}, {599.99f, true, 0}, {0.5f, true, 599}, {300.0f, true, 300}, {300.5f, true, 299},
        {0.0f, false, 0},  {600.5f, false, 0}, {-1.0f, false, 0}, {NAN, false, 0},     {INFINITY, false, 0},
    };
    for (const Case& c : cases) {
        // A fresh renderer for each case keeps the expected count at 0 or 1 and the other buckets
        // empty.
        RecordingRenderer g(800, 600);
        g.depth = c.depth;
        EXPECT_EQ(g.enqueueRect(nullptr, 0, 0, 1, 1, src(0)), c.queued) << c.depth;
        EXPECT_EQ(g.queuedCount(), c.queued ? 1 : 0);
        if (c.queued) {
            EXPECT_NE(g.buckets[c.bucket], nullptr) << c.depth;
        }
    }
}

// The bucket array keeps the size it got at construction, 300 rows here, so a depth that fits the
// current height can still point past its end. A false result tells the caller that nothing was
// queued and the sprite has to be drawn directly.
TEST(DepthQueue, ARowOutsideTheBucketArrayIsDrawnAtOnce)
{
    RecordingRenderer g(800, 300);
    g.height = 600; // a larger surface than the array was made for
    g.depth = 100;  // row 500
    EXPECT_FALSE(g.enqueueRect(nullptr, 0, 0, 1, 1, src(0)));
    g.depth = 400; // row 200
    EXPECT_TRUE(g.enqueueRect(nullptr, 0, 0, 1, 1, src(0)));
}

// Four draws go in, one through each enqueue form, with src.x as a tag that survives into the
// recorded draw. Their rows are 599, 0, 299 and 299, and the flush runs from row 0 upwards, so the
// tags come out as 2, 4, 3, 1. The two in row 299 come out in reverse order of queueing, not
// sorted by depth.
TEST(DepthQueue, FlushDrawsFarthestFirstAndLastQueuedFirstWithinARow)
{
    RecordingRenderer g(800, 600);
    g.depthQueueEnabled = 1;
    // This is a made-up address and not a sprite, so the queue may store and pass on the pointer
    // but must not read through it.
    auto* sprite = reinterpret_cast<QMSprite*>(0x10);
    const Vec2 a(1, 2), b(3, 4), c(5, 6), d(7, 8);
    g.depth = 0.5f;
    ASSERT_TRUE(g.enqueueQuadColour(sprite, 0x11223344u, a, b, c, d, src(1)));
    g.depth = 600.0f;
    ASSERT_TRUE(g.enqueueRect(sprite, 10, 20, 30, 40, src(2)));
    g.depth = 300.2f;
    ASSERT_TRUE(g.enqueueRectColour(sprite, 0x80FFFFFFu, 0, 0, 1, 1, src(3)));
    g.depth = 300.7f; // the same row as 300.2
    ASSERT_TRUE(g.enqueueQuad(sprite, a, b, c, d, src(4)));
    g.log.clear();
    g.flushDepthQueue();

    // This has to stop the test on a wrong count, because the loop below indexes four entries.
    ASSERT_EQ(g.queuedDraws.size(), 4u);
    const float order[] = {2, 4, 3, 1};
    const float depths[] = {600.0f, 300.7f, 300.2f, 0.5f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(g.queuedDraws[i].src.x, order[i]) << i;
        EXPECT_FLOAT_EQ(g.queuedDraws[i].depth, depths[i]) << i;
    }
    // The rectangle forms become strip-order corners; the colourless forms are white.
    const auto& rect = g.queuedDraws[0];
    EXPECT_EQ(rect.colour, 0xFFFFFFFFu);
    // The four numbers given to enqueueRect are two corners, not a position and a size: 10, 20,
    // 30, 40 gives the points (10, 20), (30, 20), (10, 40) and (30, 40).
    EXPECT_FLOAT_EQ(rect.p[1].x, 30);
    EXPECT_FLOAT_EQ(rect.p[1].y, 20);
    EXPECT_FLOAT_EQ(rect.p[2].x, 10);
    EXPECT_FLOAT_EQ(rect.p[2].y, 40);
    EXPECT_EQ(g.queuedDraws[2].colour, 0x80FFFFFFu);
    EXPECT_EQ(g.queuedDraws[3].colour, 0x11223344u);
    EXPECT_FLOAT_EQ(g.queuedDraws[3].p[3].y, 8);

    EXPECT_EQ(g.queuedCount(), 0);
    // The flush leaves the switch as it found it: 1 here, and 0 in the callback test, which never
    // turns it on.
    EXPECT_EQ(g.depthQueueEnabled, 1);
    EXPECT_FLOAT_EQ(g.depth, 0.5f); // the last drawn node's
}

// The callback receives the live nodes and not copies, and visiting them does not take them off
// the queue. Both rectangles start at x0 = 0, so the shift by 5 and the new colour must appear in
// both draws.
TEST(DepthQueue, TheFlushDrawsWhatACallbackLeftInTheNodes)
{
    RecordingRenderer g(800, 600);
    g.depth = 10;
    ASSERT_TRUE(g.enqueueRect(nullptr, 0, 0, 4, 4, src(0)));
    ASSERT_TRUE(g.enqueueRect(nullptr, 0, 0, 4, 4, src(1)));
    int visits = 0;
    g.forEachQueued([&](QMGraphics*, QMGraphics::QueueNode* n) {
        ++visits;
        n->colour = 0x80000000u; // a shadow
        n->x0 += 5;
    });
    EXPECT_EQ(visits, 2);
    EXPECT_EQ(g.queuedCount(), 2);
    g.flushDepthQueue();
    ASSERT_EQ(g.queuedDraws.size(), 2u);
    for (const auto& d : g.queuedDraws) {
        EXPECT_EQ(d.colour, 0x80000000u);
        EXPECT_FLOAT_EQ(d.p[0].x, 5);
    }
    EXPECT_EQ(g.depthQueueEnabled, 0);
}

// Three rounds of 32 rectangles fit in one block only if the flush returns its nodes for reuse.
// The 33rd node of the last round forces a second block. The recorded draws pile up over all the
// flushes, 96 + 33 = 129.
TEST(DepthQueue, NodesComeInBlocksOf32AndAreRecycled)
{
    RecordingRenderer g(800, 600);
    g.depth = 50;
    for (int frame = 0; frame < 3; ++frame) {
        for (int i = 0; i < 32; ++i)
            ASSERT_TRUE(g.enqueueRect(nullptr, 0, 0, 1, 1, src(0)));
        g.flushDepthQueue();
    }
    EXPECT_EQ(g.nodeBlocks.size(), 1u);
    for (int i = 0; i < 33; ++i)
        ASSERT_TRUE(g.enqueueRect(nullptr, 0, 0, 1, 1, src(0)));
    EXPECT_EQ(g.nodeBlocks.size(), 2u);
    g.flushDepthQueue();
    EXPECT_EQ(g.queuedDraws.size(), 3u * 32 + 33);
}

// ---------------------------------------------------------------- clip and rotation

TEST(IntersectClip, IntersectsWithTheCurrentClip)
{
    // Rectangles are x, y, width, height. The current clip covers 100 to 300 both ways; in the
    // first case x runs from 50 to 150, leaving 100 to 150, and y from 150 to 450, leaving 150 to
    // 300, hence {100, 150, 50, 150}.
    struct Case {
        int x, y, w, h;
        bool result;
        QMGraphics::ClipRect after;
    };
    const Case cases[] = {
        {50, 150, 100, 300, true, {100, 150, 50, 150}},
        {0, 0, 800, 600, true, {100, 100, 200, 200}},
        {150, 150, 10, 10, true, {150, 150, 10, 10}},
        {400, 100, 50, 50, false, {100, 100, 200, 200}}, // disjoint: the clip stays
    };
    for (const Case& c : cases) {
        RecordingRenderer g(800, 600);
        g.refuseEmptyClips = true; // as the Direct3D back end
        g.clipRect = {100, 100, 200, 200};
        EXPECT_EQ(g.intersectClip(c.x, c.y, c.w, c.h), c.result);
        EXPECT_EQ(g.clipRect, c.after) << c.x << "," << c.y;
    }
}

// With y pointing down, a corner offset (x, y) from the centre turns into (x cos + y sin, -x sin +
// y cos). At 90 degrees the top left offset (-20, -10) becomes (-10, 20), which is the point (90,
// 120). The corners keep their strip order after turning, so the texture turns with them.
TEST(RotatedRect, CornersTurnCounterClockwiseOnScreen)
{
    struct Case {
        float angle;
        Vec2 corners[4];
    };
    const float s30 = 0.5f, c30 = std::sqrt(3.0f) / 2;
    const Case cases[] = {
        {0, {{80, 90}, {120, 90}, {80, 110}, {120, 110}}},
        {90, {{90, 120}, {90, 80}, {110, 120}, {110, 80}}},
        {-90, {{110, 80}, {110, 120}, {90, 80}, {90, 120}}},
        {30,
         {{100 - 20 * c30 - 10 * s30, 100 + 20 * s30 - 10 * c30},
          {100 + 20 * c30 - 10 * s30, 100 - 20 * s30 - 10 * c30},
          {100 - 20 * c30 + 10 * s30, 100 + 20 * s30 + 10 * c30},
          {100 + 20 * c30 + 10 * s30, 100 - 20 * s30 + 10 * c30}}},
    };
    for (const Case& c : cases) {
        RecordingRenderer g(800, 600);
        g.drawRotatedRect(nullptr, 0xFFFFFFFFu, 100, 100, 40, 20, c.angle, UIrect{0, 0, 8, 8});
        ASSERT_EQ(g.rotatedCorners.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            // The expected values come from sines and cosines in single precision, so an exact
            // comparison could fail on rounding alone.
            EXPECT_NEAR(g.rotatedCorners[i].x, c.corners[i].x, 1e-3) << c.angle << " p" << i;
            EXPECT_NEAR(g.rotatedCorners[i].y, c.corners[i].y, 1e-3) << c.angle << " p" << i;
        }
    }
}

// A long run that clears what it recorded once a frame holds one frame's
// records at most, whichever kind they are.
TEST(Recording, ClearingTheCallsClearsEveryRecordOfThem)
{
    RecordingRenderer g(800, 600);
    for (int frame = 0; frame < 3; ++frame) {
        // Clearing at the start of the frame leaves the records in place for the checks at its
        // end. Without it the queued draws would count 1, 2, 3 over the frames.
        g.clearCalls();
        g.reset(800, 600);
        g.setColour(0xFF000000u | static_cast<Colour>(frame));
        g.fillRectColour(0x80000000u, 0, 0, 800, 600);
        g.drawRotatedRect(nullptr, 0xFFFFFFFFu, 100, 100, 40, 20, 30.0f, UIrect{0, 0, 8, 8});
        // The queue is on only around this one rectangle. Depth 0.5 on 600 rows falls in row 599,
        // the last valid one, so the rectangle is accepted and the flush records it.
        g.depthQueueEnabled = 1;
        g.depth = 0.5f;
        ASSERT_TRUE(g.enqueueRect(reinterpret_cast<QMSprite*>(0x10), 1, 2, 3, 4, UIrect{0, 0, 1, 1}));
        g.flushDepthQueue();
        g.depthQueueEnabled = 0;
        EXPECT_FALSE(g.calls.empty());
        EXPECT_FALSE(g.log.empty());
        EXPECT_EQ(g.queuedDraws.size(), 1u);
        EXPECT_EQ(g.rotatedCorners.size(), 4u);
    }
    g.clearCalls();
    EXPECT_TRUE(g.calls.empty());
    EXPECT_TRUE(g.log.empty());
    EXPECT_TRUE(g.queuedDraws.empty());
    EXPECT_TRUE(g.rotatedCorners.empty());
}

// The first checks need every renderer of the earlier tests to be gone already, so a test that
// leaks one makes this one fail. Type 0 stands for no renderer. The locals are destroyed in
// reverse order, b before a, and the last check runs after both.
TEST(CurrentRenderer, TheNewestIsCurrentUntilItIsDestroyed)
{
    EXPECT_EQ(QMGraphics::current(), nullptr);
    EXPECT_EQ(QMGraphics::currentType(), 0);
    {
        RecordingRenderer a(10, 10, RendererOpenGL);
        RecordingRenderer b(10, 10, RendererDirect3D);
        EXPECT_EQ(QMGraphics::current(), &b);
        EXPECT_EQ(QMGraphics::currentType(), 2);
    }
    EXPECT_EQ(QMGraphics::current(), nullptr);
}

} // namespace
