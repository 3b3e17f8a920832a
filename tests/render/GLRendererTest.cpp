// The GL renderer on a real context: clipping, blending rules, batches, the
// depth queue, the model-view after reset, device loss and drawing into a
// sprite, read back with the renderer's own capture.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <SDL2/SDL.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <vector>

#include "render/DeviceLight.h"
#include "render/GDMath.h"
#include "render/QMSprite.h"
#include "render/UIrect.h"
#include "GLTestWindow.h"

namespace {

struct Picture {
    CaptureBitmap bmp;
    uint32_t at(int x, int y) const { return bmp.pixels[static_cast<size_t>(y) * bmp.width + x]; }
    int channel(int x, int y, int shift) const { return static_cast<int>((at(x, y) >> shift) & 0xFF); }
    int red(int x, int y) const { return channel(x, y, 16); }
    int green(int x, int y) const { return channel(x, y, 8); }
    int blue(int x, int y) const { return channel(x, y, 0); }
};

Picture grab(QMGraphicsGL& g)
{
    Picture p;
    EXPECT_TRUE(g.captureScreen(p.bmp));
    return p;
}

// A sprite of one colour (bytes R, G, B, A in memory).
QMSprite* solidSprite(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a, int blend)
{
    QMSprite* s = newSpriteFromPixels(w, h, nullptr);
    uint32_t word = uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(a) << 24);
    for (int i = 0; i < w * h; ++i)
        s->pixels[i] = word;
    s->blendMode = blend;
    s->dirty = 1;
    return s;
}

class GLRendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_GL(w);
        ASSERT_TRUE(w.begin());
    }
    void TearDown() override { QMGraphics::rememberedBlendMode = 0; }
    QMGraphicsGL& g() { return w.gl(); }

    GLTestWindow w;
};

// The context is asked for 16 depth bits and has at least those.
TEST_F(GLRendererTest, ContextHasTheAskedFormat)
{
    int asked = 0;
    ASSERT_EQ(SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &asked), 0);
    EXPECT_EQ(asked, 16);
    EXPECT_GE(g().contextDepthBits(), 16);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLRendererTest, ClipPlanesFollowTheScale)
{
    g().scaleX = g().scaleY = 1.25f;
    ASSERT_TRUE(g().setClipRect(100, 50, 200, 100));
    g().fillRectColour(0xFFFFFFFF, 0, 0, 800, 600);
    Picture p = grab(g());
    int minX = 9999, maxX = -1, minY = 9999, maxY = -1;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            if (p.red(x, y) > 128) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    // Clip 125..375 by 62.5..187.5 in surface pixels.
    EXPECT_EQ(minX, 125);
    EXPECT_EQ(maxX, 374);
    EXPECT_GE(minY, 62);
    EXPECT_LE(minY, 63);
    EXPECT_GE(maxY, 186);
    EXPECT_LE(maxY, 187);

    // The planes lie where the rectangle scales to, not on whole pixels:
    // 126.25..376.25 by 63.75..188.75 keeps the pixels whose centres lie
    // inside, columns 126 to 375 and rows 64 to 188.
    g().setClipRect(0, 0, 800, 600);
    g().fillRectColour(0xFF000000, 0, 0, 800, 600);
    ASSERT_TRUE(g().setClipRect(101, 51, 200, 100));
    g().fillRectColour(0xFFFFFFFF, 0, 0, 800, 600);
    p = grab(g());
    minX = minY = 9999;
    maxX = maxY = -1;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            if (p.red(x, y) > 128) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    EXPECT_EQ(minX, 126);
    EXPECT_EQ(maxX, 375);
    EXPECT_EQ(minY, 64);
    EXPECT_EQ(maxY, 188);

    // The whole surface switches the planes off again.
    g().scaleX = g().scaleY = 1.0f;
    g().setClipRect(0, 0, 800, 600);
    g().fillRectColour(0xFF00FF00, 0, 0, 800, 600);
    p = grab(g());
    EXPECT_EQ(p.green(0, 0), 255);
    EXPECT_EQ(p.green(799, 599), 255);
}

TEST_F(GLRendererTest, ClipStaysPutWhileThePictureIsTranslated)
{
    g().setClipRect(100, 100, 100, 100);
    g().translate(50, 0);
    g().fillRectColour(0xFFFFFFFF, 0, 0, 400, 400); // lands at 50..450
    Picture p = grab(g());
    EXPECT_EQ(p.red(105, 150), 255);
    EXPECT_EQ(p.red(195, 150), 255);
    EXPECT_EQ(p.red(205, 150), 0);
    EXPECT_EQ(p.red(95, 150), 0);
}

// A clip set while the picture is translated lies where its rectangle says
// on the surface, as the other renderer's viewport does: the edit box
// scrolls its text by a translation and then clips to its own box, which a
// clip moved with the text would let the scrolled text leave.
TEST_F(GLRendererTest, AClipSetWhileTranslatedLiesWhereItsRectangleSays)
{
    g().translate(-30, 0);
    g().setClipRect(100, 100, 100, 100);
    g().fillRectColour(0xFFFFFFFF, 0, 0, 400, 400); // lands at -30..370
    g().translate(30, 0);
    Picture p = grab(g());
    EXPECT_EQ(p.red(105, 150), 255);
    EXPECT_EQ(p.red(195, 150), 255);
    EXPECT_EQ(p.red(95, 150), 0) << "the clip moved with the picture";
    EXPECT_EQ(p.red(205, 150), 0);
}

