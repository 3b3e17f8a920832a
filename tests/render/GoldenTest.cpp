// One small scene per drawing form of the Direct3D renderer, compared with
// a stored picture in tests/render/golden/.
//
// After a deliberate change to how something is drawn, look at the new
// pictures and store them with
//     PELNORA_UPDATE_GOLDENS=1 ./test_render --gtest_filter='Golden*'
// which writes tests/render/golden/<scene>.png instead of comparing.
#include "DXFixture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "render/PngWriter.h"
#include "support/Golden.h"
#include "support/TestSupport.h"

using namespace dxtest;

namespace {

// Scene coordinates below are written for this 64 x 48 surface, so changing either side means
// redrawing the stored pictures.
constexpr int kW = 64;
constexpr int kH = 48;
// Per channel; leaves room for rounding, not for a different picture.
constexpr int kTolerance = 2;

// The colour changes with the parity of x + y, so (0, 0) is blue and (1, 0) yellow. With one-texel
// squares, a shift by a single texel swaps the two colours and shows up in the comparison.
uint32_t checker(int x, int y) { return ((x + y) & 1) ? rgba(240, 200, 40) : rgba(30, 60, 220); }
uint32_t ramp(int x, int y)
{
    // The steps fit pictures up to 16 x 16: at x = 15 red is 240 and alpha is 255 - 180 = 75,
    // while x = 16 would already push red to 256.
    return rgba(static_cast<unsigned>(x * 16), static_cast<unsigned>(y * 16), 128, static_cast<unsigned>(255 - x * 12));
}

// The name serves both as the stem of the stored picture and as the test's name suffix, so it must
// be unique and hold only letters, digits and underscores.
struct Scene {
    const char* name;
    std::function<void(DXTest&, QMGraphicsDX&)> draw;
};

// The scene lambdas are not members of the fixture, so picture() is made public here. Their cast
// from DXTest to Golden is valid because the test body passes its own object.
class Golden : public DXTest, public ::testing::WithParamInterface<Scene> {
public:
    using DXTest::picture;
};

TEST_P(Golden, MatchesTheStoredPicture)
{
    start(kW, kH);
    // The opaque dark grey background has to be laid down before the scene draws, since
    // translucent drawing blends with it and the untouched pixels are compared too.
    frame(0xFF202020u);
    GetParam().draw(*this, *g);
    matchesGoldenIn("tests/render/golden", GetParam().name, *backBuffer(), kTolerance);
}

const Scene kScenes[] = {
    {"sprite_one_to_one",
     [](DXTest& t, QMGraphicsDX& g) {
         QMSprite* a = static_cast<Golden&>(t).picture(8, 8, checker);
         QMSprite* b = static_cast<Golden&>(t).picture(16, 16, ramp, true);
         g.drawSpriteRect(a, UIrect{4, 4, 8, 8});
         // Corners 20,4 and 36,20 span 16 x 16 pixels, the size of the source, so no texel is
         // stretched.
         g.drawSpriteCoords(b, 20, 4, 36, 20, 0, 0, 16, 16);
         g.drawSpriteRectSub(a, UIrect{40, 4, 4, 4}, UIrect{2, 2, 4, 4});
         delete a;
         delete b;
     }},
    {"sprite_scaled",
     [](DXTest& t, QMGraphicsDX& g) {
         QMSprite* a = static_cast<Golden&>(t).picture(8, 8, checker);
         QMSprite* b = static_cast<Golden&>(t).picture(8, 8, checker);
         // Both sprites hold the same picture at the same 2.5 times enlargement, so the filter
         // setting is the only difference between them.
         b->bilinear = 0;
         g.drawSpriteRect(a, UIrect{2, 2, 20, 20});
         g.drawSpriteRect(b, UIrect{30, 2, 20, 20});
         g.baseScaleX = g.baseScaleY = 1.28f;
         // The base scale takes effect only when reset() copies it into the current scale. The
         // 8-pixel sprite then covers 8 * 1.28 = 10.24 pixels.
         g.reset(kW, kH);
         g.drawSpriteRect(a, UIrect{2, 20, 8, 8});
         delete a;
         delete b;
     }},
    {"sprite_points",
     [](DXTest& t, QMGraphicsDX& g) {
         QMSprite* a = static_cast<Golden&>(t).picture(16, 16, ramp, true);
         g.drawRotatedRect(a, 0xFFFFFFFFu, 20, 24, 24, 16, 30, UIrect{0, 0, 16, 16});
         // One colour per corner, in strip order: top left, top right, bottom left, bottom right.
         // The third is half transparent, so alpha is interpolated as well.
         const Colour cs[4] = {0xFFFF0000u, 0xFF00FF00u, 0x800000FFu, 0xFFFFFFFFu};
         g.drawSpritePointsColours(a, cs, Vec2(40, 6), Vec2(60, 10), Vec2(36, 40), Vec2(58, 44));
         delete a;
     }},
    {"fills",
     [](DXTest&, QMGraphicsDX& g) {
         const Colour cs[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u};
         g.fillRectColours(cs, 2, 2, 40, 30);
         g.fillRectColour(0x80FFFFFFu, 20, 16, 40, 28);
         g.setColour(0xFF00C0C0u);
         g.fillRect(50, 2, 10, 10);
         g.clear(0x40000000u, 1); // a translucent clear darkens everything
     }},
    {"lines",
     [](DXTest&, QMGraphicsDX& g) {
         g.setColour(0xFFFFFFFFu);
         g.drawLine(2, 2, 60, 2);
         g.drawLine(2, 4, 30, 40);
         g.drawLineGradient(0xFFFF0000u, 0xFF0000FFu, 10, 44, 60, 10);
         g.drawLineColourWidth(0xFF00FF00u, 8, 20, 56, 30, 5);
         // The end colour has zero alpha, so the line fades out while its hue stays yellow.
         g.drawLineGradientWidth(0xFFFFFF00u, 0x00FFFF00u, 40, 40, 60, 24, 3);
     }},
    {"triangles",
     [](DXTest& t, QMGraphicsDX& g) {
         // The count given here matches the triangles added before endTriangles(): two without a
         // sprite here, one with a sprite below.
         g.beginTriangles(2, nullptr);
         g.triangleColours(2, 2, 30, 2, 2, 30, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu);
         g.setColour(0xFFC0C0C0u);
         g.triangle(30, 40, 40, 10, 10, 44);
         g.endTriangles();
         QMSprite* a = static_cast<Golden&>(t).picture(8, 8, checker);
         g.beginTriangles(1, a);
         g.triangleUVColour(34, 4, 62, 4, 48, 44, 0, 0, 1, 0, 0.5f, 1, 0xFFFFFFFFu);
         g.endTriangles();
         delete a;
     }},
    {"blending",
     [](DXTest& t, QMGraphicsDX& g) {
         QMSprite* a = static_cast<Golden&>(t).picture(16, 16, ramp, true);
         QMSprite* b = static_cast<Golden&>(t).picture(8, 8, checker);
         b->blendMode = 2;
         // The strip starts at y = 24, so the first two sprites each cross its edge and blend over
         // two different backgrounds.
         g.fillRectColour(0xFF406080u, 0, 24, 64, 24);
         g.drawSpriteRect(a, UIrect{4, 4, 32, 32});
         g.drawSpriteRectColour(b, 0x80FFFFFFu, UIrect{24, 12, 32, 32});
         g.globalAlpha = 100;
         g.drawSpriteRect(b, UIrect{44, 2, 16, 16});
         delete a;
         delete b;
     }},
    {"clipped",
     [](DXTest& t, QMGraphicsDX& g) {
         QMSprite* a = static_cast<Golden&>(t).picture(8, 8, checker);
         g.setClipRect(10, 8, 30, 20);
         g.fillRectColour(0xFFFF8000u, 0, 0, 64, 48);
         g.drawSpriteRect(a, UIrect{30, 20, 24, 24});
         // The clip spanned x 10 to 40 and y 8 to 28; intersecting leaves x 10 to 20, so the blue
         // fill replaces only the left third of the orange.
         g.intersectClip(0, 0, 20, 48);
         g.fillRectColour(0xFF0080FFu, 0, 0, 64, 48);
         delete a;
     }},
    {"render_to_sprite",
     [](DXTest& t, QMGraphicsDX& g) {
         QMSprite* a = static_cast<Golden&>(t).picture(8, 8, checker);
         QMSprite* target = newSpriteFromPixels(32, 32, nullptr);
         g.beginRenderToSprite(target);
         // The fill is larger than the 32 x 32 target, so it must be cut off at the target's
         // edges.
         g.fillRectColour(0xFF800000u, 0, 0, kW, kH);
         g.drawSpriteRect(a, UIrect{8, 8, 32, 24});
         g.endRenderToSprite();
         // The target is used as a source only after endRenderToSprite() has put drawing back on
         // the window's surface: first at its own size, then squeezed to 20 x 30.
         g.drawSpriteRect(target, UIrect{4, 4, 32, 32});
         g.drawSpriteRect(target, UIrect{40, 8, 20, 30});
         delete a;
         delete target;
     }},
};

INSTANTIATE_TEST_SUITE_P(DrawingForms, Golden, ::testing::ValuesIn(kScenes),
                         [](const ::testing::TestParamInfo<Scene>& info) { return std::string(info.param.name); });

} // namespace
