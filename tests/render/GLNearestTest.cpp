// The GL renderer samples nearest where a sprite lands 1:1 on whole pixels,
// which costs the rasteriser less than filtering and must draw the same
// picture: each pixel centre falls on a texel centre, where filtering
// takes that texel alone. Every form of sprite draw, 1:1 and not, comes out
// the same pixel for pixel with the nearest path on and off, over a
// background and over each other, and only the 1:1 ones take it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "render/GDMath.h"
#include "render/QMSprite.h"
#include "render/UIrect.h"
#include "GLTestWindow.h"

namespace {

// Neighbouring texels as far apart as they go, so that any weight a filter
// gives a neighbour shows (bytes R, G, B, A; some texels translucent).
QMSprite* contrasted(int which)
{
    QMSprite* s = newSpriteFromPixels(24, 20, nullptr);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 24; ++x) {
            const bool on = ((x + y + which) & 1) != 0;
            const std::uint32_t r = on ? 255u : 0u, g = static_cast<std::uint32_t>((x * 37 + y * 11) & 0xFF);
            const std::uint32_t b = on ? 0u : 255u;
            const std::uint32_t a = (x * 7 + y * 3) % 5 == 0 ? 0u : ((x + y) % 3 == 0 ? 120u : 255u);
            s->pixels[y * s->texWidth + x] = r | (g << 8) | (b << 16) | (a << 24);
        }
    s->blendMode = BlendAlpha;
    s->dirty = 1;
    return s;
}

struct Case {
    const char* name;
    bool oneToOne; // whether it takes the nearest path
    std::function<void(QMGraphicsGL&, QMSprite*)> draw;
};

const std::vector<Case>& cases()
{
    static const std::vector<Case> table = {
        {"coords", true, [](QMGraphicsGL& g, QMSprite* s) { g.drawSpriteCoords(s, 40, 30, 64, 50, 0, 0, 24, 20); }},
        {"part of the picture", true,
         [](QMGraphicsGL& g, QMSprite* s) {
             g.drawSpriteRectSub(s, UIrect{100, 61, 10, 7}, UIrect{3, 5, 10, 7});
         }},
        {"tinted and translucent", true,
         [](QMGraphicsGL& g, QMSprite* s) { g.drawSpriteCoordsColour(s, 0x90C0FF40u, 7, 9, 31, 29, 0, 0, 24, 20); }},
        {"colours per corner", true,
         [](QMGraphicsGL& g, QMSprite* s) {
             const Colour c[4] = {0xFFFF0000u, 0xC000FF00u, 0x800000FFu, 0xFFFFFFFFu};
             g.drawSpriteCoordsColours(s, c, 200, 100, 224, 120, 0, 0, 24, 20);
         }},
        {"translated by whole pixels", true,
         [](QMGraphicsGL& g, QMSprite* s) {
             g.translate(13, -4);
             g.drawSpriteRect(s, UIrect{50, 50, 24, 20});
             g.translate(-13, 4);
         }},
        {"queued in the depth pass", true,
         [](QMGraphicsGL& g, QMSprite* s) {
             g.depthQueueEnabled = 1;
             g.drawSpriteRectSub(s, UIrect{300, 200, 24, 20}, UIrect{0, 0, 24, 20});
             g.flushDepthQueue();
             g.depthQueueEnabled = 0;
         }},
        {"translated by half a pixel", false,
         [](QMGraphicsGL& g, QMSprite* s) {
             g.translate(0.5f, 0);
             g.drawSpriteRect(s, UIrect{50, 50, 24, 20});
             g.translate(-0.5f, 0);
         }},
        {"between pixels", false,
         [](QMGraphicsGL& g, QMSprite* s) { g.drawSpriteCoords(s, 40.25f, 30, 64.25f, 50, 0, 0, 24, 20); }},
        {"between texels", false,
         [](QMGraphicsGL& g, QMSprite* s) { g.drawSpriteCoords(s, 40, 30, 63, 49, 0.5f, 0.5f, 23.5f, 19.5f); }},
        {"magnified", false, [](QMGraphicsGL& g, QMSprite* s) { g.drawSpriteCoords(s, 10, 10, 58, 50, 0, 0, 24, 20); }},
        {"shrunk", false, [](QMGraphicsGL& g, QMSprite* s) { g.drawSpriteCoords(s, 10, 10, 22, 20, 0, 0, 24, 20); }},
        {"mirrored", false, [](QMGraphicsGL& g, QMSprite* s) { g.drawSpriteCoords(s, 10, 10, 34, 30, 24, 0, 0, 20); }},
        {"turned", false,
         [](QMGraphicsGL& g, QMSprite* s) {
             g.drawSpritePoints(s, Vec2(100, 100), Vec2(120, 112), Vec2(88, 120), Vec2(108, 132));
         }},
    };
    return table;
}

// A frame of one case over a background picture drawn magnified (so it
// filters), then the case again over itself, shifted.
std::vector<std::uint32_t> drawFrame(GLTestWindow& w, QMSprite* back, QMSprite* s, const Case& c, bool nearest,
                                     long& nearestQuads)
{
    QMGraphicsGL& g = w.gl();
    g.setNearestWhereExact(nearest);
    EXPECT_TRUE(w.begin(0xFF203040u));
    QMGraphics::rememberedBlendMode = 0;
    g.drawSpriteCoords(back, 0, 0, 400, 300, 0, 0, 24, 20);
    const long before = g.nearestQuads();
    c.draw(g, s);
    g.translate(5, 3);
    c.draw(g, s);
    g.translate(-5, -3);
    nearestQuads = g.nearestQuads() - before;
    CaptureBitmap frame;
    EXPECT_TRUE(g.captureScreen(frame));
    g.endFrame();
    g.setNearestWhereExact(true);
    QMGraphics::rememberedBlendMode = 0;
    return frame.pixels;
}

