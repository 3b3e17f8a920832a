// Pixels drawn by the Direct3D renderer on the software device, read back
// from the back buffer.
#include "DXFixture.h"

#include <cmath>

using namespace dxtest;

namespace {

// Drops the top byte, so pixel checks compare red, green and blue and ignore whatever alpha the
// back buffer holds.
constexpr uint32_t kRgb = 0x00FFFFFFu;

class DXDraw : public DXTest {};

// A texture with a distinct colour in every texel.
uint32_t texel(int x, int y) { return rgba(static_cast<unsigned>(x * 30 + 5), static_cast<unsigned>(y * 30 + 7), 200); }

// The same picture goes through three entry points at x = 10, 40 and 70, each with a destination
// the size of the source, so filtering has nothing to mix and every texel must come back
// unchanged.
TEST_F(DXDraw, OneToOneBlitReproducesTexelsExactly)
{
    start();
    // For x and y from 0 to 7 red runs from 5 to 215 and green from 7 to 217, so no channel
    // overflows a byte. Blue is 200 throughout, so no texel is black and stray pixels show up in
    // the edge checks below.
    QMSprite* s = picture(8, 8, texel);
    g->drawSpriteRect(s, UIrect{10, 20, 8, 8});
    g->drawSpriteCoords(s, 40, 20, 48, 28, 0, 0, 8, 8);
    // The points go top left, top right, bottom left, bottom right: strip order, not a walk around
    // the outline.
    g->drawSpritePoints(s, Vec2(70, 20), Vec2(78, 20), Vec2(70, 28), Vec2(78, 28));
    for (int ox : {10, 40, 70}) {
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(px(ox + x, 20 + y) & kRgb, argbOf(texel(x, y)) & kRgb) << ox << ": " << x << "," << y;
        // Nothing beyond the picture's edges.
        for (int i = -1; i <= 8; ++i) {
            // With i from -1 to 8 this ring includes its four corners, so a picture shifted by one
            // pixel in any direction lights part of it. The copies lie 22 pixels apart, so no ring
            // touches a neighbour.
            EXPECT_EQ(px(ox - 1, 20 + i) & kRgb, 0u);
            EXPECT_EQ(px(ox + 8, 20 + i) & kRgb, 0u);
            EXPECT_EQ(px(ox + i, 19) & kRgb, 0u);
            EXPECT_EQ(px(ox + i, 28) & kRgb, 0u);
        }
    }
    // The sprite from picture() belongs to the test, which deletes it once the last draw that uses
    // it is done.
    delete s;
}

TEST_F(DXDraw, ScaledBlitCoversItsScaledEdgesAndWrapsAtTheBorder)
{
    start();
    // The base scale is set before reset(), an order kept by each scaled test here.
    g->baseScaleX = g->baseScaleY = 1.28f;
    g->reset(800, 600);
    // Left half red, right half blue.
    QMSprite* s = picture(8, 8, [](int x, int) { return x < 4 ? rgba(255, 0, 0) : rgba(0, 0, 255); });
    g->drawSpriteRect(s, UIrect{0, 0, 8, 8});
    // 8 x 1.28 = 10.24 pixels from -0.5: pixel centres 0 to 9 are covered.
    for (int i = 0; i < 10; ++i) {
        EXPECT_NE(px(i, 5) & kRgb, 0u) << i;
        EXPECT_NE(px(5, i) & kRgb, 0u) << i;
    }
    // The right edge lies at -0.5 + 10.24 = 9.74, short of the centre of pixel 10.
    EXPECT_EQ(px(10, 5) & kRgb, 0u);
    EXPECT_EQ(px(5, 10) & kRgb, 0u);
    // Bilinear sampling at the left edge reaches across to the last column
    // (blue) by wrapping; clamping would leave it pure red.
    const uint32_t edge = px(0, 5);
    // Pixel 0 lies half a pixel inside the edge, which is 0.5 / 1.28 = 0.39 texels. That is 0.11
    // short of the first texel's centre, so about 11% comes from the wrapped blue column: blue
    // near 28 and red near 227.
    EXPECT_GT(red(edge), 200u);
    EXPECT_GE(blue(edge), 15u);
    EXPECT_LE(blue(edge), 45u);
    delete s;
}

TEST_F(DXDraw, TranslucencyDecidesBlendingPerDrawAndKeepsTheSpritesMode)
{
    start();
    QMSprite* s = picture(4, 4, [](int, int) { return rgba(255, 255, 255); });
    // The sprite itself asks for no blending, so any blending seen below comes from the alpha of
    // the draw. The check after each draw makes sure that the choice does not stick to the sprite.
    ASSERT_EQ(s->blendMode, 0);
    enum Form { Plain, OneColour, FourColour };
    struct Case {
        Form form;
        unsigned alpha;
        bool blends;
    };
    // Plain and one-colour draws blend below alpha 245, while four-colour draws blend at anything
    // under 255. Alpha 254 tells the rules apart: it blends with four colours but not with one.
    const Case cases[] = {
        {Plain, 244, true},      {Plain, 245, false},     {Plain, 254, false},     {Plain, 255, false},
        {OneColour, 244, true},  {OneColour, 245, false}, {OneColour, 254, false}, {OneColour, 255, false},
        {FourColour, 244, true}, {FourColour, 245, true}, {FourColour, 254, true}, {FourColour, 255, false},
    };
    for (const Case& c : cases) {
        // Set again for each case, because the Plain form changes it and the colour forms must be
        // judged by their own alpha alone.
        g->globalAlpha = 255;
        const Colour col = (c.alpha << 24) | 0xFFFFFFu;
        switch (c.form) {
        case Plain:
            g->globalAlpha = static_cast<uint8_t>(c.alpha);
            g->drawSpriteRect(s, UIrect{0, 0, 4, 4});
            break;
        case OneColour: g->drawSpriteRectColour(s, col, UIrect{0, 0, 4, 4}); break;
        case FourColour: {
            // Only the top corners count.
            const Colour cs[4] = {0xFFFFFFFFu, col, 0x00FFFFFFu, 0x00FFFFFFu};
            // The bottom corners have alpha 0 in every case. If they counted, the row with alpha
            // 255 would blend, yet it is expected not to.
            g->drawSpriteRectColours(s, cs, UIrect{0, 0, 4, 4});
            break;
        }
        }
        EXPECT_EQ(dev().renderState(SoftRenderState::AlphaBlendEnable), c.blends ? 1u : 0u)
            << "form " << c.form << " alpha " << c.alpha;
        EXPECT_EQ(s->blendMode, 0);
    }
    delete s;
}

TEST_F(DXDraw, ATranslucentColourFadesAnOpaquePicture)
{
    start();
    QMSprite* s = picture(4, 4, [](int, int) { return rgba(255, 255, 255); });
    g->drawSpriteRectColour(s, 0x80FFFFFFu, UIrect{10, 10, 4, 4});
    // White at alpha 128 over black gives about 128; the range leaves room for rounding. The
    // picture is a single colour, so filtering cannot alter the result.
    const unsigned v = red(px(11, 11));
    EXPECT_GE(v, 126u);
    EXPECT_LE(v, 130u);
    delete s;
}

// Flag 1 asks for colour and flag 2 for depth, but the colour's alpha also decides what happens.
// An opaque clear replaces the pixels, alpha 0x80 blends over them, and alpha 5 leaves them alone
// even though the depth is still cleared.
TEST_F(DXDraw, TheClearRuleOnTheDevice)
{
    start();
    std::shared_ptr<SoftSurface> depthSurface;
    // Fetched once and read after every frame() below, so the test relies on the device keeping
    // the same depth surface from frame to frame.
    ASSERT_TRUE(softSucceeded(dev().getDepthStencilSurface(depthSurface)));
    struct Case {
        Colour colour;
        int flags;
        uint32_t pixel; // after clearing a white picture drawn at depth 0
        float depth;
    };
    // At 0x80 with flag 1, black over white leaves 255 x (1 - 128/255) = 127, or 0x7F. With flag 2
    // that same alpha leaves the depth at 0, whereas 0xF5 clears it to 1.
    const Case cases[] = {
        {0xFF000000u, 0, 0xFFFFFF, 0.0f}, {0x05000000u, 3, 0xFFFFFF, 1.0f}, {0x80000000u, 1, 0x7F7F7F, 0.0f},
        {0x80000000u, 2, 0xFFFFFF, 0.0f}, {0xFF000000u, 3, 0x000000, 1.0f}, {0xFF102030u, 1, 0x102030, 0.0f},
        {0xF5102030u, 2, 0xFFFFFF, 1.0f},
    };
    for (const Case& c : cases) {
        frame();
        // A white fill at depth 0 gives both buffers a value that differs from the cleared one, so
        // untouched (0) and cleared (1) depths cannot be confused.
        g->setDepth(0);
        g->fillRectColour(0xFFFFFFFFu, 0, 0, 800, 600);
        g->clear(c.colour, c.flags);
        const uint32_t p = px(400, 300) & kRgb;
        EXPECT_NEAR(static_cast<int>(red(p)), static_cast<int>(red(c.pixel)), 1)
            << std::hex << c.colour << " " << c.flags;
        EXPECT_NEAR(static_cast<int>(blue(p)), static_cast<int>(blue(c.pixel)), 1)
            << std::hex << c.colour << " " << c.flags;
        EXPECT_FLOAT_EQ(depthSurface->depthAt(400, 300), c.depth) << std::hex << c.colour << " " << c.flags;
    }
}

TEST_F(DXDraw, SetColourFoldsInTheGlobalAlpha)
{
    start();
    g->globalAlpha = 128;
    g->setColour(0x80FFFFFFu);
    // The two alphas multiply: 128 x 128 / 255 is about 64. That is below 245, so setting the
    // colour also turns blending on; with both at 255 the colour passes through unchanged and
    // blending goes off.
    EXPECT_EQ(g->colour >> 24, 64u);
    EXPECT_EQ(dev().renderState(SoftRenderState::AlphaBlendEnable), 1u);
    g->globalAlpha = 255;
    g->setColour(0xFFFFFFFFu);
    EXPECT_EQ(g->colour, 0xFFFFFFFFu);
    EXPECT_EQ(dev().renderState(SoftRenderState::AlphaBlendEnable), 0u);
}

TEST_F(DXDraw, FillsBlendBelowAlpha245)
{
    start();
    // 0xF4 is 244 and 0xF5 is 245, the two sides of the threshold.
    g->fillRectColour(0xF4FFFFFFu, 0, 0, 4, 4);
    EXPECT_EQ(dev().renderState(SoftRenderState::AlphaBlendEnable), 1u);
    g->fillRectColour(0xF5FFFFFFu, 0, 0, 4, 4);
    EXPECT_EQ(dev().renderState(SoftRenderState::AlphaBlendEnable), 0u);
    EXPECT_EQ(px(2, 2) & kRgb, 0xFFFFFFu);
}

TEST_F(DXDraw, ClipRectsClampToTheSurfaceAndScissorEverything)
{
    start();
    struct Case {
        int x, y, w, h;
        bool result;
        QMGraphics::ClipRect after;
    };
    // The first and last rectangles miss the surface, one ending at x = -5 and the other starting
    // at 900: the call returns false and the clip is the whole surface, not an empty one. The
    // others are cut on both sides: 790 + 100 stops at 800, leaving 10, and -10 + 110 leaves 0 to
    // 100.
    const Case cases[] = {
        {-10, 0, 5, 100, false, {0, 0, 800, 600}},
        {790, 590, 100, 100, true, {790, 590, 10, 10}},
        {-10, -20, 110, 120, true, {0, 0, 100, 100}},
        {900, 0, 10, 10, false, {0, 0, 800, 600}},
    };
    for (const Case& c : cases) {
        g->reset(800, 600);
        EXPECT_EQ(g->setClipRect(c.x, c.y, c.w, c.h), c.result) << c.x << "," << c.y;
        EXPECT_EQ(g->clipRect, c.after) << c.x << "," << c.y;
        SoftViewport vp;
        // The clip must also reach the device as its viewport; checking only the stored rectangle
        // would miss a renderer that remembers it but never sends it.
        dev().getViewport(vp);
        EXPECT_EQ(vp.x, static_cast<uint32_t>(c.after.x));
        EXPECT_EQ(vp.width, static_cast<uint32_t>(c.after.w));
    }
    g->reset(800, 600);
    ASSERT_TRUE(g->setClipRect(100, 100, 50, 40));
    // The fill covers the whole surface, so only the clip can limit it. Columns 100 to 149 and
    // rows 100 to 139 are inside; 150 and 140 are the first ones out.
    g->fillRectColour(0xFFFF0000u, 0, 0, 800, 600);
    EXPECT_EQ(px(100, 100) & kRgb, 0xFF0000u);
    EXPECT_EQ(px(149, 139) & kRgb, 0xFF0000u);
    EXPECT_EQ(px(99, 120) & kRgb, 0u);
    EXPECT_EQ(px(150, 120) & kRgb, 0u);
    EXPECT_EQ(px(120, 140) & kRgb, 0u);
    // A clear only touches the viewport too.
    g->clear(0xFF00FF00u, 1);
    EXPECT_EQ(px(120, 120) & kRgb, 0x00FF00u);
    EXPECT_EQ(px(10, 10) & kRgb, 0u);
}

TEST_F(DXDraw, ClipRectsAreSetAndReportedInLogicalUnits)
{
    start();
    g->baseScaleX = g->baseScaleY = 1.28f;
    g->reset(800, 600);
    ASSERT_TRUE(g->setClipRect(10, 10, 100, 50));
    // 10 x 1.28 = 12.8 is truncated to 12, while 100 and 50 scale to 128 and 64.
    EXPECT_EQ(g->clipRect, (QMGraphics::ClipRect{12, 12, 128, 64}));
    int x, y, w, h;
    g->getClipRect(x, y, w, h);
    // 12 / 1.28 = 9.375 becomes 9, so the origin does not survive the round trip. Setting the
    // reported 9 again would give 11.52, hence 11: saving and restoring a clip this way can shift
    // it by a pixel.
    EXPECT_EQ(x, 9); // truncated by the scale on the way back
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 50);
}

