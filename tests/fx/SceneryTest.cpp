/*
 * Exercises the moving scenery: trackers that walk a graph of nodes, the sky colours, clouds and
 * sun, and the small creatures. The tests set state by hand, step it with fixed times and read the
 * result, with long loops where behaviour depends on random numbers. Much of the state is global,
 * such as the graph pointers, the wanted counts and the hour, so tests that change it put it back
 * or have the fixture clear it. The final test checks that drawing leaves the random sequence
 * alone.
 */
#include "FxTestKit.h"

#include <algorithm>
#include <memory>

#include "fx/Scenery.h"
#include "fx/Spline.h"

namespace {

// ------------------------------------------------------------------ trackers

// Node i at xs[i], y 100, linked in a chain 0-1-2-...
std::unique_ptr<SplineGraph> chain(std::initializer_list<int> xs)
{
    // Each pair is linked from both ends, so a tracker can walk the chain either way. The caller
    // owns the graph and must keep it alive while a tracker or a global points at its nodes.
    auto g = std::make_unique<SplineGraph>();
    SplineNode* prev = nullptr;
    for (int x : xs) {
        SplineNode* n = g->appendNode(x, 100);
        if (prev) {
            prev->addLink(n);
            n->addLink(prev);
        }
        prev = n;
    }
    return g;
}

// Follows next i times without checking for the end, so i must be below the number of nodes.
SplineNode* node(SplineGraph& g, int i)
{
    SplineNode* n = g.first;
    while (i-- > 0)
        n = n->next;
    return n;
}

class TrackerTest : public FxTest {
protected:
    void TearDown() override
    {
        // The graphs belong to the test body and are already destroyed here, so the globals would
        // be left pointing at freed memory.
        birdsGraph = febirdsGraph = crabGraph = nullptr;
        destroyCreatures();
        FxTest::TearDown();
    }
};

// The same x of 600 is off screen on one graph and on screen on the other: the answer depends on
// which global graph the node belongs to, so both globals must be set first.
TEST_F(TrackerTest, TheVisibleWidthDependsOnTheGraph)
{
    auto birds = chain({600});
    auto feb = chain({600});
    birdsGraph = birds.get();
    febirdsGraph = feb.get();
    EXPECT_FALSE(isOnScreen(birds->first));
    EXPECT_TRUE(isOnScreen(feb->first));
}

TEST_F(TrackerTest, TheCurveRunsFromTheSecondWaypointToTheThird)
{
    auto birds = chain({100, 200, 300, 400});
    auto feb = chain({100, 200, 300, 400});
    birdsGraph = birds.get();
    febirdsGraph = feb.get();
    for (SplineGraph* graph : {birds.get(), feb.get()}) {
        SplineTracker t(graph, 1000);
        // State and waypoints are set by hand, without start, so the four nodes are known exactly.
        t.state = SplineTracker::Moving;
        t.p0 = node(*graph, 0);
        t.p1 = node(*graph, 1);
        t.p2 = node(*graph, 2);
        t.p3 = node(*graph, 3);
        // Positions on the birds graph come out 128 to the right of their nodes: 328 at the start
        // of the segment and 428 at its end.
        int offset = graph == feb.get() ? 0 : 128;
        t.update(0, false);
        EXPECT_EQ(t.x, 200 + offset);
        t.update(1000, false); // exactly one segment: not yet past it
        EXPECT_EQ(t.x, 300 + offset);
        EXPECT_EQ(t.y, 100);
    }
}

TEST_F(TrackerTest, AllFourWaypointsOffScreenMakeTheTrackerIdle)
{
    auto g = chain({-50, -40, -30, -20});
    SplineTracker t(g.get(), 100);
    t.start();
    ASSERT_EQ(t.state, SplineTracker::Moving);
    // 150 is past the segment time of 100, so the waypoints move on by one, and the check for all
    // four being off screen gives Idle.
    t.update(150, false);
    EXPECT_EQ(t.state, SplineTracker::Idle);
    auto visible = chain({10, 20, 30});
    SplineTracker never(visible.get(), 100);
    // With every node on screen there is nowhere to come in from, so start leaves the tracker
    // Idle.
    never.start();
    EXPECT_EQ(never.state, SplineTracker::Idle);
}

TEST_F(TrackerTest, LeavingTakesTheFirstOffScreenNeighbour)
{
    // 0 off, 1 on, 2 on with neighbours 1, 3 (off) and 4 (on).
    auto g = chain({-50, 100, 200, -60});
    SplineNode* extra = g->appendNode(300, 100);
    node(*g, 2)->addLink(extra);
    extra->addLink(node(*g, 2));
    SplineTracker t(g.get(), 100);
    t.state = SplineTracker::Moving;
    t.p0 = node(*g, 0);
    t.p1 = node(*g, 0);
    t.p2 = node(*g, 1);
    t.p3 = node(*g, 2);
    // The step passes the segment end, so node 2 becomes the third waypoint and a new fourth is
    // picked from its neighbours. As leaving is asked for, the visible nodes 1 and 4 are passed
    // over for node 3 at -60.
    t.update(150, true);
    EXPECT_EQ(t.state, SplineTracker::Leaving);
    EXPECT_EQ(t.p3, node(*g, 3));
}

// Two are wanted in the last array, so its count goes to 1 in the first call and 2 by the third,
// where it stays. The other two arrays want none and stay at 0.
TEST_F(TrackerTest, OnlyWantedArraysStartAndOnlyOneACall)
{
    auto feb = chain({-50, 100, 200, 300, 700});
    auto birds = chain({-50, 100, 200});
    febirdsGraph = feb.get();
    birdsGraph = birds.get();
    crabGraph = birds.get();
    initScenery();
    sceneryTargetCounts[0] = sceneryTargetCounts[1] = 0;
    sceneryTargetCounts[2] = 2;
    updateScenery(0.016f);
    EXPECT_EQ(sceneryActiveCounts[2], 1);
    EXPECT_EQ(sceneryActiveCounts[0] + sceneryActiveCounts[1], 0);
    updateScenery(0.016f);
    updateScenery(0.016f);
    EXPECT_EQ(sceneryActiveCounts[2], 2);
    // Fewer wanted: the walkers leave by their exits and the count follows.
    sceneryTargetCounts[2] = 0;
    // The limit of 2000 steps, 200 s of scenery time, ends the loop if a walker never finds its
    // way out.
    for (int i = 0; i < 2000 && sceneryActiveCounts[2] > 0; ++i)
        updateScenery(0.1f);
    EXPECT_EQ(sceneryActiveCounts[2], 0);
    for (Gull* gull : febirdsGulls)
        EXPECT_EQ(gull->state, SplineTracker::Idle);
}

TEST_F(TrackerTest, AStartCountsTowardsTheWantedCountEvenWhenTheGraphHasNoWayIn)
{
    auto visible = chain({10, 20, 30});
    febirdsGraph = birdsGraph = crabGraph = visible.get();
    initScenery();
    sceneryTargetCounts[0] = sceneryTargetCounts[1] = 0;
    sceneryTargetCounts[2] = 2;
    // No node is off screen, so the start cannot set anything moving, yet the count still goes up.
    updateScenery(0.016f);
    EXPECT_EQ(sceneryActiveCounts[2], 1);
    updateScenery(0.016f);
    updateScenery(0.016f);
    EXPECT_EQ(sceneryActiveCounts[2], 2); // one start a call, up to the wanted count
    for (Gull* gull : febirdsGulls)
        EXPECT_EQ(gull->state, SplineTracker::Idle);
    // The wanted counts are global, so a value left here would outlive the test.
    sceneryTargetCounts[2] = 0;
}

// ------------------------------------------------------------------ sky

struct SkyCase {
    int hour;
    float fraction;
    int slot;
    uint32_t expected;
};

class SkyColours : public ::testing::TestWithParam<SkyCase> {};

TEST_P(SkyColours, Table)
{
    // Each slot holds two neighbouring entries of skyColours, and both must have the expected
    // colour.
    computeSkyColours(GetParam().hour, GetParam().fraction);
    EXPECT_EQ(skyColours[2 * GetParam().slot], GetParam().expected) << std::hex << skyColours[2 * GetParam().slot];
    EXPECT_EQ(skyColours[2 * GetParam().slot + 1], GetParam().expected);
}

// Hours after midday count back from 24, so 23 is taken as 1 and 17 as 7. Channels are truncated:
// 25.5 gives 0x19 and 140.25 gives 0x8C.
INSTANTIATE_TEST_SUITE_P(Table, SkyColours,
                         ::testing::Values(SkyCase{12, 0, 0, 0xFF191919},    // 25.5 per channel
                                           SkyCase{23, 0.5f, 0, 0xFFF9F9F9}, // hour 23 (as 1) halfway to 0
                                           SkyCase{7, 0, 5, 0xFFB24747}, SkyCase{17, 0, 5, 0xFFB24747}, // 17 mirrors 7
                                           SkyCase{0, 0, 1, 0xFF9999FF},
                                           SkyCase{6, 0.5f, 2, 0xFF8C8C8C})); // 0.55 x 255 x 1

TEST(Clouds, ACloudPastTheRightEdgeComesBackFarLeft)
{
    initClouds();
    cloudRecords[0].x = 866;
    // Without speed, the change of x can come only from the wrap.
    cloudRecords[0].speed = 0;
    updateClouds(0.016f);
    // Width and scale are read after the update, so the expected place fits the record as the wrap
    // left it: twice its drawn width left of 0.
    EXPECT_FLOAT_EQ(cloudRecords[0].x, -2 * cloudRecords[0].src.w * cloudRecords[0].scale);
}

TEST(Sun, StopsAtTheEndOfItsPath)
{
    setSunPath(1, 50, -64, 140, 238, 0.5f, 0.1f, 200, 330);
    advanceSun(0.016f);
    // The path lasts 0.1 s, so this step runs far past its end. Elapsed time is held at 0.1, which
    // keeps the position at the end point in later steps as well.
    advanceSun(1.0f);
    EXPECT_FLOAT_EQ(sunState.x, 140);
    EXPECT_FLOAT_EQ(sunState.y, 238);
    advanceSun(5.0f);
    EXPECT_FLOAT_EQ(sunState.elapsed, 0.1f);
    EXPECT_FLOAT_EQ(sunState.x, 140);
}

// ------------------------------------------------------------------ critters

TEST(Wanderers, HalfSpeedOnesNeverChase)
{
    // The loop covers 2000 s of wandering, so a chase would have plenty of chances to begin. The
    // second wanderer keeps its default speed factor and shows that chases do happen in that time.
    Wanderer w;
    w.speedFactor = 0.5f;
    w.place(100, 100, 120, 120);
    for (int i = 0; i < 20000; ++i) {
        w.update(0.1f);
        ASSERT_EQ(w.chase, 0);
    }
    Wanderer fast;
    fast.place(100, 100, 120, 120);
    int chases = 0;
    for (int i = 0; i < 20000; ++i) {
        fast.update(0.1f);
        // A step counts only when a chase is on and retarget is above 1.9 as well.
        chases += fast.chase && fast.retarget > 1.9f;
    }
    EXPECT_GT(chases, 0);
}

TEST(Flutterers, ComeOutByDayAndHeadDownAtNight)
{
    Flutterer f;
    f.place(400, 300, 420, 320);
    f.flying = 0;
    f.appear = -1;
    // Ten seconds at hour 23 must not bring it out; at hour 12 it has to fly within two.
    sceneHour = 23;
    for (int i = 0; i < 100; ++i)
        f.update(0.1f);
    EXPECT_EQ(f.flying, 0);
    sceneHour = 12;
    for (int i = 0; i < 20 && !f.flying; ++i)
        f.update(0.1f);
    EXPECT_EQ(f.flying, 1);
    sceneHour = 20;
    // One update after dark is enough to set the target height to 640 and retarget to 0.
    f.update(0.1f);
    EXPECT_EQ(f.targetY, 640);
    EXPECT_EQ(f.retarget, 0);
    // The hour is global and this test has no fixture to restore it.
    sceneHour = 12;
}

TEST(Crossers, CountTheirWaitDownWithoutWalking)
{
    Crosser c;
    c.bandTop = 320;
    c.bandBottom = 340;
    c.reset(true);
    ASSERT_GE(c.wait, 4000);
    float x = c.x;
    // The wait is in milliseconds, like the argument of update. The 6 ms left over from the 16 are
    // not spent walking, so x moves only in the next call.
    c.wait = 10;
    c.update(16); // the wait ends in this update
    EXPECT_EQ(c.x, x);
    c.update(16);
    EXPECT_NE(c.x, x);
    EXPECT_GE(c.y, 320);
    EXPECT_LE(c.y, 340);
    EXPECT_GE(c.frame, 0);
    EXPECT_LE(c.frame, 7);
}

TEST(Crossers, OneThatPassesItsLimitStartsAgainAndStillTakesItsVerticalStep)
{
    Crosser c;
    c.bandTop = 320;
    c.bandBottom = 340;
    c.reset(true);
    c.wait = -1;
    c.direction = 1;
    c.x = 819;
    c.speed = 64;
    c.y = 999; // not a place in the band
    // Taken before the twin is reset, so that the same random numbers can be drawn again for the
    // real one.
    const unsigned state = qmRandState();
    Crosser twin = c;
    twin.reset(false);
    const float dt = 0.016f;
    // The twin's reset gives the vertical direction and speed that the crosser will have after its
    // own. From there v moves by one step towards 1 or -1 and stops at that end.
    const float v =
        twin.vdirection ? std::min(1.0f, twin.v + dt * twin.vspeed) : std::max(-1.0f, twin.v - dt * twin.vspeed);
    // Rewinds the generator, so the reset inside update draws what the twin drew.
    qmSrand(state);
    c.update(16); // 819 + 64 x 0.016 passes 820
    // Direction 1 starts again at -100 and direction 0 at 820.
    EXPECT_EQ(c.x, -100.0f * static_cast<float>(twin.direction) + 820.0f * static_cast<float>(1 - twin.direction));
    EXPECT_EQ(c.wait, twin.wait);
    EXPECT_FLOAT_EQ(c.v, v);
    EXPECT_GE(c.y, 320);
    EXPECT_LE(c.y, 340);
}

} // namespace

