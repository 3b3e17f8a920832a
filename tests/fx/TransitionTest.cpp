/*
 * Checks the screen transitions and image effects, either directly or through their effect layer.
 * Geometry is read from the draw calls recorded by g and compared with values worked out for an
 * 800 x 600 screen and a 512 x 512 snapshot. Lifetimes are measured by updating until an effect
 * returns false or its layer is empty. Tests that swap a global, such as flowerShape or
 * snapshotSprite, put it back before they end, since other tests share it.
 */
#include "FxTestKit.h"

#include <cmath>
#include <memory>

#include "fx/ImageEffects.h"
#include "fx/ShapeSet.h"
#include "fx/Transitions.h"

namespace {

// For edge 0.5 the band ends at 400 and starts 64 pixels before, at 336; the solid part then takes
// 512 x (0.5 - 0.08) = 215.04 of the source. Edges of 1.25 and -0.2 lie off the screen and are not
// clamped, so the source width may pass 512 or go negative.
struct WipeCase {
    float edge;
    float bandRight;   // e = edge x 800
    float sourceWidth; // 512 x (edge - 64 / 800)
};

class WipeGeometry : public FxTest, public ::testing::WithParamInterface<WipeCase> {};

TEST_P(WipeGeometry, TheOldPictureStopsAtASoftEdge)
{
    EFFECT_Wipe w;
    w.t = GetParam().edge;
    w.draw(&g);
    // The old picture is drawn in two calls: a solid part up to the band, and the band itself with
    // a colour for each corner, which makes the soft edge. The band's source must start where the
    // solid part's ends, or a seam would show.
    auto solid = g.callsOf("drawSpritePointsSub");
    auto band = g.callsOf("drawSpritePointsSubColours");
    ASSERT_EQ(solid.size(), 1u);
    ASSERT_EQ(band.size(), 1u);
    float e = GetParam().bandRight;
    EXPECT_FLOAT_EQ(solid[0].args[2], e - 64); // p1.x
    EXPECT_FLOAT_EQ(solid[0].args[5], 600);    // p2.y
    EXPECT_NEAR(solid[0].args[10], GetParam().sourceWidth, 1e-3);
    EXPECT_FLOAT_EQ(band[0].args[0], e - 64);
    EXPECT_FLOAT_EQ(band[0].args[2], e);
    EXPECT_NEAR(band[0].args[8], GetParam().sourceWidth, 1e-3); // source x
    EXPECT_NEAR(band[0].args[10], 512 * 64 / 800.0f, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Table, WipeGeometry,
                         ::testing::Values(WipeCase{1.25f, 1000, 599.04f}, WipeCase{0.5f, 400, 215.04f},
                                           WipeCase{-0.2f, -160, -143.36f}));

TEST_F(FxTest, AWipeLastsOneAndAHalfSecondsAndThrowsSmoke)
{
    addEffect(new EFFECT_Wipe, 7, true);
    int steps = 0;
    // The cap of 1000 steps stops the loop if the wipe never ends. 150 steps of 0.01 make 1.5
    // seconds; one step either way allows for rounding in the sum.
    while (getEffectLayer(7)->hasEffects() && steps < 1000) {
        updateEffectLayer(0.01f, 7);
        ++steps;
    }
    EXPECT_NEAR(steps, 150, 1);
    EXPECT_GT(wipeParticles->count, 0u);
}

// The half width follows 400 x (1 + t) going in and 400 x (1 - t) going out, so t = 0.5 gives 600
// or 200. Alpha 255 x 0.5 = 127.5 is cut to 127.
struct ZoomCase {
    bool zoomIn;
    float t;
    float halfWidth;
    uint32_t alpha;
};

class ZoomCorners : public FxTest, public ::testing::WithParamInterface<ZoomCase> {};

TEST_P(ZoomCorners, GrowOrShrinkAboutTheCentreWhileFading)
{
    EFFECT_Zoom z(GetParam().zoomIn, 0);
    z.t = GetParam().t;
    z.draw(&g);
    auto q = g.callsOf("drawSpritePointsSubColour").at(0);
    EXPECT_NEAR(q.args[0], 400 - GetParam().halfWidth, 1e-3);
    EXPECT_NEAR(q.args[6], 400 + GetParam().halfWidth, 1e-3);
    // The height keeps the 600 / 800 shape of the screen, hence the factor 0.75.
    EXPECT_NEAR(q.args[7], 300 + GetParam().halfWidth * 0.75f, 1e-3);
    EXPECT_EQ(q.colour >> 24, GetParam().alpha);
    EXPECT_EQ(q.args[10], 512);
}

INSTANTIATE_TEST_SUITE_P(Table, ZoomCorners,
                         ::testing::Values(ZoomCase{true, 0, 400, 255}, ZoomCase{true, 0.5f, 600, 127},
                                           ZoomCase{false, 0, 400, 255}, ZoomCase{false, 0.5f, 200, 127}));

TEST_F(FxTest, AZoomTurnsAtItsRate)
{
    EFFECT_Zoom z(false, 1.0f);
    z.update(0.5f);
    EXPECT_FLOAT_EQ(z.angle, 0.5f);
    // The zoom lasts one second: 0.5 + 0.4 is still inside, and a further 0.2 passes the end.
    EXPECT_TRUE(z.update(0.4f));
    EXPECT_FALSE(z.update(0.2f));
}

TEST_F(FxTest, ShatterScreenPrependsNinetyNinePiecesNearestFirst)
{
    // Added first, so that the pieces have something to be prepended to; it must stay at the tail.
    addEffect(new EFFECT_Zoom(true, 0), 7, true);
    shatterScreen(400, 300);
    EffectLayer& l = *getEffectLayer(7);
    int n = 0;
    // Each starts at the far end of the range, so that the min and max below replace it.
    float centreDelay = 1, cornerDelay = 0;
    for (EFFECT* e = l.head; e; e = e->next) {
        auto* p = dynamic_cast<EFFECT_ShatterFlower*>(e);
        if (!p) {
            EXPECT_EQ(e, l.tail); // the earlier effect lies on top
            continue;
        }
        ++n;
        float r = std::hypot(p->x - 400, p->y - 300);
        EXPECT_NEAR(p->delay, r / 800, 1e-5);
        // The texture patch is centred on the piece, whose half width is 66.667. It isn't clamped
        // to the picture: a piece at x = 0 starts at about -0.083.
        EXPECT_NEAR(p->texRect[0], (p->x - 66.667f) / 800, 1e-5);
        EXPECT_NEAR(p->texRect[3] - p->texRect[1], 0.2f, 1e-5);
        centreDelay = std::min(centreDelay, p->delay);
        cornerDelay = std::max(cornerDelay, p->delay);
    }
    EXPECT_EQ(n, 99);
    EXPECT_LT(centreDelay, 0.02f); // the nearest centre is 10 px off
    // A piece centred at the screen's corner is 500 pixels from (400, 300), and 500 / 800 = 0.625.
    EXPECT_NEAR(cornerDelay, 0.63f, 0.02f);
}

// With the impact on the piece's own centre the distance is 0, so a direction from it would be
// NaN.
TEST_F(FxTest, AShatterAtAPieceCentreSendsThatPieceUp)
{
    shatterScreen(0, 0);
    // The last piece prepended is row 8, column 10; the first, (0, 0), lies at the tail.
    auto* p = static_cast<EFFECT_ShatterFlower*>(getEffectLayer(7)->tail);
    EXPECT_EQ(p->x, 0);
    EXPECT_EQ(p->vx, 0);
    EXPECT_LT(p->vy, -256 + 1e-3);
    EXPECT_FALSE(std::isnan(p->vy));
}

TEST_F(FxTest, AFlowerPieceWaitsThenFallsAndEnds)
{
    // The delay of 0.1 holds the piece still. After 0.05 half of it has gone, which fade shows as
    // 0.5, and the further 0.06 takes it past the delay.
    EFFECT_ShatterFlower p(0.1f, 400, 300, 133, 120, 0, 0);
    EXPECT_TRUE(p.update(0.05f));
    EXPECT_EQ(p.y, 300);
    EXPECT_EQ(p.fade, 0.5f);
    EXPECT_TRUE(p.update(0.06f));
    int steps = 0;
    while (p.update(0.016f))
        ++steps;
    // Two ways to end: below the screen by the piece's height of 120, or out of time, after at
    // most 3 seconds of flight.
    EXPECT_TRUE(p.y > 600 + 120 || p.t <= 0);
    EXPECT_LT(steps, 3 / 0.016f + 1);
}

// One piece: a triangle with a top vertex (0, 0.5) and two lower ones.
std::unique_ptr<ShapeSet> flowerFixture()
{
    Bytes b;
    b.u16(1).f32(0).f32(0).u16(1);
    for (float v : {0.0f, 0.5f, -0.5f, -0.5f, 0.5f, -0.5f})
        b.f32(v);
    ByteStream s(b);
    return std::unique_ptr<ShapeSet>(ShapeSet::read(s.buffer));
}

TEST_F(FxTest, AFlowerPieceShowsItsPatchOfTheOldScreenTheRightWayUp)
{
    auto shape = flowerFixture();
    flowerShape = shape.get();
    // Several pieces are drawn so that different flips get a turn.
    for (int i = 0; i < 8; ++i) {
        EFFECT_ShatterFlower p(1, 400, 300, 100, 100, 0, 0);
        p.texRect[0] = 0.2f;
        p.texRect[1] = 0.4f;
        p.texRect[2] = 0.4f;
        p.texRect[3] = 0.6f;
        g.clearCalls();
        p.draw(&g);
        auto t = g.callsOf("triangleUVColours").at(0);
        // Whatever the flips: screen left is texture left, screen top is texture top.
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) {
                // Arguments 0 to 5 are the screen corners and 6 to 11 their u and v. For each pair
                // of corners the screen and texture differences must not have opposite signs; a
                // product of 0 is a shared coordinate, and -1e-6 allows for rounding.
                float sx = t.args[2 * a] - t.args[2 * b], sy = t.args[2 * a + 1] - t.args[2 * b + 1];
                float u = t.args[6 + 2 * a] - t.args[6 + 2 * b], v = t.args[7 + 2 * a] - t.args[7 + 2 * b];
                EXPECT_GE(sx * u, -1e-6) << "flips " << p.flipX << " " << p.flipY;
                EXPECT_GE(sy * v, -1e-6) << "flips " << p.flipX << " " << p.flipY;
            }
        EXPECT_EQ(t.colour >> 24, 255u);
    }
    // Cleared before shape is destroyed, as the global does not own it.
    flowerShape = nullptr;
}

TEST_F(FxTest, ABreakupFromNoSnapshotDoesNothing)
{
    QMSprite* keep = snapshotSprite;
    snapshotSprite = nullptr;
    screenBreakupFromSnapshot(400, 300);
    EXPECT_EQ(screenShards->count, 0u);
    snapshotSprite = keep;
    screenBreakupFromSnapshot(400, 300);
    EXPECT_EQ(screenShards->count, 96u);
}

TEST_F(FxTest, TransitionsRunWhileOnlyTheirLayerIsUpdated)
{
    addEffect(new EFFECT_Zoom(true, 0), 7, true);
    auto* coinLike = new EFFECT_Zoom(true, 0);
    addEffect(coinLike, 6, true);
    // 70 x 0.016 = 1.12 seconds, just past a zoom's one second of life. The zoom on layer 6 gets
    // no update, so its t stays 0.
    for (int i = 0; i < 70; ++i)
        updateEffectLayer(0.016f, 7);
    EXPECT_FALSE(getEffectLayer(7)->hasEffects());
    EXPECT_EQ(coinLike->t, 0);
}

// ------------------------------------------------------------------ image effects

TEST_F(FxTest, AGrowingImageIsOpaqueForHalfASecondThenFadesOut)
{
    EFFECT_ExpImage e(nullptr, UIrect{0, 0, 64, 64}, 100, 100, 1, 3);
    EXPECT_EQ(e.alpha(), 1);
    e.t = 0.5f;
    EXPECT_EQ(e.alpha(), 1);
    e.t = 0.75f;
    // The fade runs over the second half: 2 x (1 - 0.75) = 0.5.
    EXPECT_FLOAT_EQ(e.alpha(), 0.5f);
    e.t = 1;
    EXPECT_EQ(e.alpha(), 0);
    e.t = 0.5f;
    e.draw(&g);
    auto quads = g.callsOf("drawSpriteCoordsColour");
    // At t = 0.5 the scale is halfway from 1 to 3, so the 64 pixel image is 128 wide, 64 to each
    // side. A black copy is drawn one pixel out before the white one, which comes last and so lies
    // on top as an outlined picture.
    ASSERT_EQ(quads.size(), 5u);
    EXPECT_EQ(quads[0].colour, 0xFF000000u);
    EXPECT_FLOAT_EQ(quads[0].args[0], 100 - 64 - 1); // 64 x 2 / 2, one pixel out
    EXPECT_FLOAT_EQ(quads[4].args[0], 100 - 64);
    EXPECT_EQ(quads[4].colour, 0xFFFFFFFFu);
    // Reaching 1 exactly still counts as alive; the effect ends only beyond it.
    EXPECT_TRUE(e.update(0.5f));
    EXPECT_FALSE(e.update(0.01f));
}

struct DebrisCase {
    const char* name;
    float x, y, vx, vy;
    bool flies;
};

class DebrisBounds : public FxTest, public ::testing::WithParamInterface<DebrisCase> {};

TEST_P(DebrisBounds, EndsOffTheSidesOrBelow)
{
    EFFECT_Debris d(GetParam().x, GetParam().y, 0, 0);
    // The constructor's own velocity is replaced, so that the step is known: from x = -99 at -200
    // the piece moves 3.2 pixels to -102.2 and is gone.
    d.vx = GetParam().vx;
    d.vy = GetParam().vy;
    EXPECT_EQ(d.update(0.016f), GetParam().flies);
}

INSTANTIATE_TEST_SUITE_P(Table, DebrisBounds,
                         ::testing::Values(DebrisCase{"inside", 400, 300, 0, 0, true},
                                           DebrisCase{"left", -99, 100, -200, 0, false},
                                           DebrisCase{"right", 899, -500, 200, 0, false},
                                           DebrisCase{"below", 400, 699, 0, 200, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FxTest, DebrisWithoutRoomForSmokeStillFliesAndDraws)
{
    // Full pool first: every puff of smoke is refused, and the debris must go on without it. The
    // second half empties the pool and shows that the same flight does ask for smoke.
    lavaParticles->count = lavaParticles->capacity;
    EFFECT_Debris d(400, 300, 200, 0);
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(d.update(0.016f));
    EXPECT_EQ(lavaParticles->count, lavaParticles->capacity);
    d.draw(&g);
    EXPECT_EQ(g.count("drawSpriteCoordsColour"), 1);
    lavaParticles->count = 0;
    EFFECT_Debris smoky(400, 300, 200, 0);
    for (int i = 0; i < 30; ++i)
        smoky.update(0.016f);
    EXPECT_GT(lavaParticles->count, 0u);
}

// The sheet holds 32 frames, 8 to a row. Drawing cuts the frame to a whole number, so 31.999 is
// frame 31: column 31 % 8 = 7 at 224, row 31 / 8 = 3 at 96.
TEST_F(FxTest, DebrisFramesWrapBeforeLeavingTheSheet)
{
    EFFECT_Debris d(400, 300, 0, 0);
    d.frame = 31.99f;
    d.vx = 3000; // fast: a big frame step
    d.x = 0;
    d.update(0.016f);
    EXPECT_LT(d.frame, 32);
    // A frame that lands on 32 exactly would be the first of a fifth row the
    // sheet does not have: it starts again at 0 as one past 32 does.
    d.frame = 32;
    // A step of 0 adds nothing to the frame, so only the wrap can change it.
    d.update(0);
    EXPECT_EQ(d.frame, 0);
    d.frame = 31.999f;
    d.draw(&g);
    auto q = g.callsOf("drawSpriteCoordsColour").at(0);
    EXPECT_EQ(q.args[4], 224); // frame 31: column 7
    EXPECT_EQ(q.args[5], 96);  // row 3
}

} // namespace
