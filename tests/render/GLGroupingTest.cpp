// The GL renderer groups a frame's draws by texture as they go to GL. A busy
// frame (overlapping translucent sprites of several pictures at several
// depths, rotated ones, colours per corner, and state changes that end a run
// of draws) must come out the same pixel for pixel with and without it, with
// fewer textures bound.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "render/GDMath.h"
#include "render/QMSprite.h"
#include "GLTestWindow.h"

namespace {

std::uint32_t nextRandom(std::uint32_t& seed)
{
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
}

// A 16 x 16 picture with a pattern of its own and translucent parts (bytes R, G, B, A).
QMSprite* patterned(int which)
{
    QMSprite* s = newSpriteFromPixels(16, 16, nullptr);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            std::uint32_t r = static_cast<std::uint32_t>((x * 16 + which * 60) & 0xFF);
            std::uint32_t g = static_cast<std::uint32_t>((y * 16 + which * 90) & 0xFF);
            std::uint32_t b = static_cast<std::uint32_t>(which * 70 & 0xFF);
            std::uint32_t a = (x + y + which) % 5 == 0 ? 0u : static_cast<std::uint32_t>(90 + 40 * ((x ^ y) & 3));
            s->pixels[y * 16 + x] = r | (g << 8) | (b << 16) | (a << 24);
        }
    s->blendMode = BlendAlpha;
    s->dirty = 1;
    return s;
}

std::vector<std::uint32_t> drawBusyFrame(GLTestWindow& w, const std::vector<QMSprite*>& pictures, bool grouping,
                                         std::size_t& bound)
{
    QMGraphicsGL& g = w.gl();
    g.setTextureGrouping(grouping);
    EXPECT_TRUE(w.begin(0xFF203040u));
    QMGraphics::rememberedBlendMode = 0;
    g.setDepthMode(DepthLessEqual);
    std::uint32_t seed = 11;
    QMSprite* last = nullptr;
    for (int i = 0; i < 900; ++i) {
        QMSprite* s = pictures[nextRandom(seed) % pictures.size()];
        const float x = static_cast<float>(nextRandom(seed) % 760), y = static_cast<float>(nextRandom(seed) % 560);
        const float size = static_cast<float>(8 + nextRandom(seed) % 40);
        g.setDepth(static_cast<int>(nextRandom(seed) % 4) * 10);
        switch (nextRandom(seed) % 4) {
        case 0: g.drawSpriteCoords(s, x, y, x + size, y + size, 0, 0, 16, 16); break;
        case 1: g.drawSpriteCoordsColour(s, 0xA0FFC080u, x, y, x + size, y + size * 0.5f, 2, 2, 14, 14); break;
        case 2: {
            const Colour corners[4] = {0xFFFF0000u, 0xC000FF00u, 0x800000FFu, 0xFFFFFFFFu};
            g.drawSpriteCoordsColours(s, corners, x, y, x + size, y + size, 0, 0, 16, 16);
            break;
        }
        default: {
            const float c = size * 0.5f;
            g.drawSpritePoints(s, Vec2(x + c, y), Vec2(x + 2 * c, y + c), Vec2(x, y + c), Vec2(x + c, y + 2 * c));
            break;
        }
        }
        last = s;
        // Now and then a change of state ends the run, and the picture drawn
        // last is drawn again after it without being bound again.
        if (i % 150 == 149) {
            g.fillRectColour(0x40FFFFFFu, x, y, 60, 30);
            g.drawSpriteCoords(last, x + 5, y + 5, x + 45, y + 45, 0, 0, 16, 16);
        }
        if (i == 600)
            g.setBlendMode(BlendAdditive);
    }
    CaptureBitmap frame;
    EXPECT_TRUE(g.captureScreen(frame));
    bound = g.texturesBoundLastFrame();
    g.endFrame();
    g.setTextureGrouping(true);
    QMGraphics::rememberedBlendMode = 0;
    return frame.pixels;
}

TEST(GLGrouping, BusyFrameIsTheSameWithAndWithoutGrouping)
{
    GLTestWindow w;
    REQUIRE_GL(w);
    std::vector<QMSprite*> pictures;
    for (int i = 0; i < 5; ++i)
        pictures.push_back(patterned(i));
    std::size_t boundPlain = 0, boundGrouped = 0;
    // The first frame uploads the pictures, which sends its draws as they come.
    drawBusyFrame(w, pictures, true, boundPlain);
    const std::vector<std::uint32_t> plain = drawBusyFrame(w, pictures, false, boundPlain);
    const std::vector<std::uint32_t> grouped = drawBusyFrame(w, pictures, true, boundGrouped);
    ASSERT_EQ(plain.size(), grouped.size());
    ASSERT_FALSE(plain.empty());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < plain.size(); ++i)
        differing += plain[i] != grouped[i];
    EXPECT_EQ(differing, 0u);
    // The scene binds a texture on most draws; grouped, far fewer.
    EXPECT_GT(boundPlain, 500u);
    EXPECT_LT(boundGrouped * 2, boundPlain);
    for (QMSprite* s : pictures)
        delete s;
}

} // namespace