// Each sprite form over a white square: an opaque sprite stays opaque under
// a translucent colour or the global alpha (no white shows through its red),
// where an alpha-blended one fades.
TEST_F(GLRendererTest, AnOpaqueSpriteStaysOpaqueUnderATranslucentColourOrGlobalAlpha)
{
    QMSprite* opaque = solidSprite(16, 16, 255, 0, 0, 255, BlendOpaque);
    QMSprite* blended = solidSprite(16, 16, 255, 0, 0, 255, BlendAlpha);
    struct Form {
        const char* name;
        void (*draw)(QMGraphicsGL&, QMSprite*, float x);
    } forms[] = {
        {"coords, global alpha 128",
         [](QMGraphicsGL& g, QMSprite* s, float x) {
             g.globalAlpha = 128;
             g.drawSpriteCoords(s, x, 0, x + 16, 16, 0, 0, 16, 16);
             g.globalAlpha = 255;
         }},
        {"rect, global alpha 100",
         [](QMGraphicsGL& g, QMSprite* s, float x) {
             g.globalAlpha = 100;
             g.drawSpriteRect(s, UIrect{x, 0, 16, 16});
             g.globalAlpha = 255;
         }},
        {"coords, colour alpha 0x80",
         [](QMGraphicsGL& g, QMSprite* s, float x) {
             g.drawSpriteCoordsColour(s, 0x80FFFFFF, x, 0, x + 16, 16, 0, 0, 16, 16);
         }},
        {"rect, colour alpha 0xF6",
         [](QMGraphicsGL& g, QMSprite* s, float x) {
             g.drawSpriteRectColour(s, 0xF6FFFFFF, UIrect{x, 0, 16, 16});
         }},
        {"points, colour alpha 0x80",
         [](QMGraphicsGL& g, QMSprite* s, float x) {
             g.drawSpritePointsColour(s, 0x80FFFFFF, Vec2(x, 0), Vec2(x + 16, 0), Vec2(x, 16), Vec2(x + 16, 16));
         }},
        {"four colours at alpha 0x80",
         [](QMGraphicsGL& g, QMSprite* s, float x) {
             const Colour c[4] = {0x80FFFFFF, 0x80FFFFFF, 0x80FFFFFF, 0x80FFFFFF};
             g.drawSpriteRectColours(s, c, UIrect{x, 0, 16, 16});
         }},
    };
    float x = 0;
    for (const Form& f : forms) {
        g().fillRectColour(0xFFFFFFFF, x, 0, 16, 40);
        f.draw(g(), opaque, x);
        g().fillRectColour(0xFFFFFFFF, x, 20, 16, 20);
        g().translate(0, 20);
        f.draw(g(), blended, x);
        g().translate(0, -20);
        x += 20;
    }
    Picture p = grab(g());
    for (size_t i = 0; i < std::size(forms); ++i) {
        const int at = static_cast<int>(i) * 20 + 8;
        EXPECT_EQ(p.red(at, 8), 255) << forms[i].name;
        EXPECT_EQ(p.green(at, 8), 0) << forms[i].name << ": the opaque sprite let white through";
        EXPECT_GT(p.green(at, 28), 5) << forms[i].name << ": the blended sprite did not fade";
    }
    EXPECT_EQ(opaque->blendMode, BlendOpaque);
    delete opaque;
    delete blended;
}

// Fills and lines over a white square after a sprite: they blend below
// alpha 255; after a sprite an opaque fill, and any line, leave
// the sprite's blending first; a translucent fill after an additive sprite
// adds (black adds nothing).
TEST_F(GLRendererTest, UntexturedDrawingBlendsBelowFullAlphaAndAFillKeepsAnAdditiveSpritesBlending)
{
    QMSprite* opaque = solidSprite(8, 8, 0, 0, 255, 255, BlendOpaque);
    QMSprite* additive = solidSprite(8, 8, 0, 0, 64, 255, BlendAdditive);
    struct Case {
        const char* name;
        QMSprite* before; // drawn away from the square
        bool line;
        Colour colour;
        int green; // of the white square afterwards
    } cases[] = {
        {"half-black fill after an opaque sprite", opaque, false, 0x80000000, 127},
        {"half-black fill after an additive sprite", additive, false, 0x80000000, 255},
        {"black fill after an additive sprite", additive, false, 0xFF000000, 0},
        {"red fill at alpha 0xF6 after an opaque sprite", opaque, false, 0xF6FF0000, 9},
        {"red fill at alpha 0xF6 after an additive sprite", additive, false, 0xF6FF0000, 255},
        {"half-black line after an additive sprite", additive, true, 0x80000000, 127},
        {"red line at alpha 0xF6 after an opaque sprite", opaque, true, 0xF6FF0000, 9},
        {"black line after an additive sprite", additive, true, 0xFF000000, 0},
    };
    float x = 0;
    for (const Case& c : cases) {
        g().fillRectColour(0xFFFFFFFF, x, 100, 20, 20);
        g().drawSpriteCoords(c.before, x, 0, x + 8, 8, 0, 0, 8, 8);
        if (c.line)
            for (int row = 0; row < 20; ++row)
                g().drawLineColour(c.colour, x, 100.5f + row, x + 20, 100.5f + row);
        else
            g().fillRectColour(c.colour, x, 100, 20, 20);
        x += 30;
    }
    Picture p = grab(g());
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_NEAR(p.green(static_cast<int>(i) * 30 + 10, 110), cases[i].green, 2) << cases[i].name;
    delete opaque;
    delete additive;
}