TEST_F(DXDraw, AfterResetTheDeviceTestsAlphaAtLeast8)
{
    start();
    QMSprite* s = picture(
        2, 1, [](int x, int) { return rgba(255, 255, 255, x == 0 ? 7 : 8); }, true);
    // This request with reference 1 does not lower the cutoff: the texel with alpha 7 is still
    // dropped and the one with alpha 8 still drawn.
    g->setAlphaTest(2, 1);
    g->drawSpriteRect(s, UIrect{10, 10, 2, 1});
    // Even blended, white at alpha 7 would leave 7 in each channel, so a zero here means the texel
    // was rejected and not merely faint.
    EXPECT_EQ(px(10, 10) & kRgb, 0u);
    EXPECT_NE(px(11, 10) & kRgb, 0u);
    delete s;
}

TEST_F(DXDraw, DepthLessOrEqualKeepsTheNearestDraw)
{
    start();
    g->setDepth(0);
    g->fillRectColour(0xFF0000FFu, 0, 0, 10, 10);
    g->setDepth(100);
    g->fillRectColour(0xFFFF0000u, 0, 0, 10, 10);
    EXPECT_EQ(px(5, 5) & kRgb, 0x0000FFu);
    // A depth barely above 0 must still give a vertex depth that loses to 0, so this guards the
    // precision near the front as well as the order.
    g->setDepth(0.001f);
    g->fillRectColour(0xFF00FF00u, 0, 0, 10, 10);
    EXPECT_EQ(px(5, 5) & kRgb, 0x0000FFu);
    g->setDepth(0);
    g->fillRectColour(0xFFFFFFFFu, 0, 0, 10, 10); // equal depth passes
    EXPECT_EQ(px(5, 5) & kRgb, 0xFFFFFFu);

    g->setDepthMode(9); // no test, no write
    EXPECT_EQ(dev().renderState(SoftRenderState::ZEnable), 0u);
    EXPECT_EQ(dev().renderState(SoftRenderState::ZWriteEnable), 0u);
    g->setDepth(100);
    // With the test off, red at depth 100 covers the white at depth 0. As writing is off too, the
    // buffer still holds 0, which is why the green fill at the same depth fails once mode 4 is
    // back.
    g->fillRectColour(0xFFFF0000u, 0, 0, 10, 10);
    EXPECT_EQ(px(5, 5) & kRgb, 0xFF0000u);
    g->setDepthMode(4);
    EXPECT_EQ(dev().renderState(SoftRenderState::ZEnable), 1u);
    EXPECT_EQ(dev().renderState(SoftRenderState::ZWriteEnable), 1u);
    EXPECT_EQ(dev().renderState(SoftRenderState::ZFunc), static_cast<uint32_t>(kSoftCmpLessEqual));
    g->fillRectColour(0xFF00FF00u, 0, 0, 10, 10); // depth 100 behind the written 0
    EXPECT_EQ(px(5, 5) & kRgb, 0xFF0000u);
}

