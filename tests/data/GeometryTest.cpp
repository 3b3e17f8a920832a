// The pack's shapes and waypoint graphs through the effects' own readers,
// checked for what the effects need of them.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/QMBuffer.h"
#include "engine/QMPack.h"
#include "fx/Fireworks.h"
#include "fx/ShapeSet.h"
#include "fx/Spline.h"

#ifdef PELNORA_DATA_PACK

namespace {

// One pack is opened for the whole suite and shared by its cases, which only read from it. That is
// why the pointer and the helpers are static.
class PackGeometry : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        pack_ = new QMPack;
        ASSERT_TRUE(pack_->open(PELNORA_DATA_PACK)) << pack_->lastError();
    }
    static void TearDownTestSuite()
    {
        delete pack_;
        pack_ = nullptr;
    }
    // The caller owns the buffer. A null result means the file could not be opened, so each caller
    // checks before reading.
    static std::unique_ptr<QMBuffer> open(const std::string& name)
    {
        return std::unique_ptr<QMBuffer>(pack_->openFile(name.c_str()));
    }
    // Uses EXPECT because ASSERT returns without a value, which a function with a result cannot
    // do. A failure therefore comes back as null and the caller must assert on it. The set
    // outlives the buffer it was read from.
    static std::unique_ptr<ShapeSet> shapes(const char* name)
    {
        auto s = open(std::string("2dgeom\\") + name + ".2dg");
        EXPECT_NE(s, nullptr) << name;
        std::unique_ptr<ShapeSet> set(s ? ShapeSet::read(*s) : nullptr);
        EXPECT_NE(set, nullptr) << name << " does not read";
        if (s) {
            EXPECT_EQ(s->position, s->end) << name << ": bytes after the last piece";
        }
        return set;
    }
    static QMPack* pack_;
};
QMPack* PackGeometry::pack_ = nullptr;

// Half the cross product of the two edges from vertex 0. The absolute value makes the winding
// order irrelevant: (0,0), (1,0), (0,1) gives 0.5 either way round.
double area(const ShapeTriangle& t)
{
    return 0.5 * std::fabs((t.X[1] - t.X[0]) * (t.Y[2] - t.Y[0]) - (t.X[2] - t.X[0]) * (t.Y[1] - t.Y[0]));
}

} // namespace

TEST_F(PackGeometry, EveryFireworkShapeReadsAndFitsItsPool)
{
    for (const char* name : kFireworkShapeNames) {
        SCOPED_TRACE(name);
        auto s = open(std::string("fireworks\\") + name + ".pt");
        ASSERT_NE(s, nullptr) << "missing from the pack";
        std::unique_ptr<FireworkShape> shape(loadFireworkShape(*s));
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(s->position, s->end) << "bytes after the last point";
        EXPECT_GE(shape->count, 24);
        EXPECT_LE(shape->count, 120) << "a burst this large rarely finds room in its pool";
        // The distance of the farthest point from the origin, which is where the burst starts.
        float reach = 0;
        for (int i = 0; i < shape->count; ++i)
            reach = std::max(reach, std::hypot(shape->points[i][0], shape->points[i][1]));
        EXPECT_LE(reach, 1.5f);
        EXPECT_GE(reach, 0.8f) << "a burst this small hardly opens";
    }
}

TEST_F(PackGeometry, ShatterCutsCoverTheWholePictureOnce)
{
    // Read as the shatter reads them (after the loader's normalising), the
    // pieces tile the unit picture: every vertex on it, areas adding to 1.
    for (const char* name : {"break", "square", "break2"}) {
        SCOPED_TRACE(name);
        auto set = shapes(name);
        ASSERT_NE(set, nullptr);
        ASSERT_GT(set->count(), 1);
        // Of the three sets only this one is normalised here; the other two are measured exactly
        // as read. The name is wrapped in a string so that text is compared, not pointers.
        if (std::string(name) == "break")
            set->normalise();
        double total = 0;
        for (int p = 0; p < set->count(); ++p) {
            const ShapePiece* piece = set->piece(p);
            ASSERT_GT(piece->count, 0);
            for (int t = 0; t < piece->count; ++t) {
                const ShapeTriangle& tri = piece->triangles[t];
                for (int k = 0; k < 3; ++k) {
                    // Vertices are relative to their piece, and the vertical axis runs the other
                    // way, so x is added while y is subtracted. The small margin allows for float
                    // rounding at the picture's edge.
                    EXPECT_LE(std::fabs(piece->x + tri.X[k]), 0.5f + 1e-5f);
                    EXPECT_LE(std::fabs(tri.Y[k] - piece->y), 0.5f + 1e-5f);
                }
                // Shifting a triangle leaves its area alone, so the piece's position is not needed
                // here.
                total += area(tri);
            }
        }
        EXPECT_NEAR(total, 1.0, 1e-4);
    }
}