// A draw switches GL's blending by itself; a later request for the mode the
// program last asked for still reaches GL.
TEST_F(GLRendererTest, ABlendModeAskedAgainAfterADrawSwitchedBlendingTakes)
{
    QMSprite* opaque = solidSprite(8, 8, 0, 0, 255, 255, BlendOpaque);
    g().setBlendMode(BlendAlpha);
    g().fillRectColour(0xFFFFFFFF, 0, 100, 20, 20);
    g().drawSpriteCoords(opaque, 40, 0, 48, 8, 0, 0, 8, 8); // GL blending off
    g().setBlendMode(BlendAlpha);
    g().setColour(0x80000000);
    g().beginTriangles(2, nullptr); // untextured triangles leave blending as it is
    g().triangle(0, 100, 20, 100, 0, 120);
    g().triangle(20, 100, 20, 120, 0, 120);
    g().endTriangles();
    Picture p = grab(g());
    EXPECT_NEAR(p.green(10, 110), 127, 2);
    delete opaque;
}

TEST_F(GLRendererTest, LinesBlendByTheirFirstColour)
{
    g().fillRectColour(0xFFFFFFFF, 0, 0, 100, 100);
    g().drawLineGradient(0x800000FF, 0x00FF0000, 0, 10.5f, 100, 10.5f);
    g().drawLineColour(0xFF000000, 0, 30.5f, 100, 30.5f);
    Picture p = grab(g());
    EXPECT_NEAR(p.red(2, 10), 130, 6); // half-transparent blue at the start
    EXPECT_GT(p.red(97, 10), 245);     // fading to nothing
    EXPECT_EQ(p.red(50, 30), 0);
    // Line width and smoothing are back to defaults after a wide line.
    g().drawLineWidth(0, 50, 100, 50, 2);
    GLfloat lw = 0;
    glGetFloatv(GL_LINE_WIDTH, &lw);
    EXPECT_EQ(lw, 1.0f);
    EXPECT_FALSE(glIsEnabled(GL_LINE_SMOOTH));
}

// A plain triangle, and a textured one given no colour, take the colour
// last given to GL: by setColour, or by the last drawing that gave one (a
// fill's last corner, a sprite's colour).
TEST_F(GLRendererTest, TrianglesTakeTheColourLastGivenToGLAndTheirOwn)
{
    QMSprite* s = solidSprite(4, 4, 255, 255, 255, 255, BlendOpaque);
    g().setColour(0xFF00FF00);
    g().beginTriangles(3, nullptr);
    g().triangle(0, 0, 40, 0, 0, 40);
    g().triangleColours(100, 0, 140, 0, 100, 40, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000);
    g().endTriangles();
    g().triangle(200, 0, 240, 0, 200, 40); // outside a batch: ignored
    const Colour corners[4] = {0xFFFF0000, 0xFFFF0000, 0xFFFFFFFF, 0xFF0000FF};
    g().fillRectColours(corners, 300, 300, 10, 10);
    g().beginTriangles(1, nullptr);
    g().triangle(0, 50, 40, 50, 0, 90);
    g().endTriangles();
    g().drawSpriteCoordsColour(s, 0xFFFFFF00, 400, 300, 404, 304, 0, 0, 4, 4);
    g().beginTriangles(1, nullptr);
    g().triangle(0, 100, 40, 100, 0, 140);
    g().endTriangles();
    g().beginTriangles(1, s);
    g().triangleUV(0, 150, 40, 150, 0, 190, 0, 0, 1, 0, 0, 1);
    g().endTriangles();
    Picture p = grab(g());
    EXPECT_EQ(p.green(5, 5), 255);
    EXPECT_EQ(p.red(5, 5), 0);
    EXPECT_EQ(p.red(105, 5), 255);
    EXPECT_EQ(p.green(205, 5), 0);
    EXPECT_EQ(p.blue(5, 55), 255) << "not the fill's last corner";
    EXPECT_EQ(p.green(5, 55), 0) << "not the fill's last corner";
    EXPECT_EQ(p.red(5, 105), 255) << "not the sprite's colour";
    EXPECT_EQ(p.green(5, 105), 255) << "not the sprite's colour";
    EXPECT_EQ(p.blue(5, 105), 0) << "not the sprite's colour";
    EXPECT_EQ(p.red(5, 155), 255) << "a textured triangle took setColour's colour";
    EXPECT_EQ(p.blue(5, 155), 0);
    delete s;
}