// One depth sets both vertex values, and they move in opposite directions: going from 0 to 1
// raises z from 0 to 0.5 and lowers rhw from 1 to 0.5. Larger depths are therefore further away
// under the less-or-equal test.
TEST_F(DXDraw, SetDepthGivesVertexDepths)
{
    start();
    g->setDepth(1);
    EXPECT_FLOAT_EQ(g->vertexRhw, 0.5f);
    EXPECT_FLOAT_EQ(g->vertexZ, 0.5f);
    g->setDepth(0);
    EXPECT_FLOAT_EQ(g->vertexRhw, 1.0f);
    EXPECT_FLOAT_EQ(g->vertexZ, 0.0f);
}

// Counts pixels with any colour in them, ignoring alpha. The right and bottom bounds are
// exclusive, and the rectangle has to lie within the surface because nothing here clamps it.
int countLit(SoftSurface& s, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += (s.pixel(x, y) & kRgb) ? 1 : 0;
    return n;
}

TEST_F(DXDraw, WideLinesAreQuadsAndThinOnesOnePixel)
{
    start();
    g->setColour(0xFFFFFFFFu);
    auto back = backBuffer();
    // The end point is exclusive: from 10 to 60 lights 50 pixels, not 51.
    g->drawLineWidth(10, 10.5f, 60, 10.5f, 1); // at most one pixel wide: a line list
    EXPECT_EQ(countLit(*back, 0, 0, 100, 30), 50);
    // frame() has to leave a black back buffer, or pixels of one line would be counted with the
    // next. The surface fetched above is read again afterwards, so it must also stay the same one.
    frame();
    g->setColour(0xFFFFFFFFu);
    g->drawLineWidth(10, 10, 60, 10, 4);
    // 50 long, 4 across, centred on y = 9.5.
    EXPECT_EQ(countLit(*back, 0, 0, 100, 30), 200);
    // The quad spans y from 7.5 to 11.5 and so covers the centres of rows 8 to 11; rows 7 and 12
    // are the first dark ones.
    EXPECT_NE(px(10, 8) & kRgb, 0u);
    EXPECT_NE(px(10, 11) & kRgb, 0u);
    EXPECT_EQ(px(10, 12) & kRgb, 0u);
    EXPECT_EQ(px(10, 7) & kRgb, 0u);

    // 0.5 x 1.28 is below one pixel: the thin line between the same ends.
    frame();
    g->baseScaleX = g->baseScaleY = 1.28f;
    g->reset(800, 600);
    g->drawLineColourWidth(0xFFFFFFFFu, 10, 10, 60, 10, 0.5f);
    // Pixel columns 13 to 76 have their centres in that span, which makes 64. Only the length
    // shows the scale; the thickness stays one pixel.
    EXPECT_EQ(countLit(*back, 0, 0, 100, 30), 64); // from 12.8 to 76.8
    EXPECT_NE(px(13, 12) & kRgb, 0u);
}

