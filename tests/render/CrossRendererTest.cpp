// The same scenes drawn by the Direct3D renderer on the software device and
// by the GL renderer on Mesa must give the same picture within a small
// tolerance per pixel. Differences in orientation, half-pixel placement,
// culling, clipping, blending or depth show up here as whole areas that
// disagree. Where the renderers' own rules differ, a scene names the area,
// and there the two must disagree: GL draws an opaque sprite opaque under a
// translucent colour or the global alpha, blends untextured drawing below
// alpha 255 rather than 245, and a translucent fill right after an additive
// sprite adds; GL clips to the scaled rectangle, the other renderer to whole
// pixels; and GL shifts nothing by half a pixel, where the other
// renderer moves sprites back by half a pixel and lines up by half a pixel,
// so that GL's vertical lines, triangles and the quads the depth queue
// draws land half a pixel from the other's. When a scene fails, both
// pictures and their difference are written as PNG files under the test's
// folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/WinShell.h"
#include "platform/d3d/SoftDevice.h"
#include "render/GDMath.h"
#include "render/ImageDecode.h"
#include "render/PngWriter.h"
#include "render/QMFont.h"
#include "render/QMGraphicsDX.h"
#include "render/QMSprite.h"
#include "render/UIrect.h"
#include "support/FontBuilder.h"
#include "support/HeadlessSoft.h"
#include "support/TestSupport.h"
#include "GLTestWindow.h"

namespace {

constexpr int kW = 800, kH = 600;

inline uint32_t rgba(unsigned r, unsigned g, unsigned b, unsigned a = 255)
{
    return r | (g << 8) | (b << 16) | (a << 24);
}

// What a scene draws with, made for whichever renderer is current.
struct Kit {
    QMSprite* pattern = nullptr;   // 16 x 16, opaque, a distinct colour per texel
    QMSprite* soft = nullptr;      // 16 x 16, alpha falling off from the centre
    QMSprite* glow = nullptr;      // 16 x 16, additive
    QMSprite* glyphPage = nullptr; // 64 x 64 font page
    std::unique_ptr<UIfont> font;