// The world-space forms draw their points as given (no scale), in their own
// colours, with texturing off and blending left as it was; a width other
// than 1 is GL's line width for that line only.
TEST_F(GLRendererTest, WorldSpaceFormsDrawTheirPointsAsGivenAndLeaveBlendingAlone)
{
    QMSprite* s = solidSprite(4, 4, 255, 255, 255, 255, BlendOpaque);
    g().drawSpriteCoords(s, 700, 500, 704, 504, 0, 0, 4, 4); // texturing on, blending off
    g().scaleX = g().scaleY = 2.0f;
    g().drawTriangle3D(0xFFFF0000, Vec3(10, 10, -1), Vec3(50, 10, -1), Vec3(10, 50, -1));
    g().drawQuad3D(0x8000FF00, Vec3(100, 10, -1), Vec3(140, 10, -1), Vec3(100, 50, -1), Vec3(140, 50, -1));
    g().drawLine3D(0xFF0000FF, Vec3(200, 10.5f, -1), Vec3(260, 10.5f, -1));
    g().drawLine3DWidth(0xFFFFFFFF, Vec3(200, 30, -1), Vec3(260, 30, -1), 5);
    g().drawLine3DGradientWidth(0xFFFF0000, 0xFF0000FF, Vec3(300, 30, -1), Vec3(400, 30, -1), 5);
    EXPECT_EQ(g().boundSprite, nullptr);
    Picture p = grab(g());
    EXPECT_EQ(p.red(15, 15), 255);
    EXPECT_EQ(p.red(60, 15), 0) << "the triangle was scaled";
    EXPECT_EQ(p.green(120, 30), 255) << "the quad blended, though blending was off";
    EXPECT_EQ(p.blue(230, 10), 255);
    EXPECT_EQ(p.red(230, 32), 255) << "the wide line is not 5 pixels wide";
    EXPECT_GT(p.red(305, 30), 200);
    EXPECT_GT(p.blue(395, 30), 200);
    GLfloat lw = 0;
    glGetFloatv(GL_LINE_WIDTH, &lw);
    EXPECT_EQ(lw, 1.0f);
    EXPECT_FALSE(glIsEnabled(GL_LINE_SMOOTH));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    delete s;
}

// Depth writing switches alone; lighting switches on once, with a viewer at
// infinity and one-sided lighting.
TEST_F(GLRendererTest, DepthWriteAndLightingSwitchAlone)
{
    g().setDepthWrite(false);
    g().sendKeptCalls();
    GLboolean mask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_FALSE);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    g().setDepthWrite(true);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_TRUE);

    g().enableLighting();
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_EQ(g().lightingFlags & 1, 1);
    GLint viewer = -1, twoSide = -1;
    glGetIntegerv(GL_LIGHT_MODEL_LOCAL_VIEWER, &viewer);
    glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &twoSide);
    EXPECT_EQ(viewer, 0);
    EXPECT_EQ(twoSide, 0);
    glDisable(GL_LIGHTING); // behind the renderer's back: the flag spares a repeat
    g().enableLighting();
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    g().disableLighting();
    EXPECT_EQ(g().lightingFlags & 1, 0);
}

// A directional light is given to GL with its record's direction as it
// stands, at infinity.
TEST_F(GLRendererTest, ADirectionalLightTakesItsRecordsDirectionAsItStands)
{
    DeviceLight light;
    light.type = DeviceLight::Directional;
    light.direction = {0.25f, -0.5f, 0.75f};
    g().setLight(2, light);
    g().sendKeptCalls();
    GLfloat position[4] = {};
    glGetLightfv(GL_LIGHT2, GL_POSITION, position);
    EXPECT_FLOAT_EQ(position[0], 0.25f);
    EXPECT_FLOAT_EQ(position[1], -0.5f);
    EXPECT_FLOAT_EQ(position[2], 0.75f);
    EXPECT_FLOAT_EQ(position[3], 0.0f);
    g().disableLight(2);
}

TEST_F(GLRendererTest, TexturedBatchWithOneColour)
{
    QMSprite* s = solidSprite(4, 4, 255, 255, 255, 255, BlendOpaque);
    g().beginTriangles(1, s);
    g().triangleUVColour(0, 0, 40, 0, 0, 40, 0, 0, 1, 0, 0, 1, 0xFF0000FF);
    g().endTriangles();
    Picture p = grab(g());
    EXPECT_EQ(p.blue(5, 5), 255);
    EXPECT_EQ(p.red(5, 5), 0);
    delete s;
}

