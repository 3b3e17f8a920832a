/*
 * Feeds three binary readers with byte fixtures built in memory and checks the objects they
 * return, or the null they return for bad input. The fixtures are written little-endian, field by
 * field, in the order the reader takes them. For each format a valid file is also cut at every
 * length, and each cut must fail, so a reader has to check the bytes left before it relies on a
 * count or a value. The shape tests go on to normalise and draw what was read.
 */
#include "FxTestKit.h"

#include <memory>

#include "fx/Fireworks.h"
#include "fx/ShapeSet.h"
#include "fx/Spline.h"

namespace {

// ------------------------------------------------------------------ .2dg

Bytes piece(float ox, float oy, std::initializer_list<std::array<float, 6>> tris)
{
    // The origin, a 16-bit triangle count, then six floats a triangle as x, y pairs: 10 bytes and
    // 24 for each triangle.
    Bytes b;
    b.f32(ox).f32(oy).u16(static_cast<unsigned>(tris.size()));
    for (const auto& t : tris)
        for (float v : t)
            b.f32(v);
    return b;
}

Bytes shapeFile(std::initializer_list<Bytes> pieces)
{
    Bytes b;
    // The piece count leads and the pieces follow with nothing between them.
    b.u16(static_cast<unsigned>(pieces.size()));
    for (const Bytes& p : pieces)
        b.data.insert(b.data.end(), p.data.begin(), p.data.end());
    return b;
}

std::unique_ptr<ShapeSet> readShape(const Bytes& b)
{
    // The stream and its bytes are gone when this returns, so the set must hold its own copy of
    // whatever it needs.
    ByteStream s(b);
    return std::unique_ptr<ShapeSet>(ShapeSet::read(s.buffer));
}

TEST(ShapeReader, PiecesAreStoredLastToFirstWithTheirTrianglesRegrouped)
{
    Bytes file = shapeFile({piece(1, 0, {{1, 2, 3, 4, 5, 6}}), piece(7, 8, {})});
    // The first piece in the file ends up at index 1 and the second at index 0. The pairs 1,2 3,4
    // 5,6 become X = 1, 3, 5 and Y = 2, 4, 6.
    auto set = readShape(file);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->count(), 2);
    EXPECT_EQ(set->piece(1)->x, 1);
    EXPECT_EQ(set->piece(0)->x, 7);
    const ShapeTriangle& t = set->piece(1)->triangles[0];
    EXPECT_EQ(t.X[0], 1);
    EXPECT_EQ(t.X[1], 3);
    EXPECT_EQ(t.X[2], 5);
    EXPECT_EQ(t.Y[0], 2);
    EXPECT_EQ(t.Y[2], 6);
    // A piece without triangles still divides the iris by 1.
    EXPECT_EQ(set->piece(0)->scale, 1.0f);
}

TEST(ShapeReader, EveryPrefixOfAValidFileFails)
{
    Bytes file = shapeFile({piece(1, 0, {{1, 2, 3, 4, 5, 6}, {0, 0, 1, 1, 0, 1}}), piece(0, 1, {{0, 0, 0, 0, 0, 0}})});
    // The whole file of 94 bytes must read first, otherwise the failures below would prove nothing
    // about the cut. A cut right after the first piece fails too, since the count promises two.
    ASSERT_NE(readShape(file), nullptr);
    for (size_t n = 0; n < file.data.size(); ++n)
        EXPECT_EQ(readShape(file.prefix(n)), nullptr) << n;
}

struct BadShape {
    const char* name;
    Bytes bytes;
    bool valid;
};

class ShapeCounts : public ::testing::TestWithParam<BadShape> {};

TEST_P(ShapeCounts, CountsAreCheckedBeforeAnythingIsMade)
{
    auto set = readShape(GetParam().bytes);
    EXPECT_EQ(set != nullptr, GetParam().valid);
}