TEST_F(DXDraw, AZeroLengthWideLineDrawsNothing)
{
    start();
    // Clears the count of whatever start() drew. A line without length has no direction to widen
    // across, and the check asks that no draw call is sent at all, which is stricter than finding
    // no lit pixel.
    dev().resetStats();
    g->drawLineColourWidth(0xFFFFFFFFu, 30, 30, 30, 30, 6);
    EXPECT_EQ(dev().stats().drawCalls, 0u);
    EXPECT_EQ(countLit(*backBuffer(), 0, 0, 100, 100), 0);
}

TEST_F(DXDraw, GouraudCornersOfAFourColourFill)
{
    start();
    // Top left, top right, bottom left, bottom right, as the pixel checks below show.
    const Colour cs[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    g->fillRectColours(cs, 0, 0, 64, 64);
    // Corner pixels are not exactly the corner colours: over 64 pixels a channel changes by about
    // 4 per pixel, and a pixel may sit a little inside the corner. A margin of 12 per channel
    // allows for that and still tells the corners apart.
    auto near = [](uint32_t p, uint32_t want) {
        for (int sh : {0, 8, 16})
            if (std::abs(static_cast<int>(ch(p, sh)) - static_cast<int>(ch(want, sh))) > 12)
                return false;
        return true;
    };
    EXPECT_TRUE(near(px(0, 0), 0xFF0000u)) << std::hex << px(0, 0);
    EXPECT_TRUE(near(px(63, 0), 0x00FF00u)) << std::hex << px(63, 0);
    EXPECT_TRUE(near(px(0, 63), 0x0000FFu)) << std::hex << px(0, 63);
    EXPECT_TRUE(near(px(63, 63), 0xFFFFFFu)) << std::hex << px(63, 63);
    // Half-way along the top edge: half red, half green.
    EXPECT_TRUE(near(px(32, 0), 0x7F7F00u)) << std::hex << px(32, 0);
}

TEST_F(DXDraw, TriangleBatchesStopAtTheirAnnouncedCount)
{
    start();
    dev().resetStats();
    std::vector<SoftDrawRecord> draws;
    dev().setDrawObserver([&](const SoftDrawRecord& r) { draws.push_back(r); });
    g->setColour(0xFFFFFFFFu);
    g->beginTriangles(1, nullptr);
    g->triangle(0, 0, 20, 0, 0, 20);
    g->triangle(40, 0, 60, 0, 40, 20); // beyond the announced count
    g->endTriangles();
    // The extra triangle neither lengthens this draw nor starts a second one: callers must
    // announce enough triangles up front, or the surplus is lost silently.
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].primitiveCount, 1u);
    EXPECT_EQ(draws[0].type, SoftPrimitive::TriangleList);
    EXPECT_NE(px(2, 2) & kRgb, 0u);
    EXPECT_EQ(px(42, 2) & kRgb, 0u);
    g->triangle(0, 40, 20, 40, 0, 60); // after the end: ignored
    g->endTriangles();
    EXPECT_EQ(draws.size(), 1u);
    g->beginTriangles(0, nullptr); // nothing to lock, nothing drawn
    g->triangle(0, 40, 20, 40, 0, 60);
    g->endTriangles();
    EXPECT_EQ(draws.size(), 1u);
    // The observer refers to the local draws vector, so it is removed before that vector goes out
    // of scope.
    dev().setDrawObserver(nullptr);
}