TEST_F(GLRendererTest, QueuedQuadsDrawWhenFlushed)
{
    QMSprite* near = solidSprite(8, 8, 255, 0, 0, 255, BlendOpaque);
    QMSprite* far = solidSprite(8, 8, 0, 0, 255, 255, BlendOpaque);
    g().depthQueueEnabled = 1;
    g().setDepth(10);
    g().drawSpriteCoords(near, 0, 0, 20, 20, 0, 0, 8, 8);
    g().setDepth(200);
    g().drawSpriteCoords(far, 10, 0, 30, 20, 0, 0, 8, 8);
    Picture before = grab(g());
    EXPECT_EQ(before.red(5, 5), 0); // nothing yet
    g().flushDepthQueue();
    g().depthQueueEnabled = 0;
    Picture p = grab(g());
    EXPECT_EQ(p.red(15, 5), 255); // the nearer one, drawn last, on top
    EXPECT_EQ(p.blue(25, 5), 255);
    delete near;
    delete far;
}

// While the depth queue is on only the coordinate forms queue, their source
// as texel corners; the rectangle and point forms draw at once.
TEST_F(GLRendererTest, QueuedSourcesAreTexelCornersAndFlushAsSuch)
{
    // Left half red, right half green; every form asks for the right half.
    QMSprite* s = newSpriteFromPixels(16, 8, nullptr);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            s->pixels[y * 16 + x] = x < 8 ? 0xFF0000FFu : 0xFF00FF00u;
    s->blendMode = BlendOpaque;
    s->dirty = 1;
    g().depthQueueEnabled = 1;
    g().setDepth(10);
    g().drawSpriteCoords(s, 0, 0, 16, 16, 8, 0, 16, 8);
    g().drawSpriteCoordsColour(s, 0xFFFFFFFF, 20, 0, 36, 16, 8, 0, 16, 8);
    g().drawSpriteRectSub(s, UIrect{40, 0, 16, 16}, UIrect{8, 0, 8, 8});
    g().drawSpritePointsSubColour(s, 0xFFFFFFFF, Vec2(60, 0), Vec2(76, 0), Vec2(60, 16), Vec2(76, 16),
                                  UIrect{8, 0, 8, 8});
    int queued = 0;
    g().forEachQueued([&](QMGraphics*, QMGraphics::QueueNode* n) {
        ++queued;
        EXPECT_FLOAT_EQ(n->srcX, 8);
        EXPECT_FLOAT_EQ(n->srcY, 0);
        EXPECT_FLOAT_EQ(n->srcW, 16); // u1
        EXPECT_FLOAT_EQ(n->srcH, 8);  // v1
    });
    EXPECT_EQ(queued, 2) << "only the coordinate forms queue";
    Picture before = grab(g());
    for (int x : {8, 28})
        EXPECT_EQ(before.green(x, 8), 0) << x << ": a coordinate form drew at once";
    for (int x : {48, 68})
        EXPECT_EQ(before.green(x, 8), 255) << x << ": a rectangle or point form did not draw at once";
    g().flushDepthQueue();
    g().depthQueueEnabled = 0;
    Picture p = grab(g());
    for (int x : {8, 28, 48, 68}) {
        EXPECT_EQ(p.green(x, 8), 255) << x;
        EXPECT_EQ(p.red(x, 8), 0) << x;
    }
    delete s;
}

// The view holds no translation: one made before is not applied again,
// though the renderer still counts it, until the next reset applies the base
// offset.
TEST_F(GLRendererTest, ResetViewLoadsTheViewWithoutTheTranslation)
{
    g().translate(30, 0);
    g().resetView();
    EXPECT_FLOAT_EQ(g().translateX, 30);
    g().fillRectColour(0xFFFFFFFF, 0, 0, 10, 10);
    Picture p = grab(g());
    EXPECT_EQ(p.red(5, 5), 255);
    EXPECT_EQ(p.red(35, 5), 0) << "the translation was applied again";
}

