// Transitions drawn from a snapshot on the software device, read back pixel
// by pixel where a stored picture would hide what is wrong.
#include "render/DXFixture.h"

#include <memory>

#include "FxTestKit.h"
#include "fx/Effect.h"
#include "fx/FxGlobals.h"
#include "fx/FxHooks.h"
#include "fx/FxHub.h"
#include "fx/ShapeSet.h"
#include "fx/Transitions.h"

using namespace dxtest;

namespace {

constexpr int kW = 160;
constexpr int kH = 120;

// One piece: the unit square as two triangles, so a piece covers its whole
// patch of the snapshot.
std::unique_ptr<ShapeSet> squareShape()
{
    Bytes b;
    b.u16(1).f32(0).f32(0).u16(2);
    for (float v : {-0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f})
        b.f32(v);
    ByteStream s(b);
    return std::unique_ptr<ShapeSet>(ShapeSet::read(s.buffer));
}

class TransitionDrawing : public DXTest {
protected:
    void SetUp() override
    {
        DXTest::SetUp();
        start(kW, kH);
        resetFxHooks();
        fxHooks().screenWidth = [] { return kW; };
        fxHooks().screenHeight = [] { return kH; };
        initFx();
    }
    void TearDown() override
    {
        flowerShape = nullptr;
        shutdownFx();
        resetFxHooks();
        DXTest::TearDown();
    }
};

bool near(uint32_t got, uint32_t want)
{
    for (int shift : {16, 8, 0})
        if (std::abs(static_cast<int>(ch(got, shift)) - static_cast<int>(ch(want, shift))) > 24)
            return false;
    return true;
}

// The texture's rows run down the screen as the snapshot's do (the
// breakup's shards and the wipe read it so too). Read as written, the
// piece's v = top + (sy flipY + 0.5)(bottom - top) samples its patch upside
// down: each piece would open the transition showing the old screen
// mirrored top to bottom in its place. The piece reads v by the same offset
// that places its vertex on screen, so it starts as the old screen lay.
TEST_F(TransitionDrawing, AFlowerPieceAtItsStartShowsItsPatchOfTheOldScreenTheRightWayUp)
{
    ASSERT_NE(snapshotSprite, nullptr);
    // The old screen: a different colour in each quadrant.
    const uint32_t topLeft = 0xFFD04020u, topRight = 0xFF20A040u, bottomLeft = 0xFF2040D0u, bottomRight = 0xFFE0E0E0u;
    g->beginRenderToSprite(snapshotSprite);
    g->fillRectColour(topLeft, 0, 0, kW / 2, kH / 2);
    g->fillRectColour(topRight, kW / 2, 0, kW / 2, kH / 2);
    g->fillRectColour(bottomLeft, 0, kH / 2, kW / 2, kH / 2);
    g->fillRectColour(bottomRight, kW / 2, kH / 2, kW / 2, kH / 2);
    g->endRenderToSprite();
    snapshotSprite->dirty = 1;
    auto shape = squareShape();
    ASSERT_NE(shape, nullptr);
    flowerShape = shape.get();

    for (float fx : {-1.0f, 1.0f})
        for (float fy : {-1.0f, 1.0f}) {
            SCOPED_TRACE(testing::Message() << "flips " << fx << " " << fy);
            // A piece still waiting to fly, over the middle of the screen:
            // its patch holds a part of each quadrant.
            EFFECT_ShatterFlower piece(1, kW / 2, kH / 2, kW / 2, kH / 2, 0, 0);
            piece.flipX = fx;
            piece.flipY = fy;
            piece.texRect[0] = 0.25f;
            piece.texRect[1] = 0.25f;
            piece.texRect[2] = 0.75f;
            piece.texRect[3] = 0.75f;
            frame(0xFF000000u);
            piece.draw(g.get());
            g->endFrame();
            const struct {
                int x, y;
                uint32_t want;
            } spots[] = {{50, 40, topLeft}, {110, 40, topRight}, {50, 80, bottomLeft}, {110, 80, bottomRight}};
            for (const auto& s : spots)
                EXPECT_TRUE(near(px(s.x, s.y), s.want))
                    << "at " << s.x << "," << s.y << " " << std::hex << px(s.x, s.y) << " for " << s.want;
        }
}

} // namespace
