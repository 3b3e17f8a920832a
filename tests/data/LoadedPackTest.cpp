// The built pack through the game's own start-up load, and what the effects
// need of the shapes and waypoint graphs it loads: checked on the loaded
// sets and graphs, after the loader's normalising and scaling.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "fx/Fireworks.h"
#include "fx/FxGlobals.h"
#include "fx/ShapeSet.h"
#include "fx/Spline.h"
#include "shell/LoadedAssets.h"
#include "shell/Loader.h"
#include "shell/LoaderTables.h"
#include "shell/ShellGlobals.h"
#include "support/RecordingRenderer.h"

#ifdef PELNORA_DATA_PACK

namespace {

// If SetUp fails, googletest skips the test body but still runs TearDown, so a load that stopped
// halfway is released as well.
class LoadedPack : public ::testing::Test {
protected:
    // Each case loads the pack itself: the program-wide state the loader
    // fills returns to its start after every test.
    void SetUp() override
    {
        loaderPackPath = PELNORA_DATA_PACK;
        // Both flags are program-wide. A 1 left by an earlier load would let the check below pass
        // although this load never finished.
        loaderFinished.store(0);
        loaderFailed.store(0);
        runLoader();
        // Finishing is all that is required here; loaderFailed is left to the first test, so the
        // others still run and report on what did load.
        ASSERT_EQ(loaderFinished.load(), 1) << loaderError();
    }
    void TearDown() override
    {
        releaseLoadedResources();
        loaderFailed.store(0);
        // Later tests in the same program would otherwise go on loading from the test's pack.
        loaderPackPath = "data.qmp";
    }

    // Built before SetUp and destroyed after TearDown, so it exists through both the load and the
    // release.
    RecordingRenderer renderer_;
};

// Triangles flattened to a line count as 0, so they add nothing to the totals below.
double area(const ShapeTriangle& t)
{
    return 0.5 * std::fabs((t.X[1] - t.X[0]) * (t.Y[2] - t.Y[0]) - (t.X[2] - t.X[0]) * (t.Y[1] - t.Y[0]));
}

} // namespace

// Each table row holds the address of the global that the loader fills, so *row.slot reads what
// was loaded for that file. Every slot is checked with EXPECT, so one run names all the missing
// files.
TEST_F(LoadedPack, TheGamesLoaderTakesEveryFile)
{
    EXPECT_EQ(loaderFailed.load(), 0);
    for (int i = 0; i < SampleCount; ++i)
        EXPECT_NE(LoadedAssets::samples[i], nullptr) << kSampleFiles[i];
    for (int i = 0; i < MusicCount; ++i)
        EXPECT_NE(LoadedAssets::music[i], nullptr) << kMusicFiles[i];
    for (const ImageRow& row : kImages)
        EXPECT_NE(*row.slot, nullptr) << row.file;
    for (const GraphRow& row : kGraphs)
        EXPECT_NE(*row.slot, nullptr) << row.file;
    for (const ShapeRow& row : kShapes)
        EXPECT_NE(*row.slot, nullptr) << row.file;
    for (int i = 0; i < kFireworkShapeSlots; ++i)
        EXPECT_NE(fireworkShapes[i], nullptr) << "the optional " << kFireworkShapeNames[i] << " is there too";
}

TEST_F(LoadedPack, EveryFireworkShapeFitsItsPoolAndOpensWide)
{
    for (int i = 0; i < kFireworkShapeSlots; ++i) {
        SCOPED_TRACE(kFireworkShapeNames[i]);
        const FireworkShape* shape = fireworkShapes[i];
        ASSERT_NE(shape, nullptr);
        EXPECT_GE(shape->count, 24);
        EXPECT_LE(shape->count, 120) << "a burst this large rarely finds room in its pool";
        // Bounded on both sides below: a single point beyond 1.5 is enough to fail, while 0.8
        // needs only one point that far out.
        float reach = 0;
        for (int k = 0; k < shape->count; ++k)
            reach = std::max(reach, std::hypot(shape->points[k][0], shape->points[k][1]));
        EXPECT_GE(reach, 0.8f) << "a burst this small hardly opens";
        EXPECT_LE(reach, 1.5f);
    }
}