TEST_F(DXDraw, TrianglesWithNonFiniteCornersAreDropped)
{
    start();
    g->setColour(0xFFFFFFFFu);
    // Three are announced and one survives. Dropping the bad ones must not spoil the rest of the
    // batch, and the good triangle starts at x = 30, outside the area counted for stray pixels.
    g->beginTriangles(3, nullptr);
    g->triangle(0, 0, NAN, 0, 0, 20);
    g->triangle(0, 0, INFINITY, 0, 0, 20);
    g->triangle(30, 0, 50, 0, 30, 20);
    g->endTriangles();
    EXPECT_EQ(countLit(*backBuffer(), 0, 0, 25, 25), 0);
    EXPECT_NE(px(32, 2) & kRgb, 0u);
    // Wide lines with a non-finite end draw nothing either.
    g->drawLineColourWidth(0xFFFFFFFFu, 0, 40, NAN, 40, 4);
    EXPECT_EQ(countLit(*backBuffer(), 0, 30, 100, 50), 0);
}

TEST_F(DXDraw, APlainTriangleInATexturedBatchSamplesTexelZero)
{
    start();
    QMSprite* s = picture(4, 4, [](int x, int y) { return x == 0 && y == 0 ? rgba(0, 255, 0) : rgba(255, 0, 0); });
    // Texture coordinate (0, 0) is the corner of a texel, not its centre. With bilinear filtering
    // and wrapping, the three red neighbours would mix into the green one.
    s->bilinear = 0;
    std::vector<SoftDrawRecord> draws;
    dev().setDrawObserver([&](const SoftDrawRecord& r) { draws.push_back(r); });
    g->setColour(0xFFFFFFFFu);
    g->beginTriangles(2, s);
    g->triangle(0, 0, 30, 0, 0, 30);
    // Coordinate 0.5 on a 4 x 4 picture falls on texel (2, 2), which is red, so the two triangles
    // show which coordinates each was given.
    g->triangleUV(40, 0, 70, 0, 40, 30, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f);
    g->endTriangles();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].primitiveCount, 2u);
    // Four floats of position, a 4-byte colour and two floats of texture coordinates make 28
    // bytes. The plain triangle shares this layout, so it needs coordinates too and gets zeros.
    EXPECT_EQ(draws[0].stride, 28u);
    EXPECT_EQ(px(5, 5) & kRgb, 0x00FF00u);
    EXPECT_EQ(px(45, 5) & kRgb, 0xFF0000u);
    dev().setDrawObserver(nullptr);
    delete s;
}

// A strip is placed as given plus the translation, without the scale, and
// drawn as one strip of its vertex count less two triangles; a vertex beyond
// the count is left out.
TEST_F(DXDraw, StripsAreTranslatedButNotScaled)
{
    start();
    QMSprite* s = picture(2, 2, [](int x, int) { return x == 0 ? rgba(255, 0, 0) : rgba(0, 0, 255); });
    s->bilinear = 0;
    g->baseScaleX = g->baseScaleY = 2.0f;
    g->reset(800, 600);
    g->translate(100, 0);
    std::vector<SoftDrawRecord> draws;
    dev().setDrawObserver([&](const SoftDrawRecord& r) { draws.push_back(r); });
    g->beginStrip(4, nullptr);
    g->stripVertex(0, 0, 0, 0, 0xFF00FF00u);
    g->stripVertex(20, 0, 0, 0, 0xFF00FF00u);
    g->stripVertex(0, 20, 0, 0, 0xFF00FF00u);
    g->stripVertex(20, 20, 0, 0, 0xFF00FF00u);
    g->stripVertex(40, 40, 0, 0, 0xFF00FF00u);
    g->endStrip();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].type, SoftPrimitive::TriangleStrip);
    EXPECT_EQ(draws[0].primitiveCount, 2u);
    EXPECT_EQ(draws[0].stride, 20u);
    // The strip covers x from 100 to 120. Scaled by 2 it would reach 140 and light the pixel at
    // 125 checked next.
    EXPECT_EQ(px(110, 10) & kRgb, 0x00FF00u);
    EXPECT_EQ(px(125, 10) & kRgb, 0u) << "the strip was scaled";
    EXPECT_EQ(px(95, 10) & kRgb, 0u);
    // Begun with a sprite, the vertices carry their texture coordinates.
    g->beginStrip(4, s);
    // On a picture two texels wide, u = 0.75 is the centre of the blue column. Had the coordinates
    // been lost, the strip would have sampled the red one.
    g->stripVertex(0, 40, 0.75f, 0, 0xFFFFFFFFu);
    g->stripVertex(20, 40, 0.75f, 0, 0xFFFFFFFFu);
    g->stripVertex(0, 60, 0.75f, 1, 0xFFFFFFFFu);
    g->stripVertex(20, 60, 0.75f, 1, 0xFFFFFFFFu);
    g->endStrip();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[1].stride, 28u);
    EXPECT_EQ(px(110, 50) & kRgb, 0x0000FFu);
    dev().setDrawObserver(nullptr);
    delete s;
}