    ~Kit()
    {
        font.reset();
        delete pattern;
        delete soft;
        delete glow;
        delete glyphPage;
    }
};

QMSprite* picture(int w, int h, const std::function<uint32_t(int, int)>& at, bool translucent, int blend)
{
    PngImage image;
    image.width = w;
    image.height = h;
    image.flags = translucent ? PngImage::kTranslucent : 0;
    image.pixels = new uint32_t[static_cast<size_t>(w) * h];
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.pixels[y * w + x] = at(x, y);
    QMSprite* s = newSprite();
    if (s && !s->adoptPngImage(image)) {
        delete s;
        return nullptr;
    }
    if (s)
        s->blendMode = blend;
    return s;
}

void makeKit(Kit& k)
{
    k.pattern = picture(
        16, 16, [](int x, int y) { return rgba(x * 16 + 8, y * 16 + 8, (x ^ y) * 16 + 8); }, false, 0);
    k.soft = picture(
        16, 16,
        [](int x, int y) {
            int d = std::abs(2 * x - 15) + std::abs(2 * y - 15);
            int a = std::max(0, 255 - d * 8);
            // Alphas below the alpha-test thresholds of both renderers are left out.
            if (a < 16)
                a = 0;
            return rgba(255, 200, 40, static_cast<unsigned>(a));
        },
        true, 1);
    k.glow = picture(
        16, 16, [](int x, int y) { return rgba(40 + x * 8, 60, 200 - y * 8, 200); }, true, 2);
    // Glyph boxes: an outline square for 'A', a bar for 'B', a checker for 'C'.
    k.glyphPage = picture(
        64, 64,
        [](int x, int y) {
            bool on = false;
            if (x < 10 && y < 14)
                on = x == 0 || x == 9 || y == 0 || y == 13 || x == y;
            else if (x >= 16 && x < 22 && y < 14)
                on = y > 4;
            else if (x >= 32 && x < 42 && y < 14)
                on = ((x + y) & 1) == 0;
            return on ? rgba(255, 255, 255, 255) : rgba(255, 255, 255, 0);
        },
        true, 1);
    FontBuilder b(16);
    FontBuilder::GlyphRecipe g;
    g.unit = 'A';
    g.advance = 12;
    g.width = 10;
    g.height = 14;
    g.yOffset = 1;
    b.glyph(g);
    g.unit = 'B';
    g.advance = 8;
    g.width = 6;
    g.sourceX = 16;
    b.glyph(g);
    g.unit = 'C';
    g.advance = 11;
    g.width = 10;
    g.sourceX = 32;
    b.glyph(g);
    FontBuilder::GlyphRecipe space;
    space.unit = ' ';
    space.page = -1;
    space.advance = 6;
    b.glyph(space);
    k.font = b.build(k.glyphPage);
}

using Scene = std::function<void(QMGraphics&, Kit&)>;

// The start of a game frame's 2D drawing.
void frameStart(QMGraphics& g)
{
    g.reset(kW, kH);
    g.resetView();
    g.clear(0xFF000000u, 3);
    g.setDepth(100);
    g.resetState(0, 0);
}

struct Shot {
    bool ok = false;
    std::string why;
    CaptureBitmap bmp;
};

Shot drawOnDirect3D(const Scene& scene)
{
    Shot shot;
    headless::softSeamsWithoutDisplay();
    QMGraphics::rememberedBlendMode = 0;
    {
        auto g = std::make_unique<QMGraphicsDX>(kW, kH);
        if (!g->initApi() || !g->createDevice()) {
            shot.why = "the software device did not start";
        } else {
            g->beginFrame(nullptr, 0, 0);
            frameStart(*g);
            Kit kit;
            makeKit(kit);
            scene(*g, kit);
            shot.ok = g->captureScreen(shot.bmp);
        }
    }
    softSeams().clear();
    WinShell::resetState();
    return shot;
}

Shot drawOnGL(const Scene& scene)
{
    Shot shot;
    QMGraphics::rememberedBlendMode = 0;
    GLTestWindow w(kW, kH);
    if (!w.ok()) {
        shot.why = w.reason();
        return shot;
    }
    if (!w.gl().beginFrame(w.window(), 0, 0)) {
        shot.why = "the GL context could not be made current";
        return shot;
    }
    frameStart(w.gl());
    {
        Kit kit;
        makeKit(kit);
        scene(w.gl(), kit);
        shot.ok = w.gl().captureScreen(shot.bmp);
    }
    return shot;
}

// An area of the picture, in pixels, where the renderers must disagree: at
// least `least` of its pixels beyond the tolerance, or most of them when
// `least` is not given (a whole area blended otherwise). A shift by half a
// pixel shows only along edges and texel seams, so its area names how many.
struct Area {
    int x, y, w, h;
    int least = -1;
    bool holds(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
    int needed() const { return least >= 0 ? least : (w * h + 1) / 2; }
};

struct Comparison {
    int worst = 0;              // largest channel difference outside the areas apart
    int over = 0;               // pixels beyond the tolerance outside them
    int differing = 0;          // pixels that differ at all outside them
    std::vector<int> overApart; // per area apart, its pixels beyond the tolerance
};

Comparison compare(const CaptureBitmap& a, const CaptureBitmap& b, int tolerance, const std::vector<Area>& apart)
{
    Comparison c;
    c.overApart.assign(apart.size(), 0);
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        int d = 0;
        for (int s : {0, 8, 16}) {
            int ca = static_cast<int>((a.pixels[i] >> s) & 0xFF), cb = static_cast<int>((b.pixels[i] >> s) & 0xFF);
            d = std::max(d, std::abs(ca - cb));
        }
        const int px = static_cast<int>(i % static_cast<size_t>(a.width)),
                  py = static_cast<int>(i / static_cast<size_t>(a.width));
        bool inApart = false;
        for (size_t k = 0; k < apart.size(); ++k) {
            if (apart[k].holds(px, py)) {
                inApart = true;
                c.overApart[k] += d > tolerance;
            }
        }
        if (inApart)
            continue;
        c.worst = std::max(c.worst, d);
        c.differing += d > 0;
        c.over += d > tolerance;
    }
    return c;
}

void saveForLooking(const std::string& name, const CaptureBitmap& dx, const CaptureBitmap& gl)
{
    auto dir = testsupport::freshDir("cross-" + name);
    std::vector<uint32_t> diff(dx.pixels.size());
    for (size_t i = 0; i < diff.size(); ++i) {
        uint32_t d = 0xFF000000u;
        for (int s : {0, 8, 16}) {
            int ca = static_cast<int>((dx.pixels[i] >> s) & 0xFF), cb = static_cast<int>((gl.pixels[i] >> s) & 0xFF);
            d |= static_cast<uint32_t>(std::min(255, std::abs(ca - cb) * 8)) << s;
        }
        diff[i] = d;
    }
    writePng((dir / "direct3d.png").string(), dx.width, dx.height, dx.pixels.data(), 0, PngPixelOrder::ARGB, false);
    writePng((dir / "gl.png").string(), gl.width, gl.height, gl.pixels.data(), 0, PngPixelOrder::ARGB, false);
    writePng((dir / "difference.png").string(), dx.width, dx.height, diff.data(), 0, PngPixelOrder::ARGB, false);
    std::printf("pictures of scene %s in %s\n", name.c_str(), dir.string().c_str());
}

struct SceneCase {
    const char* name;
    Scene draw;
    int tolerance = 6;   // per channel
    int allowedOver = 0; // pixels beyond it (edges whose coverage may fall either way)
    // Where the renderers' rules differ: most of each area must disagree.
    std::vector<Area> apart = {};
};

// ------------------------------------------------------------ the scenes

void spritesOneToOne(QMGraphics& g, Kit& k)
{
    g.drawSpriteRect(k.pattern, UIrect{10, 10, 16, 16});
    g.drawSpriteCoords(k.pattern, 40, 10, 56, 26, 0, 0, 16, 16);
    g.drawSpritePoints(k.pattern, Vec2(70, 10), Vec2(86, 10), Vec2(70, 26), Vec2(86, 26));
    g.drawSpriteRectSub(k.pattern, UIrect{100, 10, 8, 8}, UIrect{4, 4, 8, 8});
    g.drawSpriteCoordsColour(k.pattern, 0xFF80FF40, 120, 10, 136, 26, 0, 0, 16, 16);
    const Colour corners[4] = {0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    g.drawSpriteRectColours(k.pattern, corners, UIrect{150, 10, 16, 16});
    // A picture mirrored by its texel corners.
    g.drawSpriteCoords(k.pattern, 180, 10, 196, 26, 16, 0, 0, 16);
}

void spritesScaled(QMGraphics& g, Kit& k)
{
    g.drawSpriteRect(k.pattern, UIrect{10, 10, 64, 64});
    g.drawSpriteRect(k.pattern, UIrect{100, 10, 40, 24});
    g.drawSpriteCoords(k.pattern, 160, 10, 200, 50, 2, 2, 14, 14);
    g.drawRotatedRect(k.pattern, 0xFFFFFFFF, 300, 60, 60, 40, 30, UIrect{0, 0, 16, 16});
    // The whole picture at the scale of a 1024 x 768 screen.
    g.baseScaleX = g.baseScaleY = 1.28f;
    g.reset(kW, kH);
    g.resetView();
    g.drawSpriteRect(k.pattern, UIrect{10, 100, 32, 32});
    g.drawSpriteRect(k.soft, UIrect{60, 100, 32, 32});
    g.baseScaleX = g.baseScaleY = 1;
    g.reset(kW, kH);
    g.resetView();
}

void alphaBlending(QMGraphics& g, Kit& k)
{
    const Colour bg[4] = {0xFFFFFFFF, 0xFF2040FF, 0xFF40FF20, 0xFF000000};
    g.fillRectColours(bg, 0, 0, 400, 200);
    g.drawSpriteRect(k.soft, UIrect{10, 10, 48, 48});
    g.drawSpriteRectColour(k.soft, 0x80FFFFFF, UIrect{70, 10, 48, 48});
    // An opaque picture fades on the other renderer; on GL it stays opaque.
    g.drawSpriteRectColour(k.pattern, 0x80FFFFFF, UIrect{130, 10, 48, 48});
    g.globalAlpha = 100;
    g.drawSpriteRect(k.pattern, UIrect{190, 10, 48, 48});
    g.globalAlpha = 255;
    g.fillRectColour(0x60000000, 250, 10, 100, 100);
    g.drawSpriteCoordsColour(k.soft, 0xC0FF8080, 260, 120, 300, 160, 0, 0, 16, 16);
}

void additiveBlending(QMGraphics& g, Kit& k)
{
    g.fillRectColour(0xFF202040, 0, 0, 300, 200);
    g.drawSpriteRect(k.glow, UIrect{10, 10, 64, 64});
    g.drawSpriteRect(k.glow, UIrect{40, 40, 64, 64});
    // A darkening fill right after an additive picture darkens on the other
    // renderer; GL keeps adding, and black adds nothing.
    g.fillRectColour(0x80000000, 20, 120, 100, 50);
    g.drawSpriteRect(k.glow, UIrect{150, 10, 32, 32});
    g.fillRectColour(0xFF408040, 150, 60, 40, 40);
}

void fillsAndGradients(QMGraphics& g, Kit&)
{
    g.setColour(0xFF3366CC);
    g.fillRect(10, 10, 100, 50);
    g.fillRectColour(0x80FF0000, 60, 30, 100, 50);
    const Colour four[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    g.fillRectColours(four, 200, 10, 256, 128);
    const Colour fade[4] = {0xF0000000, 0x10000000, 0xC0000000, 0x10000000};
    g.fillRectColours(fade, 200, 60, 256, 40);
    g.fillRectColour(0xFFFFFF00, 500, 10, 1, 1);
    g.fillRectColour(0xFFFFFF00, 500, 20, 7, 3);
    // A translucent clear darkens what is there.
    g.clear(0x80000000, 1);
    // Alpha 246 is opaque on the other renderer and blends on GL.
    g.fillRectColour(0xFFFFFFFF, 500, 100, 40, 40);
    g.fillRectColour(0xF6000000, 500, 100, 40, 40);
}

void lines(QMGraphics& g, Kit&)
{
    g.setColour(0xFFFFFFFF);
    g.drawLine(10, 10, 200, 10);
    g.drawLine(10, 20, 10, 120);
    g.drawLineColour(0xFF00FF00, 20, 130, 220, 130);
    g.drawLineGradient(0xFFFF0000, 0xFF0000FF, 20, 140, 276, 140);
    g.drawLineGradient(0x800000FF, 0x00FF0000, 20, 150, 276, 150);
    g.drawLineColour(0xFFFFFF00, 300, 20, 300, 200);
}

void clipping(QMGraphics& g, Kit& k)
{
    g.setClipRect(100, 100, 200, 150);
    g.fillRectColour(0xFF0080FF, 0, 0, 800, 600);
    g.drawSpriteRect(k.pattern, UIrect{280, 90, 48, 48});
    int x, y, w, h;
    g.getClipRect(x, y, w, h);
    g.intersectClip(150, 150, 300, 300);
    g.fillRectColour(0xFFFF8000, 0, 0, 800, 600);
    g.setClipRect(x, y, w, h);
    // A translated picture under a clip: the clip stays where it was.
    g.translate(30, 0);
    g.fillRectColour(0xFF00FF00, 100, 230, 500, 10);
    g.translate(-30, 0);
    g.setClipRect(0, 0, kW, kH);
    g.fillRectColour(0xFFFFFFFF, 500, 300, 10, 10);
    // At the scale of a 1000 x 750 screen the clip's sides land on whole
    // pixels, its top and bottom on 437.5 and 500.
    g.baseScaleX = g.baseScaleY = 1.25f;
    g.reset(kW, kH);
    g.resetView();
    g.setClipRect(100, 350, 100, 50);
    g.fillRectColour(0xFFFF00FF, 0, 0, 800, 600);
    g.baseScaleX = g.baseScaleY = 1;
    g.reset(kW, kH);
    g.resetView();
}

void depthQueue(QMGraphics& g, Kit& k)
{
    g.depthQueueEnabled = 1;
    const float depths[] = {50, 300, 10, 120};
    for (int i = 0; i < 4; ++i) {
        g.setDepth(depths[i]);
        g.drawSpriteCoordsColour(k.pattern, 0xFFFFFFFF - (static_cast<Colour>(i) * 0x30), 20 + i * 25.0f, 20,
                                 84 + i * 25.0f, 84, 0, 0, 16, 16);
    }
    g.drawSpriteRect(k.soft, UIrect{30, 40, 64, 64});
    g.flushDepthQueue();
    g.depthQueueEnabled = 0;
    // The depth test: a farther fill drawn later stays behind.
    g.setDepth(20);
    g.fillRectColour(0xFFFF0000, 300, 20, 100, 100);
    g.setDepth(40);
    g.fillRectColour(0xFF0000FF, 350, 70, 100, 100);
    g.setDepth(100);
}

void renderToSprite(QMGraphics& g, Kit& k)
{
    QMSprite* target = newSpriteFromPixels(256, 256, nullptr);
    ASSERT_NE(target, nullptr);
    g.fillRectColour(0xFF404040, 0, 0, 800, 600);
    g.beginRenderToSprite(target);
    g.fillRectColour(0xFFFF0000, 0, 0, 400, 300);
    g.fillRectColour(0xFF00FF00, 400, 300, 400, 300);
    g.drawSpriteRect(k.pattern, UIrect{300, 200, 200, 200});
    g.drawSpriteRect(k.soft, UIrect{0, 300, 200, 200});
    g.endRenderToSprite();
    target->dirty = 1;
    g.drawSpriteRect(target, UIrect{20, 20, 256, 256});
    g.drawSpriteRect(target, UIrect{300, 20, 128, 128});
    g.fillRectColour(0xFFFFFFFF, 450, 20, 20, 20); // the screen is drawn on again afterwards
    delete target;
}

void text(QMGraphics& g, Kit& k)
{
    UIfont& f = *k.font;
    f.drawBox(&g, 0xFFFFFFFF, u"ABC CAB BBA", UITEXT_WRAP | UITEXT_ALIGN_CENTRE, 20, 20, 80, 100, 1);
    f.drawBox(&g, 0xFF80FF80, u"CAB\nA", UITEXT_ALIGN_RIGHT | UITEXT_VALIGN_BOTTOM, 120, 20, 100, 60, 1);
    std::u16string markup = u"A\uFF10\uF0F0B\uFF0CC\uFF08A\uFF03BC";
    f.draw(&g, 0xFFFFFF00, markup.c_str(), 20, 140);
    f.drawScaled(&g, 0xFFFFFFFF, u"ABC", 20, 170, 2);
    f.drawAlongAxes(&g, u"AB\nC", 0xFFFF8080, Vec2(300, 100), Vec2(0.8f, 0.6f), Vec2(-0.6f, 0.8f), 1);
}

void triangles(QMGraphics& g, Kit& k)
{
    g.setColour(0xFF00FFFF);
    g.beginTriangles(4, nullptr);
    g.triangle(10, 10, 110, 10, 10, 110);
    g.triangleColours(120, 10, 220, 10, 120, 110, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF);
    g.endTriangles();
    g.beginTriangles(2, k.pattern);
    g.triangleUV(240, 10, 340, 10, 240, 110, 0, 0, 1, 0, 0, 1);
    g.triangleUVColour(340, 10, 340, 110, 240, 110, 1, 0, 1, 1, 0, 1, 0xFFFF8040);
    g.endTriangles();
    // A rectangle of two triangles with its corners a quarter of a pixel
    // past whole coordinates, off either renderer's pixel centres.
    g.setColour(0xFFFFFF00);
    g.beginTriangles(2, nullptr);
    g.triangle(400.25f, 10.25f, 500.25f, 10.25f, 400.25f, 60.25f);
    g.triangle(500.25f, 10.25f, 500.25f, 60.25f, 400.25f, 60.25f);
    g.endTriangles();
}

const SceneCase kScenes[] = {
    {"sprites_one_to_one", spritesOneToOne},
    {"sprites_scaled", spritesScaled, 8, 40},
    {"alpha_blending", alphaBlending, 6, 0, {{130, 10, 48, 48}, {190, 10, 48, 48}}},
    {"additive_blending", additiveBlending, 6, 0, {{20, 120, 100, 50}}},
    {"fills_and_gradients", fillsAndGradients, 6, 0, {{500, 100, 40, 40}}},
    // Line ends may fall a pixel either way. A vertical line at a whole x
    // lights the column on its right on the other renderer, whose pixel
    // centres lie on whole coordinates, and the one on its left on GL.
    {"lines", lines, 6, 12, {{9, 20, 2, 100}, {299, 20, 2, 180}}},
    // The other renderer clips to a viewport of whole pixels, rows 437 to 498
    // of the scaled clip; GL's planes keep the pixels whose centres lie in
    // 437.5..500, rows 438 to 499.
    {"clipping", clipping, 6, 0, {{125, 437, 125, 1}, {125, 499, 125, 1}}},
    // The queued quads: the other renderer draws them half a pixel on from
    // its own sprites, GL where they are queued, so the scaled pattern's
    // edges and seams fall half a pixel apart.
    {"depth_queue", depthQueue, 6, 10, {{20, 20, 140, 64, 500}}},
    {"render_to_sprite", renderToSprite, 8, 20},
    {"text", text, 8, 30},
    // Triangles are shifted on neither renderer, so their pixels' centres lie
    // half a pixel apart: the long edge of each plain triangle (100 pixels)
    // takes its pixels on one side of the line on GL and on the other side on
    // the other renderer; the textured square samples its texels half a pixel
    // apart, most at its edges, where the pattern repeats; and the rectangle
    // lights the column and row on its left and top on GL, those on its right
    // and bottom on the other.
    {"triangles",
     triangles,
     6,
     10,
     {{10, 10, 100, 100, 90},
      {120, 10, 100, 100, 90},
      {240, 10, 100, 100, 500},
      {400, 10, 1, 50},
      {500, 11, 1, 50},
      {401, 10, 99, 1},
      {401, 60, 99, 1}}},
};

void PrintTo(const SceneCase& c, std::ostream* os) { *os << c.name; }

class CrossRenderer : public ::testing::TestWithParam<SceneCase> {};

TEST_P(CrossRenderer, SamePictureOnBothRenderers)
{
    const SceneCase& sc = GetParam();
    Shot gl = drawOnGL(sc.draw);
    if (!gl.ok && !gl.why.empty())
        GTEST_SKIP() << "no OpenGL here: " << gl.why;
    ASSERT_TRUE(gl.ok) << "the GL picture could not be read";
    Shot dx = drawOnDirect3D(sc.draw);
    ASSERT_TRUE(dx.ok) << dx.why;
    ASSERT_EQ(dx.bmp.width, gl.bmp.width);
    ASSERT_EQ(dx.bmp.height, gl.bmp.height);

    // Something was drawn at all: a blank pair would agree trivially.
    int lit = 0;
    for (uint32_t p : dx.bmp.pixels)
        lit += (p & 0x00FFFFFFu) != 0;
    EXPECT_GT(lit, 50);

    Comparison c = compare(dx.bmp, gl.bmp, sc.tolerance, sc.apart);
    EXPECT_LE(c.over, sc.allowedOver) << sc.name << ": worst channel difference " << c.worst << ", " << c.differing
                                      << " pixels differ";
    for (size_t k = 0; k < sc.apart.size(); ++k) {
        const Area& a = sc.apart[k];
        EXPECT_GE(c.overApart[k], a.needed())
            << sc.name << ": the renderers agree at (" << a.x << ", " << a.y << ") where their rules differ";
    }
    if (c.over > sc.allowedOver || ::testing::Test::HasFailure())
        saveForLooking(sc.name, dx.bmp, gl.bmp);
}

INSTANTIATE_TEST_SUITE_P(Scenes, CrossRenderer, ::testing::ValuesIn(kScenes),
                         [](const ::testing::TestParamInfo<SceneCase>& info) { return std::string(info.param.name); });

} // namespace