namespace {

// If a draw call took a random number, the value read afterwards would no longer be the first one
// after seed 77. Keeping draws out of the sequence means the number of frames drawn cannot change
// how the scenery moves.
TEST(SceneryDraw, TakesNoRandomNumbers)
{
    FxRecorder g;
    setSunPath(0, 720, 90, 720, 90, 1, 10, 300, 350);
    advanceSun(0.016f);
    initClouds();
    // Turns the shared creatures on so that the draw calls have something to draw.
    for (Wanderer& w : wanderers)
        w.active = 1;
    for (Flutterer& f : flutterers)
        f.present = f.flying = 1, f.appear = 1;
    sceneHour = 12;
    qmSrand(77);
    drawSun(&g);
    drawSunReflection(&g);
    drawClouds(&g, 0);
    drawWanderers(&g);
    drawFlutterers(&g);
    drawGulls(&g, 1);
    int next = qmRand();
    qmSrand(77);
    EXPECT_EQ(next, qmRand());
    // Guards against a pass in which little or nothing was drawn.
    EXPECT_GT(g.count("drawSpriteCoordsColour"), 22); // the moon, its halo and its strips
    // The arrays are global, so the flags are cleared again for whatever runs next.
    for (Wanderer& w : wanderers)
        w.active = 0;
    for (Flutterer& f : flutterers)
        f.present = 0;
}

} // namespace