// The world-space forms without a texture unbind the sprite, switch the
// lighting off and draw untextured world vertices in one draw; they blend
// when their (first) colour's alpha is below 245. The widths are not used.
TEST_F(DXDraw, WorldSpaceFormsDrawUntexturedWorldVerticesAndBlendByTheirColour)
{
    start();
    QMSprite* s = picture(2, 2, [](int, int) { return rgba(255, 255, 255); });
    const Vec3 a(0, 0, 0.5f), b(0.5f, 0, 0.5f), c(0, 0.5f, 0.5f), d(0.5f, 0.5f, 0.5f);
    struct Case {
        const char* name;
        std::function<void(Colour)> draw;
        SoftPrimitive type;
        uint32_t primitives;
    };
    // Each form is reduced to a call taking one colour. The gradient line's second colour is fixed
    // at opaque white, so its blending at alpha 244 shows that the first colour alone decides.
    const Case cases[] = {
        {"drawLine3D", [&](Colour k) { g->drawLine3D(k, a, b); }, SoftPrimitive::LineList, 1},
        {"drawLine3DWidth", [&](Colour k) { g->drawLine3DWidth(k, a, b, 5); }, SoftPrimitive::LineList, 1},
        {"drawLine3DGradientWidth", [&](Colour k) { g->drawLine3DGradientWidth(k, 0xFFFFFFFFu, a, b, 5); },
         SoftPrimitive::LineList, 1},
        {"drawTriangle3D", [&](Colour k) { g->drawTriangle3D(k, a, b, c); }, SoftPrimitive::TriangleStrip, 1},
        {"drawQuad3D", [&](Colour k) { g->drawQuad3D(k, a, b, c, d); }, SoftPrimitive::TriangleStrip, 2},
    };
    std::vector<SoftDrawRecord> draws;
    dev().setDrawObserver([&](const SoftDrawRecord& r) { draws.push_back(r); });
    for (const Case& cs : cases) {
        for (Colour k : {0xF4FF0000u, 0xF5FF0000u}) {
            // Binds a sprite and turns lighting on before each form, so the checks below prove
            // that this call undid both and not an earlier one.
            g->drawSpriteRect(s, UIrect{0, 0, 2, 2});
            g->enableLighting();
            // The sprite draw above was recorded as well; without this the count of one draw would
            // fail.
            draws.clear();
            cs.draw(k);
            ASSERT_EQ(draws.size(), 1u) << cs.name;
            EXPECT_EQ(draws[0].type, cs.type) << cs.name;
            EXPECT_EQ(draws[0].primitiveCount, cs.primitives) << cs.name;
            EXPECT_EQ(draws[0].fvf, QMGraphicsDX::kFvfPlain3D) << cs.name;
            // Three floats of position and a 4-byte colour, with no rhw and no texture
            // coordinates.
            EXPECT_EQ(draws[0].stride, 16u) << cs.name;
            EXPECT_EQ(draws[0].texture, nullptr) << cs.name;
            EXPECT_EQ(g->boundSprite, nullptr) << cs.name;
            EXPECT_EQ(dev().renderState(SoftRenderState::Lighting), 0u) << cs.name;
            EXPECT_EQ(dev().renderState(SoftRenderState::AlphaBlendEnable), (k >> 24) < 245 ? 1u : 0u)
                << cs.name << " at alpha " << (k >> 24);
        }
    }
    dev().setDrawObserver(nullptr);
    delete s;
}

// Depth writing switches alone: the remembered depth mode stays, so asking
// for that mode again sends nothing.
TEST_F(DXDraw, DepthWriteLeavesTheRememberedDepthMode)
{
    start();
    g->setDepthWrite(false);
    EXPECT_EQ(dev().renderState(SoftRenderState::ZWriteEnable), 0u);
    EXPECT_EQ(dxGlobals().rememberedDepthMode, 4);
    g->setDepthMode(4);
    // Mode 4 sent in full would have turned writing back on, so 0 proves the call was dropped.
    // After setDepthWrite(false), asking for the current mode is not enough to restore writing;
    // setDepthWrite(true) is.
    EXPECT_EQ(dev().renderState(SoftRenderState::ZWriteEnable), 0u);
    g->setDepthWrite(true);
    EXPECT_EQ(dev().renderState(SoftRenderState::ZWriteEnable), 1u);
}