// 0xFFFF is -1 as a signed 16-bit count. 0x7FFF asks for 32767 items where no bytes, or only four,
// are left. An empty set is valid and gives an object rather than null.
INSTANTIATE_TEST_SUITE_P(
    Table, ShapeCounts,
    ::testing::Values(BadShape{"empty_set", Bytes().u16(0), true},
                      BadShape{"negative_pieces", Bytes().u16(0xFFFF), false},
                      BadShape{"pieces_beyond_the_bytes", Bytes().u16(0x7FFF), false},
                      BadShape{"negative_triangles", Bytes().u16(1).f32(0).f32(0).u16(0xFFFF), false},
                      BadShape{"triangles_beyond_the_bytes", Bytes().u16(1).f32(0).f32(0).u16(0x7FFF).f32(1), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShapeNormalise, DividesOffsetsByTheExtentAndLeavesOriginsAlone)
{
    // Absolute x from -50 to 150; y from 10 to 10 (zero extent: left alone).
    Bytes file = shapeFile({piece(50, 10, {{-100, 0, 100, 0, 0, 0}})});
    auto set = readShape(file);
    ASSERT_NE(set, nullptr);
    // The extent is measured on origin plus offset, 200 wide here, but it divides the offset
    // alone: -100 / 200 = -0.5. The zero height must not be used as a divisor.
    set->normalise();
    const ShapePiece* p = set->piece(0);
    EXPECT_FLOAT_EQ(p->triangles[0].X[0], -0.5f);
    EXPECT_FLOAT_EQ(p->triangles[0].X[1], 0.5f);
    EXPECT_EQ(p->triangles[0].Y[0], 0.0f);
    EXPECT_EQ(p->x, 50);
    EXPECT_EQ(p->y, 10);
}

// Positions are measured from the centre of the picture, (400, 300). The coordinate 0.5 is scaled
// by the fade as well, while 2 is not, so the outer edge lands at 400 + 1600 = 2000 whatever the
// fade.
TEST(ShapeIris, InnerCoordinatesGrowWithTheFadeOuterOnesStayFarOut)
{
    FxRecorder g;
    Bytes file = shapeFile({piece(0, 0, {{0.5f, 0, 2, 0, 0, -0.25f}}), piece(0, 0, {})});
    auto set = readShape(file);
    ASSERT_NE(set, nullptr);
    set->draw(&g, 0.5f);
    auto tris = g.callsOf("triangle");
    ASSERT_EQ(tris.size(), 1u);
    EXPECT_FLOAT_EQ(tris[0].args[0], 600); // 0.5 x 800 x 0.5 from the centre
    EXPECT_FLOAT_EQ(tris[0].args[1], 300);
    EXPECT_FLOAT_EQ(tris[0].args[2], 2000);  // 2 x 800
    EXPECT_FLOAT_EQ(tris[0].args[5], 200);   // -0.25 x 400: both axes scale by the width
    EXPECT_EQ(g.count("beginTriangles"), 1); // the empty piece draws nothing
    EXPECT_EQ(g.callsOf("setColour").at(0).colour, 0xFF000000u);
}

// ------------------------------------------------------------------ .pt

struct PtCase {
    const char* name;
    Bytes bytes;
    int points; // -1: the read fails
};

class FireworkShapeReader : public ::testing::TestWithParam<PtCase> {};

TEST_P(FireworkShapeReader, Table)
{
    // Kept in a named variable because the reader works on the stream's buffer during the call.
    ByteStream s(GetParam().bytes);
    std::unique_ptr<FireworkShape> shape(loadFireworkShape(s.buffer));
    if (GetParam().points < 0) {
        EXPECT_EQ(shape, nullptr);
        return;
    }
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->count, GetParam().points);
    // Only the two-point case gets here. Its second point checks the order of the pair and a
    // negative value.
    if (shape->count == 2) {
        EXPECT_EQ(shape->points[1][0], 0.5f);
        EXPECT_EQ(shape->points[1][1], -1.0f);
    }
}

// A point is two floats, 8 bytes, so three points need 24 where 16 are given. A count of zero is
// valid, but a stream too short to hold the count is not.
INSTANTIATE_TEST_SUITE_P(
    Table, FireworkShapeReader,
    ::testing::Values(PtCase{"no_points", Bytes().u16(0), 0},
                      PtCase{"two_points", Bytes().u16(2).f32(0).f32(1).f32(0.5f).f32(-1), 2},
                      PtCase{"three_points_in_sixteen_bytes", Bytes().u16(3).f32(0).f32(1).f32(0.5f).f32(-1), -1},
                      PtCase{"no_count", Bytes(), -1}, PtCase{"largest_count_no_points", Bytes().u16(0xFFFF), -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FireworkShapeReader, EveryPrefixFails)
{
    Bytes file = Bytes().u16(3).f32(0).f32(1).f32(0.5f).f32(-1).f32(2).f32(3);
    // The file is 2 + 3 x 8 = 26 bytes, so the cuts run from 0 to 25 and include those that fall
    // between points.
    for (size_t n = 0; n < file.data.size(); ++n) {
        ByteStream s(file.prefix(n));
        EXPECT_EQ(loadFireworkShape(s.buffer), nullptr) << n;
    }
}

// ------------------------------------------------------------------ .spl

std::unique_ptr<SplineGraph> readGraph(const Bytes& b)
{
    ByteStream s(b);
    return std::unique_ptr<SplineGraph>(loadSplineGraph(s.buffer));
}

// Three nodes; node 0 lists 1 and 2, node 1 lists 0 again (a repeat).
Bytes threeNodes()
{
    // The node count, then the x and y of every node, then for each node a link count and the
    // indexes it links to. As all nodes come before the first link, a link may point forward. The
    // 13 values make 52 bytes.
    return Bytes()
        .u32(3)
        .u32(10)
        .u32(20)
        .u32(static_cast<uint32_t>(-5))
        .u32(30)
        .u32(600)
        .u32(40)
        .u32(2)
        .u32(1)
        .u32(2)
        .u32(1)
        .u32(0)
        .u32(0);
}

// Node 2 lists no links yet gets one from node 0, and node 1 listing node 0 again adds nothing, so
// the counts are 2, 1 and 1.
TEST(SplineReader, LinksGoBothWaysOnce)
{
    auto graph = readGraph(threeNodes());
    ASSERT_NE(graph, nullptr);
    ASSERT_EQ(graph->count, 3);
    SplineNode* a = graph->first;
    SplineNode* b = a->next;
    SplineNode* c = b->next;
    EXPECT_EQ(b->x, -5);
    EXPECT_EQ(a->linkCount, 2);
    EXPECT_EQ(b->linkCount, 1);
    EXPECT_EQ(c->linkCount, 1);
    EXPECT_TRUE(b->hasLink(a));
    EXPECT_TRUE(c->hasLink(a));
    EXPECT_EQ(a->links->node, c); // newest first
    EXPECT_EQ(c->graph, graph.get());
}

TEST(SplineReader, EveryPrefixFails)
{
    Bytes file = threeNodes();
    // The last four bytes are node 2's link count of zero; a file without them still has to fail.
    for (size_t n = 0; n < file.data.size(); ++n)
        EXPECT_EQ(readGraph(file.prefix(n)), nullptr) << n;
}

struct BadGraph {
    const char* name;
    Bytes bytes;
    bool valid;
};

class SplineCounts : public ::testing::TestWithParam<BadGraph> {};

TEST_P(SplineCounts, Table) { EXPECT_EQ(readGraph(GetParam().bytes) != nullptr, GetParam().valid); }

// With one node the only valid index is 0, so a link to 1 fails while a link to itself passes.
// 0x40000000 links of 4 bytes are 2^32 bytes, which is 0 in 32-bit arithmetic, so a size check
// that wraps would let it through. Coordinates may reach 2^20 either way, that value included.
INSTANTIATE_TEST_SUITE_P(
    Table, SplineCounts,
    ::testing::Values(
        BadGraph{"no_nodes", Bytes().u32(0), true},
        BadGraph{"link_to_node_n", Bytes().u32(1).u32(0).u32(0).u32(1).u32(1), false},
        BadGraph{"link_far_out", Bytes().u32(1).u32(0).u32(0).u32(1).u32(0xFFFFFFFF), false},
        BadGraph{"self_link", Bytes().u32(1).u32(0).u32(0).u32(1).u32(0), true},
        BadGraph{"node_count_beyond_the_bytes", Bytes().u32(0xFFFFFFFF).u32(0).u32(0), false},
        BadGraph{"link_count_beyond_the_bytes", Bytes().u32(1).u32(0).u32(0).u32(0x40000000).u32(0), false},
        // Curves and the game's scaling multiply coordinates; far ones are damage.
        BadGraph{"largest_coordinates", Bytes().u32(1).u32(1u << 20).u32(static_cast<uint32_t>(-(1 << 20))).u32(0),
                 true},
        BadGraph{"x_too_far_right", Bytes().u32(1).u32((1u << 20) + 1).u32(0).u32(0), false},
        BadGraph{"y_too_far_up", Bytes().u32(1).u32(0).u32(static_cast<uint32_t>(-(1 << 20) - 1)).u32(0), false},
        BadGraph{"x_near_the_int_limit", Bytes().u32(1).u32(0x84FFFFCEu).u32(0).u32(0), false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