TEST_F(GLRendererTest, ResetBringsTheModelViewBackToTheBaseOffset)
{
    g().baseOffsetX = 10;
    g().reset(800, 600);
    g().translate(100, 0);
    g().translate(100, 0);
    g().reset(800, 600);
    g().fillRectColour(0xFFFFFFFF, 0, 0, 5, 5);
    // The frame's calls are kept until something needs GL as it stands.
    g().sendKeptCalls();
    GLfloat mv[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    EXPECT_FLOAT_EQ(mv[12], -400 + 10);
    Picture p = grab(g());
    EXPECT_EQ(p.red(12, 2), 255);
    EXPECT_EQ(p.red(8, 2), 0);
    // A second reset in the same view (the game resets again before its fade
    // and cursor) applies the base offset once, not once more.
    g().reset(800, 600);
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    EXPECT_FLOAT_EQ(mv[12], -400 + 10);
    g().baseOffsetX = 0;
}

// After a reset the alpha test passes what the reset asked for, any alpha
// above one: faint texels of alpha 2 to 7 show, which the other renderer's
// device tests away.
TEST_F(GLRendererTest, AfterAResetTheAlphaTestPassesAlphaAboveOne)
{
    const uint8_t alphas[] = {1, 2, 7, 8};
    std::vector<QMSprite*> sprites;
    for (uint8_t a : alphas)
        sprites.push_back(solidSprite(8, 8, 255, 255, 255, a, BlendAlpha));
    g().reset(800, 600);
    for (size_t i = 0; i < sprites.size(); ++i)
        g().drawSpriteCoords(sprites[i], 10.0f * i, 0, 10.0f * i + 8, 8, 0, 0, 8, 8);
    Picture p = grab(g());
    EXPECT_EQ(p.red(4, 4), 0) << "alpha 1 passed";
    EXPECT_NEAR(p.red(14, 4), 2, 1) << "alpha 2 was tested away";
    EXPECT_NEAR(p.red(24, 4), 7, 1) << "alpha 7 was tested away";
    EXPECT_NEAR(p.red(34, 4), 8, 1);
    GLint function = 0;
    glGetIntegerv(GL_ALPHA_TEST_FUNC, &function);
    EXPECT_EQ(function, GL_GREATER);
    for (QMSprite* s : sprites)
        delete s;
}

TEST_F(GLRendererTest, DepthTestKeepsTheNearerPicture)
{
    g().setDepth(50);
    g().fillRectColour(0xFFFF0000, 0, 0, 40, 40);
    g().setDepth(60);
    g().fillRectColour(0xFF0000FF, 20, 0, 40, 40);
    Picture p = grab(g());
    EXPECT_EQ(p.red(30, 10), 255);
    EXPECT_EQ(p.blue(50, 10), 255);
}

// A depth clear reaches the depth buffer while depth writing is off, as the
// other renderer's clear does: GL's clear would otherwise leave it as it
// was, and the farther picture drawn after the clear would stay hidden.
TEST_F(GLRendererTest, ADepthClearClearsWhileDepthWritingIsOff)
{
    g().setDepth(1);
    g().fillRectColour(0xFFFF0000, 0, 0, 20, 20);
    g().setDepthMode(DepthLessEqual | DepthWriteOff);
    g().clear(0xFF000000, ClearDepth);
    g().setDepthMode(DepthLessEqual);
    g().setDepth(500);
    g().fillRectColour(0xFF0000FF, 0, 0, 20, 20);
    Picture p = grab(g());
    EXPECT_EQ(p.blue(10, 10), 255) << "the depth was not cleared";
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_TRUE);
}

// A new context starts from GL's defaults, so what the renderer remembered
// of the old one is forgotten: an ambient colour given again after a switch
// of window mode reaches the new context.
TEST_F(GLRendererTest, ANewContextForgetsWhatTheOldOneWasGiven)
{
    g().enableLighting();
    g().setAmbient(0xFF336699);
    g().endFrame();
    ASSERT_TRUE(g().releaseDevice());
    ASSERT_TRUE(g().createDevice());
    ASSERT_TRUE(w.begin());
    g().enableLighting();
    g().setAmbient(0xFF336699);
    g().sendKeptCalls();
    GLfloat ambient[4] = {};
    glGetFloatv(GL_LIGHT_MODEL_AMBIENT, ambient);
    EXPECT_NEAR(ambient[0], 0x33 / 255.0f, 1e-3);
    EXPECT_NEAR(ambient[2], 0x99 / 255.0f, 1e-3);
    g().disableLighting();
}

// The 2D view leaves the scissor alone: a 3D scene's scissor holds until
// the scene's endPass switches the test off, and the 2D drawing after it
// then covers the whole surface.
TEST_F(GLRendererTest, ResetViewLeavesTheScissorToTheSceneUntilItsPassEnds)
{
    g().setSceneViewport(0, 500, 100, 100);
    g().resetView();
    g().fillRectColour(0xFFFFFFFF, 0, 0, 800, 600);
    Picture p = grab(g());
    EXPECT_EQ(p.red(50, 50), 255);
    EXPECT_EQ(p.red(400, 300), 0) << "resetView set the scissor";
    g().endPass();
    g().fillRectColour(0xFF0000FF, 0, 0, 800, 600);
    p = grab(g());
    EXPECT_EQ(p.blue(400, 300), 255);
}