TEST_F(PackGeometry, TheFadeRingOpensFromTheCentreToBeyondTheScreen)
{
    auto set = shapes("circle");
    ASSERT_NE(set, nullptr);
    ASSERT_GE(set->count(), 1);
    int inner = 0;
    for (int p = 0; p < set->count(); ++p)
        for (int t = 0; t < set->piece(p)->count; ++t)
            for (int k = 0; k < 3; ++k) {
                // Coordinates below 1 in size belong to the inner edge. At 800 times their size
                // they must lie more than 500 from the centre, the distance to the corner of an
                // 800 by 600 screen: hypot(400, 300) = 500.
                const float x = set->piece(p)->triangles[t].X[k], y = set->piece(p)->triangles[t].Y[k];
                const bool xIn = std::fabs(x) < 1, yIn = std::fabs(y) < 1;
                // A vertex either grows with the fade in both coordinates or
                // stays far off the screen in both.
                EXPECT_EQ(xIn, yIn) << x << ", " << y;
                if (xIn) {
                    ++inner;
                    // Fully open, the inner edge lies past the screen's corners.
                    EXPECT_GT(std::hypot(x, y) * 800, 500);
                }
            }
    // Without an inner vertex the distance check above would never have run, and the test would
    // pass on nothing.
    EXPECT_GT(inner, 0);
}

TEST_F(PackGeometry, TheFlowerSpansThePieceOnceNormalised)
{
    auto set = shapes("flower");
    ASSERT_NE(set, nullptr);
    set->normalise();
    // Each limit starts at the far end of the range, so the first vertex within -1 to 1 replaces
    // it.
    float minX = 1, maxX = -1, minY = 1, maxY = -1;
    double total = 0;
    for (int p = 0; p < set->count(); ++p)
        for (int t = 0; t < set->piece(p)->count; ++t) {
            const ShapeTriangle& tri = set->piece(p)->triangles[t];
            for (int k = 0; k < 3; ++k) {
                minX = std::min(minX, tri.X[k]);
                maxX = std::max(maxX, tri.X[k]);
                minY = std::min(minY, tri.Y[k]);
                maxY = std::max(maxY, tri.Y[k]);
            }
            // A full circle one unit across has area 0.785. The limit is that of a circle of
            // radius 0.44, about 0.608.
            total += area(tri);
        }
    EXPECT_NEAR(maxX - minX, 1.0f, 1e-5f);
    EXPECT_NEAR(maxY - minY, 1.0f, 1e-5f);
    EXPECT_NEAR(minX, -0.5f, 1e-5f);
    // Petals round enough that neighbouring pieces leave no gaps.
    EXPECT_GT(total, 3.14159 * 0.44 * 0.44);
}

TEST_F(PackGeometry, EveryWaypointGraphReadsAndHasWaysInAndOut)
{
    struct Graph {
        const char* name;
        float sx, sy;
        int visibleW;
    };
    // The file's coordinates are scaled by sx and sy before they are compared with the visible
    // area, which is visibleW wide and 480 high.
    for (const Graph& g : {Graph{"birds", 1.25f, 1.25f, 512}, Graph{"crab", 1.25f, 1.25f, 512},
                           Graph{"febirds", 1.25f, 1.0f, 640}}) {
        SCOPED_TRACE(g.name);
        auto s = open(std::string("splines\\") + g.name + ".spl");
        ASSERT_NE(s, nullptr);
        std::unique_ptr<SplineGraph> graph(loadSplineGraph(*s));
        ASSERT_NE(graph, nullptr);
        EXPECT_EQ(s->position, s->end);
        int off = 0, index = 0;
        for (SplineNode* n = graph->first; n; n = n->next, ++index) {
            // The cast drops the fraction toward zero, so a node at -0.5 scales to -0.625 and
            // still counts as on the screen at 0.
            const int x = static_cast<int>(n->x * g.sx), y = static_cast<int>(n->y * g.sy);
            const bool on = x >= 0 && x < g.visibleW && y >= 0 && y < 480;
            // Only the first 64 nodes in list order count as places to start or end, so later ones
            // off the screen do not help a graph pass.
            if (!on && index < 64)
                ++off;
            // With three links, a walk that came in by one still has two others to choose from;
            // off the screen a single link is enough.
            EXPECT_GE(n->linkCount, on ? 3 : 1) << "node " << index << " at " << x << ", " << y;
        }
        EXPECT_GT(off, 1) << "a walk starts and ends off the screen";
    }
}

#endif