// Lighting is switched on once: the flag spares the device a repeat, and
// the ambient colour reaches the device only while lighting is on.
TEST_F(DXDraw, LightingIsSwitchedOnOnce)
{
    start();
    g->setAmbient(0xFF102030u);
    // The colour is held back while lighting is off. The same colour set again after
    // enableLighting() does reach the device, so it is not dropped as a repeat.
    EXPECT_EQ(dev().renderState(SoftRenderState::Ambient), 0u);
    g->enableLighting();
    EXPECT_EQ(dev().renderState(SoftRenderState::Lighting), 1u);
    EXPECT_EQ(g->lightingFlags & 1, 1);
    g->setAmbient(0xFF102030u);
    EXPECT_EQ(dev().renderState(SoftRenderState::Ambient), 0xFF102030u);
    // Turned off directly on the device while the renderer's flag still says on. The next
    // enableLighting() trusts the flag and sends nothing, so the state stays 0.
    dev().setRenderState(SoftRenderState::Lighting, 0);
    g->enableLighting();
    EXPECT_EQ(dev().renderState(SoftRenderState::Lighting), 0u);
    g->disableLighting();
    EXPECT_EQ(g->lightingFlags & 1, 0);
}

TEST_F(DXDraw, RepeatedStatesReachNoDevice)
{
    start();
    g->setCullMode(1);
    EXPECT_EQ(dev().renderState(SoftRenderState::CullMode), static_cast<uint32_t>(kSoftCullCW));
    // Changed behind the renderer's back: a repeat must not send it again.
    dev().setRenderState(SoftRenderState::CullMode, kSoftCullNone);
    g->setCullMode(1);
    EXPECT_EQ(dev().renderState(SoftRenderState::CullMode), static_cast<uint32_t>(kSoftCullNone));
    g->setCullMode(2);
    EXPECT_EQ(dev().renderState(SoftRenderState::CullMode), static_cast<uint32_t>(kSoftCullCCW));

    g->setAlphaTest(3, 50);
    EXPECT_EQ(dev().renderState(SoftRenderState::AlphaFunc), static_cast<uint32_t>(kSoftCmpLess));
    EXPECT_EQ(dev().renderState(SoftRenderState::AlphaRef), 50u);
    // Planted on the device directly, so the repeat below is caught if it is sent: 9 would turn
    // back into 50. Mode and reference are compared together, and a new value in either one is
    // enough to send.
    dev().setRenderState(SoftRenderState::AlphaRef, 9);
    g->setAlphaTest(3, 50);
    EXPECT_EQ(dev().renderState(SoftRenderState::AlphaRef), 9u);
    g->setAlphaTest(3, 60); // only the reference changed
    EXPECT_EQ(dev().renderState(SoftRenderState::AlphaRef), 60u);
    g->setAlphaTest(7, 60);
    EXPECT_EQ(dev().renderState(SoftRenderState::AlphaTestEnable), 0u);
    EXPECT_EQ(dev().renderState(SoftRenderState::AlphaFunc), static_cast<uint32_t>(kSoftCmpAlways));
}

TEST_F(DXDraw, BlendLockSequencesReachTheDevice)
{
    start();
    struct Step {
        int mode;
        uint32_t enabled;
        uint32_t dest;
    };
    // The steps build on each other, so their order matters. 17 is mode 1 plus a lock of 16: the
    // following 0 is ignored until 8 releases it, leaving the state alone, and the next 0 then
    // works. A mode carrying 16 itself gets through a lock, as 16 does after 18. Turning blending
    // off leaves the destination factor as it was.
    const Step steps[] = {
        {17, 1, kSoftBlendInvSrcAlpha}, {0, 1, kSoftBlendInvSrcAlpha}, {8, 1, kSoftBlendInvSrcAlpha},
        {0, 0, kSoftBlendInvSrcAlpha},  {18, 1, kSoftBlendOne},        {16, 0, kSoftBlendOne},
        {8, 0, kSoftBlendOne},          {2, 1, kSoftBlendOne},
    };
    for (const Step& s : steps) {
        g->setBlendMode(s.mode);
        EXPECT_EQ(dev().renderState(SoftRenderState::AlphaBlendEnable), s.enabled) << s.mode;
        EXPECT_EQ(dev().renderState(SoftRenderState::DestBlend), s.dest) << s.mode;
    }
}

TEST_F(DXDraw, AdditiveBlendSaturates)
{
    start();
    g->fillRectColour(0xFFC08040u, 0, 0, 8, 8);
    QMSprite* s = picture(2, 2, [](int, int) { return rgba(100, 100, 100, 255); });
    // Mode 2 adds the source to what is there: red 192 + 100 = 292 stops at 255 instead of
    // wrapping round to 36, while green and blue stay in range at 228 and 164.
    s->blendMode = 2;
    g->drawSpriteRect(s, UIrect{0, 0, 2, 2});
    const uint32_t p = px(0, 0);
    EXPECT_EQ(red(p), 255u);
    EXPECT_EQ(green(p), 0x80u + 100u);
    EXPECT_EQ(blue(p), 0x40u + 100u);
    delete s;
}

TEST_F(DXDraw, TheDepthQueueDrawsQueuedQuadsAtTheirPoints)
{
    start();
    QMSprite* s = picture(4, 4, [](int, int) { return rgba(255, 255, 255); });
    g->depthQueueEnabled = 1;
    g->setDepth(50);
    g->drawSpriteRect(s, UIrect{20, 20, 4, 4});
    EXPECT_EQ(g->queuedCount(), 1);
    EXPECT_EQ(px(21, 21) & kRgb, 0u);
    // The queued node refers to the sprite, so the flush has to come before the delete.
    g->flushDepthQueue();
    EXPECT_EQ(g->queuedCount(), 0);
    EXPECT_EQ(px(21, 21) & kRgb, 0xFFFFFFu);
    delete s;
}