TEST_F(GLRendererTest, DeviceReleaseAndCreateUploadsAgain)
{
    QMSprite* s = solidSprite(8, 8, 0, 255, 0, 255, BlendOpaque);
    g().drawSpriteCoords(s, 0, 0, 8, 8, 0, 0, 8, 8);
    auto* gs = dynamic_cast<QMSpriteGL*>(s);
    ASSERT_NE(gs, nullptr);
    EXPECT_GE(gs->textureName, 0);
    g().endFrame();
    EXPECT_TRUE(g().releaseDevice());
    EXPECT_EQ(gs->textureName, -1);
    ASSERT_TRUE(g().createDevice());
    ASSERT_TRUE(w.begin());
    g().drawSpriteCoords(s, 0, 0, 8, 8, 0, 0, 8, 8);
    EXPECT_GE(gs->textureName, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    Picture p = grab(g());
    EXPECT_EQ(p.green(4, 4), 255);
    delete s;
}

TEST_F(GLRendererTest, DrawingIntoASpriteReadsBack)
{
    QMSprite* target = newSpriteFromPixels(64, 64, nullptr);
    for (int i = 0; i < 64 * 64; ++i)
        EXPECT_EQ(target->pixels[i], 0u) << "new blocks start cleared";
    g().fillRectColour(0xFF0000FF, 0, 0, 800, 600); // the screen, untouched by the target
    g().beginRenderToSprite(target);
    // The whole logical screen lands in the sprite: 400 x 300 is its top-left quarter.
    g().fillRectColour(0xFFFF0000, 0, 0, 400, 300);
    g().fillRectColour(0xFF00FF00, 400, 300, 400, 300);
    g().endRenderToSprite();
    EXPECT_EQ(target->dirty, 1);
    auto texel = [&](int x, int y) { return target->pixels[y * 64 + x]; };
    EXPECT_EQ(texel(5, 5), 0xFF0000FFu);   // R, G, B, A bytes: red
    EXPECT_EQ(texel(60, 60), 0xFF00FF00u); // green
    EXPECT_EQ(texel(60, 5), 0xFF000000u);  // untouched, shown opaque
    Picture p = grab(g());
    EXPECT_EQ(p.blue(10, 10), 255);
    EXPECT_EQ(p.red(10, 10), 0);
    EXPECT_FLOAT_EQ(g().scaleX, g().baseScaleX);

    // The snapshot is then drawn like any picture, also after its texture went away.
    deleteAllGLTextures();
    g().drawSpriteRect(target, UIrect{0, 0, 64, 64});
    p = grab(g());
    EXPECT_EQ(p.red(5, 5), 255);
    EXPECT_EQ(p.green(60, 60), 255);
    delete target;
}

TEST_F(GLRendererTest, DepthTargetStartsWithAClearedDepth)
{
    QMSprite* target = newSpriteFromPixels(32, 32, nullptr);
    target->depthTarget = 1;
    g().setDepth(5);
    g().fillRectColour(0xFFFFFFFF, 0, 0, 800, 600); // screen depth now near
    g().beginRenderToSprite(target);
    g().setDepth(300);
    g().fillRectColour(0xFFFF0000, 0, 0, 800, 600); // farther, but the target's depth is fresh
    g().endRenderToSprite();
    EXPECT_EQ(target->pixels[0], 0xFF0000FFu);
    delete target;
}

TEST_F(GLRendererTest, EndFrameWithoutAFrameDoesNothing)
{
    g().endFrame();
    EXPECT_TRUE(g().endFrame());
}

// Sprites sharing texture and state are collected and drawn together. A
// change met inside such a run must draw what was collected first, under the
// state it was collected with: each scene below, drawn with the runs, must
// match the same scene drawn with every quad flushed at once.
TEST_F(GLRendererTest, StateChangeInsideABatchDrawsTheBatchFirst)
{
    struct Case {
        const char* name;
        void (*change)(QMGraphicsGL& g, QMSprite* other);
    };
    const Case cases[] = {
        {"texture", [](QMGraphicsGL& g, QMSprite* other) { g.drawSpriteCoords(other, 10, 10, 30, 30, 0, 0, 8, 8); }},
        {"blend", [](QMGraphicsGL& g, QMSprite*) { g.setBlendMode(BlendAdditive | BlendLocked); }},
        {"clip", [](QMGraphicsGL& g, QMSprite*) { g.setClipRect(60, 0, 100, 100); }},
        {"alpha test", [](QMGraphicsGL& g, QMSprite*) { g.setAlphaTest(AlphaTestGreater, 200); }},
        {"depth", [](QMGraphicsGL& g, QMSprite*) { g.setDepthMode(DepthTestOff); }},
        {"translation", [](QMGraphicsGL& g, QMSprite*) { g.translate(7, 3); }},
        {"fill", [](QMGraphicsGL& g, QMSprite*) { g.fillRectColour(0x80FFFFFF, 5, 5, 20, 20); }},
        {"line", [](QMGraphicsGL& g, QMSprite*) { g.drawLineColour(0xFFFFFFFF, 0, 12, 90, 12); }},
    };
    QMSprite* red = solidSprite(8, 8, 255, 0, 0, 128, BlendAlpha);
    QMSprite* green = solidSprite(8, 8, 0, 255, 0, 160, BlendAlpha);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture pictures[2];
        for (int flushEach = 0; flushEach < 2; ++flushEach) {
            ASSERT_TRUE(w.begin(0xFF404040u));
            QMGraphics::rememberedBlendMode = 0;
            g().setBlendMode(BlendAlpha);
            // A near occluder over part of the scene, so the depth test matters.
            g().setDepth(0);
            g().fillRectColour(0xFF0000FFu, 0, 40, 100, 20);
            g().setDepth(50);
            auto done = [&] {
                if (flushEach)
                    g().flushBatch();
            };
            g().drawSpriteCoords(red, 0, 0, 40, 60, 0, 0, 8, 8);
            done();
            g().drawSpriteCoords(red, 20, 20, 70, 50, 0, 0, 8, 8);
            done();
            if (!flushEach) {
                EXPECT_EQ(g().pendingVertices(), 8);
            }
            c.change(g(), green);
            done();
            g().drawSpriteCoords(red, 30, 5, 80, 45, 0, 0, 8, 8);
            done();
            pictures[flushEach] = grab(g());
            g().setClipRect(0, 0, 800, 600);
            g().setDepthMode(DepthLessEqual);
            QMGraphics::rememberedBlendMode = 0;
            g().translateX = g().translateY = 0;
        }
        EXPECT_EQ(pictures[0].bmp.pixels, pictures[1].bmp.pixels);
    }
    delete red;
    delete green;
}