TEST_F(LoadedPack, ShatterCutsCoverTheWholePictureOnce)
{
    // Read as the shatter reads them, the pieces tile the unit picture:
    // every vertex on it, the areas adding up to 1.
    for (ShapeSet* set : {breakShape, squareShape, break2Shape}) {
        ASSERT_NE(set, nullptr);
        // The sets carry no name of their own here, so the pointer decides which one a failure is
        // reported under.
        SCOPED_TRACE(set == breakShape ? "break" : set == squareShape ? "square" : "break2");
        ASSERT_GT(set->count(), 1);
        double total = 0;
        for (int p = 0; p < set->count(); ++p) {
            const ShapePiece* piece = set->piece(p);
            ASSERT_GT(piece->count, 0);
            for (int t = 0; t < piece->count; ++t) {
                const ShapeTriangle& tri = piece->triangles[t];
                for (int k = 0; k < 3; ++k) {
                    // A vertex at X = 0.2 in a piece at x = 0.3 lands at 0.5, exactly on the
                    // picture's right edge, and passes. The piece's y is subtracted instead, as
                    // its axis points the other way.
                    EXPECT_LE(std::fabs(piece->x + tri.X[k]), 0.5f + 1e-5f);
                    EXPECT_LE(std::fabs(tri.Y[k] - piece->y), 0.5f + 1e-5f);
                }
                total += area(tri);
            }
        }
        // Overlapping pieces push the sum above 1 and gaps pull it below.
        EXPECT_NEAR(total, 1.0, 1e-4);
    }
}

TEST_F(LoadedPack, TheFadeRingOpensFromTheCentreToBeyondTheScreen)
{
    ASSERT_NE(circleShape, nullptr);
    int inner = 0;
    for (int p = 0; p < circleShape->count(); ++p)
        for (int t = 0; t < circleShape->piece(p)->count; ++t)
            for (int k = 0; k < 3; ++k) {
                const float x = circleShape->piece(p)->triangles[t].X[k];
                const float y = circleShape->piece(p)->triangles[t].Y[k];
                // A vertex either grows with the fade in both coordinates or
                // stays far off the screen in both.
                const bool xIn = std::fabs(x) < 1, yIn = std::fabs(y) < 1;
                EXPECT_EQ(xIn, yIn) << x << ", " << y;
                if (xIn) {
                    ++inner;
                    // An inner vertex at (0.5, 0.5) opens to about 566 and passes; one at (0.4,
                    // 0.4) reaches only about 453 and would leave the ring in view.
                    EXPECT_GT(std::hypot(x, y) * 800, 500) << "fully open, the ring still shows";
                }
            }
    // Guards against a set whose vertices all lie far out, for which the distance check never
    // runs.
    EXPECT_GT(inner, 0);
}

TEST_F(LoadedPack, TheFlowerSpansItsPieceAndLeavesNoGaps)
{
    ASSERT_NE(flowerShape, nullptr);
    // Starting values are reversed so that any vertex inside -1 to 1 moves them.
    float minX = 1, maxX = -1, minY = 1, maxY = -1;
    double total = 0;
    for (int p = 0; p < flowerShape->count(); ++p)
        for (int t = 0; t < flowerShape->piece(p)->count; ++t) {
            const ShapeTriangle& tri = flowerShape->piece(p)->triangles[t];
            for (int k = 0; k < 3; ++k) {
                minX = std::min(minX, tri.X[k]);
                maxX = std::max(maxX, tri.X[k]);
                minY = std::min(minY, tri.Y[k]);
                maxY = std::max(maxY, tri.Y[k]);
            }
            total += area(tri);
        }
    // All four edges are checked, so the flower must be centred on its piece as well as one unit
    // wide and high.
    EXPECT_NEAR(minX, -0.5f, 1e-5f);
    EXPECT_NEAR(maxX, 0.5f, 1e-5f);
    EXPECT_NEAR(minY, -0.5f, 1e-5f);
    EXPECT_NEAR(maxY, 0.5f, 1e-5f);
    // Round enough that the overlapping pieces of a screen cover it.
    EXPECT_GT(total, 3.14159 * 0.44 * 0.44);
}

TEST_F(LoadedPack, EveryWaypointGraphHasWaysInAndOut)
{
    // Walks the loader's own table, so a graph added there is tested without a change here.
    for (const GraphRow& row : kGraphs) {
        SCOPED_TRACE(row.file);
        const SplineGraph* graph = *row.slot;
        ASSERT_NE(graph, nullptr);
        int off = 0, index = 0;
        for (SplineNode* n = graph->first; n; n = n->next, ++index) {
            // The loader has already scaled the nodes, so they go to the game's own screen test as
            // they are.
            const bool on = isOnScreen(n);
            // Adds 1 for a node off the screen among the first 64 and 0 for the rest. More than
            // one is needed so that a walk can end somewhere other than where it began.
            off += !on && index < 64;
            EXPECT_GE(n->linkCount, on ? 3 : 1) << "node " << index << " at " << n->x << ", " << n->y;
        }
        EXPECT_GT(off, 1) << "a walk starts and ends off the screen";
    }
}

#endif