TEST_F(DXDraw, EachSpriteFormQueuesItsCornersAndColourByItsOwnRule)
{
    start();
    QMSprite* s = picture(8, 8, texel);
    g->baseScaleX = g->baseScaleY = 2.0f;
    g->reset(800, 600);
    g->translate(10, 20);
    // None of the expected colours below has this alpha folded in: a queued colour is stored as it
    // was given, or as plain white.
    g->globalAlpha = 200;
    const Colour one = 0x80112233u;
    const Colour four[4] = {0x90445566u, 0xA0778899u, 0xB0AABBCCu, 0xC0DDEEFFu};
    const UIrect dest{1, 2, 4, 4};
    const UIrect sub{1, 1, 2, 2};
    // The same rectangle as dest. Corner (1, 2) scales to (2, 4), moves to (12, 24) and shifts to
    // (11.5, 23.5); corner (5, 6) goes by (10, 12) and (20, 32) to (19.5, 31.5).
    const Vec2 p0(1, 2), p1(5, 2), p2(1, 6), p3(5, 6);
    // Coordinate forms queue the scaled corners only; rectangle and point
    // forms queue what they would draw: translated and shifted by half a pixel.
    const Vec2 bare0(2, 4), bare3(10, 12), drawn0(11.5f, 23.5f), drawn3(19.5f, 31.5f);
    const UIrect quarter{0, 0, 4, 4}, whole{0, 0, 8, 8};
    struct Case {
        const char* name;
        std::function<void()> draw;
        Colour queued;
        Vec2 first, last;
        UIrect src;
    };
    // The queued colour depends on the form. Rectangle forms queue white whatever colours they
    // get, point forms keep the single colour or the first of four, and coordinate forms keep a
    // single colour but turn four into white.
    const Case cases[] = {
        {"coords", [&] { g->drawSpriteCoords(s, 1, 2, 5, 6, 0, 0, 4, 4); }, 0xFFFFFFFFu, bare0, bare3, quarter},
        {"coordsColour", [&] { g->drawSpriteCoordsColour(s, one, 1, 2, 5, 6, 0, 0, 4, 4); }, one, bare0, bare3,
         quarter},
        {"coordsColours", [&] { g->drawSpriteCoordsColours(s, four, 1, 2, 5, 6, 0, 0, 4, 4); }, 0xFFFFFFFFu, bare0,
         bare3, quarter},
        {"rect", [&] { g->drawSpriteRect(s, dest); }, 0xFFFFFFFFu, drawn0, drawn3, whole},
        {"rectColour", [&] { g->drawSpriteRectColour(s, one, dest); }, 0xFFFFFFFFu, drawn0, drawn3, whole},
        {"rectColours", [&] { g->drawSpriteRectColours(s, four, dest); }, 0xFFFFFFFFu, drawn0, drawn3, whole},
        {"rectSub", [&] { g->drawSpriteRectSub(s, dest, sub); }, 0xFFFFFFFFu, drawn0, drawn3, sub},
        {"rectSubColour", [&] { g->drawSpriteRectSubColour(s, one, dest, sub); }, 0xFFFFFFFFu, drawn0, drawn3, sub},
        {"rectSubColours", [&] { g->drawSpriteRectSubColours(s, four, dest, sub); }, 0xFFFFFFFFu, drawn0, drawn3, sub},
        {"points", [&] { g->drawSpritePoints(s, p0, p1, p2, p3); }, 0xFFFFFFFFu, drawn0, drawn3, whole},
        {"pointsColour", [&] { g->drawSpritePointsColour(s, one, p0, p1, p2, p3); }, one, drawn0, drawn3, whole},
        {"pointsColours", [&] { g->drawSpritePointsColours(s, four, p0, p1, p2, p3); }, four[0], drawn0, drawn3, whole},
        {"pointsSub", [&] { g->drawSpritePointsSub(s, p0, p1, p2, p3, sub); }, 0xFFFFFFFFu, drawn0, drawn3, sub},
        {"pointsSubColour", [&] { g->drawSpritePointsSubColour(s, one, p0, p1, p2, p3, sub); }, one, drawn0, drawn3,
         sub},
        {"pointsSubColours", [&] { g->drawSpritePointsSubColours(s, four, p0, p1, p2, p3, sub); }, four[0], drawn0,
         drawn3, sub},
    };
    g->depthQueueEnabled = 1;
    g->setDepth(50);
    for (const Case& c : cases) {
        c.draw();
        // Each case is flushed before the next, so a count of one means this form queued exactly
        // one node.
        ASSERT_EQ(g->queuedCount(), 1) << c.name;
        g->forEachQueued([&](QMGraphics*, QMGraphics::QueueNode* n) {
            EXPECT_EQ(n->sprite, s) << c.name;
            EXPECT_EQ(n->colour, c.queued) << c.name;
            EXPECT_FLOAT_EQ(n->x0, c.first.x) << c.name;
            EXPECT_FLOAT_EQ(n->y0, c.first.y) << c.name;
            EXPECT_FLOAT_EQ(n->x3, c.last.x) << c.name;
            EXPECT_FLOAT_EQ(n->y3, c.last.y) << c.name;
            EXPECT_FLOAT_EQ(n->srcX, c.src.x) << c.name;
            EXPECT_FLOAT_EQ(n->srcY, c.src.y) << c.name;
            EXPECT_FLOAT_EQ(n->srcW, c.src.w) << c.name;
            EXPECT_FLOAT_EQ(n->srcH, c.src.h) << c.name;
            n->sprite = nullptr; // the flush then draws nothing
        });
        g->flushDepthQueue();
    }
    g->depthQueueEnabled = 0;
    delete s;
}

} // namespace