// A frame whose calls and vertices repeat those of the frame on screen is
// neither drawn nor shown again; whatever may change the picture shows it.
TEST_F(GLRendererTest, FrameRepeatingTheOneOnScreenIsNotShownAgain)
{
    struct Case {
        const char* name;
        float x;        // where the second frame draws the sprite
        int blend;      // the sprite's blend mode in the second frame
        bool readBack;  // the first frame is read back
        bool newPixels; // the sprite's pixels change between the frames
        bool exposed;   // the window is exposed between the frames
        bool shown;
    };
    const Case cases[] = {
        {"the same frame", 10, BlendAlpha, false, false, false, false},
        {"a sprite one pixel on", 11, BlendAlpha, false, false, false, true},
        {"another blend mode", 10, BlendAdditive, false, false, false, true},
        {"new pixels", 10, BlendAlpha, false, true, false, true},
        {"window exposed", 10, BlendAlpha, false, false, true, true},
        {"first frame read back", 10, BlendAlpha, true, false, false, true},
    };
    QMSprite* s = solidSprite(8, 8, 255, 0, 0, 200, BlendAlpha);
    auto frame = [&](float x, int blend, bool readBack) {
        ASSERT_TRUE(w.begin(0xFF404040u));
        s->blendMode = blend;
        g().drawSpriteCoords(s, x, 10, x + 20, 30, 0, 0, 8, 8);
        g().fillRectColour(0x80FFFFFFu, 100, 100, 50, 50);
        if (readBack)
            grab(g());
        g().endFrame();
    };
    g().endFrame();
    frame(10, BlendAlpha, false); // uploads the sprite
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frame(10, BlendAlpha, c.readBack);
        if (c.newPixels) {
            s->pixels[0] ^= 0x00FFFF00u;
            s->dirty = 1;
        }
        if (c.exposed)
            ++WinShell::state().exposures;
        const long shown = g().framesShown(), repeated = g().framesRepeated();
        frame(c.x, c.blend, false);
        EXPECT_EQ(g().framesShown() - shown, c.shown ? 1 : 0);
        EXPECT_EQ(g().framesRepeated() - repeated, c.shown ? 0 : 1);
    }
    ASSERT_TRUE(w.begin());
    delete s;
}

// The frame's calls are kept; an upload in the middle of the frame sends the
// calls made before it first, so earlier draws keep the earlier picture.
TEST_F(GLRendererTest, SpriteChangedInsideAFrameKeepsTheOrderOfDrawing)
{
    QMSprite* s = solidSprite(8, 8, 255, 0, 0, 255, BlendOpaque);
    g().drawSpriteCoords(s, 0, 0, 20, 20, 0, 0, 8, 8);
    g().drawSpriteCoords(s, 40, 0, 60, 20, 0, 0, 8, 8);
    for (int i = 0; i < 64; ++i)
        s->pixels[i] = 0xFF00FF00u; // green, bytes R, G, B, A
    s->dirty = 1;
    g().drawSpriteCoords(s, 40, 0, 60, 20, 0, 0, 8, 8);
    Picture p = grab(g());
    EXPECT_EQ(p.red(10, 10), 255);
    EXPECT_EQ(p.green(10, 10), 0);
    EXPECT_EQ(p.red(50, 10), 0);
    EXPECT_EQ(p.green(50, 10), 255);
    delete s;
}

TEST(GLRendererShutdown, WindowGoneBeforeTheRendererIsSafe)
{
    GLTestWindow keeper; // keeps the driver loaded while the extra window comes and goes
    REQUIRE_GL(keeper);
    keeper.gl().endFrame();
    auto g = std::make_unique<QMGraphicsGL>(320, 240);
    WindowDesc desc;
    desc.width = 320;
    desc.height = 240;
    desc.openGL = true;
    std::unique_ptr<Window> extra = createWindow(desc);
    ASSERT_NE(extra, nullptr);
    Window* before = WinShell::state().mainWindow;
    WinShell::state().mainWindow = extra.get();
    ASSERT_TRUE(g->createDevice());
    ASSERT_TRUE(g->beginFrame(extra.get(), 0, 0));
    g->fillRectColour(0xFFFFFFFF, 0, 0, 10, 10);
    // The end of a run: the shell forgets and destroys its window, then
    // deletes the renderer, with the last frame still open.
    WinShell::state().mainWindow = nullptr;
    extra.reset();
    EXPECT_TRUE(g->endFrame());
    g.reset();
    WinShell::state().mainWindow = before;
}

} // namespace
