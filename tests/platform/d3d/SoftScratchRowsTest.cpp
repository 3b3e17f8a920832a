// The raster threads' working rows through the device's own drawing calls:
// whatever path grows one of them first (a rectangle whose rows wrap round
// its texture or take forced bits, a narrow gouraud span), a later wider
// span of another kind finds every row long enough. Each scene runs in a
// thread of its own, so the rows start empty as in a new game, on a target
// of the game's window size, drawn by one raster thread and by several;
// under the check build a row too short is a heap-buffer-overflow.
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "SoftTestKit.h"

using namespace softtest;

namespace {

constexpr int kWidth = 800, kHeight = 600;

// A 16 x 16 texture of distinct opaque texels.
std::vector<std::uint32_t> tile16()
{
    std::vector<std::uint32_t> t(16 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            t[static_cast<std::size_t>(y * 16 + x)] = 0xFF000000u | static_cast<std::uint32_t>(x * 16) << 16 |
                                                      static_cast<std::uint32_t>(y * 16) << 8 | 0x40u;
    return t;
}

// Gouraud strips a few pixels wide, one in each band of rows, so that every
// band's first span is narrow (and there are enough jobs to share out).
void narrowGouraud(Rig& rig)
{
    rig.device->setTexture(0, nullptr);
    for (int i = 0; i < 20; ++i) {
        const float y = static_cast<float>(i * 30);
        rig.fill4(3, y, 7, y + 30, 0xFF000000u, 0xFF0000FFu, 0xFF000000u, 0xFF0000FFu);
    }
}

// Texel for pixel across the whole width: the rows wrap round the
// texture's side edge 50 times.
void wrappedRows(Rig& rig)
{
    rig.device->setTexture(0, rig.texture(16, 16, tile16()));
    rig.device->setTextureStageState(0, SoftStageState::MagFilter, kSoftFilterPoint);
    rig.quad(0, 0, kWidth, kHeight, 0, 0, kWidth / 16.0f, kHeight / 16.0f);
}

// The same rectangle inside the texture's width, its alpha taken from the
// diffuse colour: forced bits on every texel.
void forcedBits(Rig& rig)
{
    rig.device->setTexture(0, rig.texture(1024, 16, std::vector<std::uint32_t>(1024 * 16, 0xFF204080u)));
    rig.device->setTextureStageState(0, SoftStageState::MagFilter, kSoftFilterPoint);
    rig.device->setTextureStageState(0, SoftStageState::AlphaOp, kSoftTopSelectArg2);
    rig.device->setTextureStageState(0, SoftStageState::AlphaArg2, kSoftTaDiffuse);
    rig.quad(0, 0, kWidth, kHeight, 0, 0, kWidth / 1024.0f, kHeight / 16.0f, 0xFFFFFFFFu);
    rig.device->setTextureStageState(0, SoftStageState::AlphaOp, kSoftTopModulate);
}

// Black to blue across the whole width.
void wideGouraud(Rig& rig)
{
    rig.device->setTexture(0, nullptr);
    rig.fill4(0, 0, kWidth, kHeight, 0xFF000000u, 0xFF0000FFu, 0xFF000000u, 0xFF0000FFu);
}

// A quad across the whole width whose depth varies along its rows.
void depthVarying(Rig& rig)
{
    rig.device->setTexture(0, nullptr);
    rig.device->setRenderState(SoftRenderState::ZEnable, 1);
    const PlainVertex v[4] = {{0, 0, 0.1f, 1, 0xFF00FF00u},
                              {kWidth, 0, 0.9f, 1, 0xFF00FF00u},
                              {0, kHeight, 0.2f, 1, 0xFF00FF00u},
                              {kWidth, kHeight, 0.8f, 1, 0xFF00FF00u}};
    rig.device->setVertexFormat(kPlainFvf);
    EXPECT_EQ(rig.device->drawPrimitiveUP(SoftPrimitive::TriangleStrip, 2, v, sizeof(PlainVertex)), SoftResult::Ok);
    rig.device->setRenderState(SoftRenderState::ZEnable, 0);
}

using Step = void (*)(Rig&);

struct Scene {
    const char* name;
    std::vector<Step> steps;
};

struct Drawn {
    std::vector<std::uint32_t> pixels;
    float depthLeft = 0, depthRight = 0;
};

// The scene on a fresh device in a fresh thread, all of it in one queue.
Drawn draw(const Scene& scene, int threads, bool scalar)
{
    Drawn out;
    std::thread t([&] {
        Rig rig(kWidth, kHeight);
        softSeams().scalarOnly = scalar;
        softSeams().rasterThreads = threads;
        for (const Step step : scene.steps)
            step(rig);
        EXPECT_EQ(rig.device->present(nullptr), SoftResult::Ok);
        out.pixels = rig.frame();
        out.depthLeft = rig.depthAt(0, 300);
        out.depthRight = rig.depthAt(kWidth - 1, 300);
    });
    t.join();
    return out;
}

} // namespace

TEST(SoftScratchRows, EveryRowIsLongEnoughWhicheverPathGrewOneFirst)
{
    const Scene scenes[] = {
        {"wrapped rows, then a wide gouraud rectangle", {narrowGouraud, wrappedRows, wideGouraud}},
        {"wrapped rows, then a quad of varying depth", {narrowGouraud, wrappedRows, depthVarying}},
        {"forced bits, then a wide gouraud rectangle", {narrowGouraud, forcedBits, wideGouraud}},
        {"forced bits, then a quad of varying depth", {narrowGouraud, forcedBits, depthVarying}},
    };
    for (const Scene& scene : scenes) {
        SCOPED_TRACE(scene.name);
        const Drawn one = draw(scene, 1, false);
        const bool gouraud = scene.steps.back() == wideGouraud;
        if (gouraud) {
            // Black at the left edge to blue at the right, every row alike.
            EXPECT_EQ(one.pixels[300 * kWidth], 0xFF000000u);
            EXPECT_EQ(one.pixels[300 * kWidth + kWidth - 1] & 0xFFFFFF00u, 0xFF000000u);
            EXPECT_GE(one.pixels[300 * kWidth + kWidth - 1] & 0xFFu, 0xFCu);
        } else {
            // Green over the texture, with depth rising along the rows.
            EXPECT_EQ(one.pixels[300 * kWidth + 400], 0xFF00FF00u);
            EXPECT_LT(one.depthLeft, 0.2f);
            EXPECT_GT(one.depthRight, 0.8f);
        }
        for (const int threads : {1, 4})
            for (const bool scalar : {false, true}) {
                if (threads == 1 && !scalar)
                    continue;
                const Drawn other = draw(scene, threads, scalar);
                EXPECT_EQ(other.pixels, one.pixels) << threads << " threads, " << (scalar ? "plain" : "simd");
                EXPECT_EQ(other.depthLeft, one.depthLeft);
                EXPECT_EQ(other.depthRight, one.depthRight);
            }
    }
}