TEST(GLNearest, SpritesDrawnOneToOneOnWholePixelsLookTheSameSampledNearest)
{
    GLTestWindow w;
    REQUIRE_GL(w);
    QMSprite* back = contrasted(1);
    QMSprite* s = contrasted(0);
    long quads = 0;
    // The first frame uploads the pictures.
    drawFrame(w, back, s, cases()[0], true, quads);
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        long filteredQuads = 0, nearestQuads = 0;
        const std::vector<std::uint32_t> filtered = drawFrame(w, back, s, c, false, filteredQuads);
        const std::vector<std::uint32_t> nearest = drawFrame(w, back, s, c, true, nearestQuads);
        ASSERT_EQ(filtered.size(), nearest.size());
        ASSERT_FALSE(filtered.empty());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < filtered.size(); ++i)
            differing += filtered[i] != nearest[i];
        EXPECT_EQ(differing, 0u);
        EXPECT_EQ(filteredQuads, 0);
        EXPECT_EQ(nearestQuads, c.oneToOne ? 2 : 0);
    }
    delete s;
    delete back;
}

// A picture without filtering keeps sampling nearest when it is drawn
// magnified after a 1:1 draw, and a filtered one filters again.
TEST(GLNearest, EachDrawSamplesAsItsOwnPlaceAsks)
{
    GLTestWindow w;
    REQUIRE_GL(w);
    QMSprite* s = contrasted(0);
    auto magnifiedAfterOneToOne = [&](int bilinear) {
        s->bilinear = bilinear;
        s->dirty = 1;
        EXPECT_TRUE(w.begin());
        w.gl().drawSpriteCoords(s, 0, 0, 24, 20, 0, 0, 24, 20);
        w.gl().drawSpriteCoords(s, 100, 100, 196, 180, 0, 0, 24, 20);
        CaptureBitmap frame;
        EXPECT_TRUE(w.gl().captureScreen(frame));
        w.gl().endFrame();
        return frame.pixels;
    };
    auto magnifiedAlone = [&](int bilinear) {
        s->bilinear = bilinear;
        s->dirty = 1;
        EXPECT_TRUE(w.begin());
        w.gl().drawSpriteCoords(s, 100, 100, 196, 180, 0, 0, 24, 20);
        CaptureBitmap frame;
        EXPECT_TRUE(w.gl().captureScreen(frame));
        w.gl().endFrame();
        return frame.pixels;
    };
    for (int bilinear : {1, 0}) {
        SCOPED_TRACE(bilinear ? "filtered" : "unfiltered");
        std::vector<std::uint32_t> after = magnifiedAfterOneToOne(bilinear), alone = magnifiedAlone(bilinear);
        ASSERT_EQ(after.size(), alone.size());
        // Only the magnified copy's pixels are compared (x 100 to 196, y 100 to 180).
        std::size_t differing = 0;
        for (int y = 100; y < 180; ++y)
            for (int x = 100; x < 196; ++x)
                differing +=
                    after[static_cast<std::size_t>(y * 800 + x)] != alone[static_cast<std::size_t>(y * 800 + x)];
        EXPECT_EQ(differing, 0u);
    }
    delete s;
}

// A picture of one colour samples nearest wherever it is drawn, stretched
// under colours per corner too, and looks the same as filtered.
TEST(GLNearest, AOneColourPictureStretchedLooksTheSameSampledNearest)
{
    GLTestWindow w;
    REQUIRE_GL(w);
    QMSprite* s = newSpriteFromPixels(32, 256, nullptr);
    for (int i = 0; i < 32 * 256; ++i)
        s->pixels[i] = 0xFFFFFFFFu;
    s->blendMode = BlendOpaque;
    s->dirty = 1;
    const Colour corners[4] = {0xFF3060C0u, 0xFF3060C0u, 0xFFF0A040u, 0xFFF0A040u};
    auto draw = [&](bool filtered) {
        EXPECT_TRUE(w.begin(0xFF102030u));
        w.gl().drawSpriteRectSubColours(s, corners, UIrect{0, 0, 533, 200}, UIrect{0, 0, 32, 256.0f / 3});
        w.gl().endFrame();
        if (filtered)
            s->oneColour = 0;
        EXPECT_TRUE(w.begin(0xFF102030u));
        w.gl().drawSpriteRectSubColours(s, corners, UIrect{0, 0, 533, 200}, UIrect{0, 0, 32, 256.0f / 3});
        w.gl().drawSpriteRectColours(s, corners, UIrect{533.5f, 13.25f, 200, 300});
        CaptureBitmap frame;
        EXPECT_TRUE(w.gl().captureScreen(frame));
        w.gl().endFrame();
        return frame.pixels;
    };
    const std::vector<std::uint32_t> nearest = draw(false);
    EXPECT_TRUE(s->oneColour);
    const std::vector<std::uint32_t> filtered = draw(true);
    ASSERT_EQ(nearest.size(), filtered.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < nearest.size(); ++i)
        differing += nearest[i] != filtered[i];
    EXPECT_EQ(differing, 0u);
    // Painted over, it is no longer of one colour once uploaded again.
    s->pixels[5] = 0xFF000000u;
    s->dirty = 1;
    draw(false);
    EXPECT_FALSE(s->oneColour);
    delete s;
}

} // namespace
