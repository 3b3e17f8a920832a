// Pixel tests of the software device's rasteriser, each run on the SIMD and
// on the plain path.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SoftTestKit.h"
#include "platform/d3d/SoftRaster.h"

using namespace softtest;

namespace {

std::vector<std::uint32_t> checkerTexture8()
{
    std::vector<std::uint32_t> t(64);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            t[static_cast<std::size_t>(y * 8 + x)] = 0xFF000000u | static_cast<std::uint32_t>(x * 30) << 16 |
                                                     static_cast<std::uint32_t>(y * 30) << 8 |
                                                     static_cast<std::uint32_t>((x ^ y) * 20 + 15);
    return t;
}

std::string hex(std::uint32_t v)
{
    char b[16];
    std::snprintf(b, sizeof b, "%08X", v);
    return b;
}

} // namespace

class SoftRaster : public BothPaths {};
INSTANTIATE_TEST_SUITE_P(Paths, SoftRaster, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("Plain") : std::string("Simd"); });

TEST_P(SoftRaster, OneToOneBlitReproducesTexelsExactly)
{
    for (std::uint32_t filter : {kSoftFilterPoint, kSoftFilterLinear}) {
        Rig rig;
        choosePath();
        rig.device->setTextureStageState(0, SoftStageState::MinFilter, filter);
        rig.device->setTextureStageState(0, SoftStageState::MagFilter, filter);
        const auto tex = checkerTexture8();
        rig.device->setTexture(0, rig.texture(8, 8, tex));
        // The half-pixel shift puts each texel centre on a pixel centre.
        rig.quad(10 - 0.5f, 4 - 0.5f, 18 - 0.5f, 12 - 0.5f, 0, 0, 1, 1);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const bool inside = x >= 10 && x < 18 && y >= 4 && y < 12;
                const std::uint32_t want = inside ? tex[static_cast<std::size_t>((y - 4) * 8 + (x - 10))] : 0xFF000000u;
                ASSERT_EQ(hex(rig.at(x, y)), hex(want)) << "filter " << filter << " at " << x << "," << y;
            }
    }
}

TEST_P(SoftRaster, ScaledQuadCoversItsEdgesAndWrapsTheTexture)
{
    Rig rig(64, 32);
    choosePath();
    rig.device->setTextureStageState(0, SoftStageState::MinFilter, kSoftFilterPoint);
    rig.device->setTextureStageState(0, SoftStageState::MagFilter, kSoftFilterPoint);
    const auto tex = checkerTexture8();
    rig.device->setTexture(0, rig.texture(8, 8, tex));
    // 8 texels at scale 1.28125 give 10.25 pixels; u runs 0..2, so the
    // texture repeats once across the quad. The corners are exact in
    // 1/256 pixel and no pixel centre falls on a texel boundary.
    const float x0 = 3.25f, y0 = 2.625f, w = 20.5f, h = 10.25f;
    rig.quad(x0, y0, x0 + w, y0 + h, 0, 0, 2, 1);
    const int firstX = static_cast<int>(std::ceil(x0)), lastX = static_cast<int>(std::ceil(x0 + w)) - 1;
    const int firstY = static_cast<int>(std::ceil(y0)), lastY = static_cast<int>(std::ceil(y0 + h)) - 1;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool inside = x >= firstX && x <= lastX && y >= firstY && y <= lastY;
            EXPECT_EQ(rig.at(x, y) != 0xFF000000u, inside) << x << "," << y;
        }
    // Point sampling: the texel whose cell holds the pixel centre.
    for (int y = firstY; y <= lastY; ++y)
        for (int x = firstX; x <= lastX; ++x) {
            const int tx = static_cast<int>(std::floor((x - x0) * 16 / w)) % 8;
            const int ty = static_cast<int>(std::floor((y - y0) * 8 / h));
            ASSERT_EQ(hex(rig.at(x, y)), hex(tex[static_cast<std::size_t>(ty * 8 + tx)])) << x << "," << y;
        }
}

TEST_P(SoftRaster, BilinearSamplesBetweenTexelCentres)
{
    Rig rig(16, 4);
    choosePath();
    // Two texels, black and white; at twice the size the pixel centres fall
    // a quarter texel from the texel centres.
    rig.device->setTexture(0, rig.texture(2, 1, {0xFF000000u, 0xFFFFFFFFu}));
    rig.quad(-0.5f, -0.5f, 3.5f, 0.5f, 0, 0, 1, 1);
    // Pixel centres at texel coordinates 0.25, 0.75, 1.25, 1.75: a quarter
    // or three quarters of white; at both ends wrapping brings in the texel
    // on the far side.
    const char* want[4] = {"FF3F3F3F", "FF3F3F3F", "FFBFBFBF", "FFBFBFBF"};
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(hex(rig.at(x, 0)), want[x]) << x;
}

TEST_P(SoftRaster, BlendTableSaturates)
{
    struct Case {
        const char* name;
        std::uint32_t src, dst, srcBlend, destBlend;
        bool enable;
        std::uint32_t want;
    };
    const Case cases[] = {
        {"off copies", 0x80FF0000u, 0xFF0000FFu, kSoftBlendSrcAlpha, kSoftBlendInvSrcAlpha, false, 0xFFFF0000u},
        {"alpha half", 0x80FF0000u, 0xFF0000FFu, kSoftBlendSrcAlpha, kSoftBlendInvSrcAlpha, true, 0xFF80007Fu},
        {"alpha opaque", 0xFF123456u, 0xFF0000FFu, kSoftBlendSrcAlpha, kSoftBlendInvSrcAlpha, true, 0xFF123456u},
        {"alpha clear", 0x00123456u, 0xFF0000FFu, kSoftBlendSrcAlpha, kSoftBlendInvSrcAlpha, true, 0xFF0000FFu},
        {"additive saturates", 0x80FF8040u, 0xFFC0C0C0u, kSoftBlendSrcAlpha, kSoftBlendOne, true, 0xFFFFFFE0u},
        {"additive opaque", 0xFF404040u, 0xFFE0E0E0u, kSoftBlendSrcAlpha, kSoftBlendOne, true, 0xFFFFFFFFu},
        {"one one", 0xFF808080u, 0xFF909090u, kSoftBlendOne, kSoftBlendOne, true, 0xFFFFFFFFu},
        {"zero one keeps", 0xFF808080u, 0xFF123456u, kSoftBlendZero, kSoftBlendOne, true, 0xFF123456u},
    };
    for (const Case& c : cases) {
        Rig rig(8, 8);
        choosePath();
        rig.fill(0, 0, 8, 8, c.dst);
        rig.device->setRenderState(SoftRenderState::AlphaBlendEnable, c.enable ? 1 : 0);
        rig.device->setRenderState(SoftRenderState::SrcBlend, c.srcBlend);
        rig.device->setRenderState(SoftRenderState::DestBlend, c.destBlend);
        // Both the constant fill and the textured path.
        rig.fill(0, 0, 8, 4, c.src);
        rig.device->setTexture(0, rig.texture(1, 1, {c.src}));
        rig.quad(0, 4, 8, 8, 0, 0, 1, 1);
        rig.device->setTexture(0, nullptr);
        EXPECT_EQ(hex(rig.at(5, 1)), hex(c.want)) << c.name << " (fill)";
        EXPECT_EQ(hex(rig.at(5, 6)), hex(c.want)) << c.name << " (texture)";
    }
}

TEST_P(SoftRaster, TextureModulatesDiffuseAndNoTextureIsWhite)
{
    Rig rig(8, 8);
    choosePath();
    rig.fill(0, 0, 8, 4, 0xFF336699u);
    EXPECT_EQ(hex(rig.at(2, 2)), "FF336699");
    rig.device->setTexture(0, rig.texture(1, 1, {0xFF80FF40u}));
    rig.quad(0, 4, 8, 8, 0, 0, 1, 1, 0xFF8080FFu);
    // (t x (c + 1)) >> 8 per channel.
    EXPECT_EQ(hex(rig.at(2, 6)), hex(0xFF000000u | (0x80 * 0x81 >> 8) << 16 | (0xFF * 0x81 >> 8) << 8 | 0x40));
}

// One table of the alpha test's comparisons at their edges, through every
// kind of source the device draws: a constant colour (a filled rectangle and
// a triangle), a texture of one value, texels filtered or copied one to
// one, and gouraud colours.
TEST_P(SoftRaster, AlphaTestThreshold)
{
    struct Case {
        std::uint32_t func, ref, alpha;
        bool drawn;
    };
    const Case cases[] = {
        {kSoftCmpNever, 0, 0, false},
        {kSoftCmpNever, 128, 255, false},
        {kSoftCmpLess, 100, 99, true},
        {kSoftCmpLess, 100, 100, false},
        {kSoftCmpLess, 0, 0, false},
        {kSoftCmpEqual, 100, 99, false},
        {kSoftCmpEqual, 100, 100, true},
        {kSoftCmpEqual, 100, 101, false},
        {kSoftCmpLessEqual, 100, 100, true},
        {kSoftCmpLessEqual, 100, 101, false},
        {kSoftCmpLessEqual, 255, 255, true},
        {kSoftCmpGreater, 1, 1, false},
        {kSoftCmpGreater, 1, 2, true},
        {kSoftCmpGreater, 100, 99, false},
        {kSoftCmpGreater, 0, 0, false},
        {kSoftCmpGreater, 255, 255, false},
        {kSoftCmpNotEqual, 100, 100, false},
        {kSoftCmpNotEqual, 100, 99, true},
        {kSoftCmpNotEqual, 100, 101, true},
        {kSoftCmpGreaterEqual, 8, 7, false},
        {kSoftCmpGreaterEqual, 8, 8, true},
        {kSoftCmpGreaterEqual, 0, 0, true},
        {kSoftCmpGreaterEqual, 255, 254, false},
        {kSoftCmpAlways, 255, 0, true},
    };
    using Draw = void (*)(Rig&, std::uint32_t alpha);
    struct Source {
        const char* name;
        Draw draw;
    };
    const Source sources[] = {
        {"one colour rectangle", [](Rig& rig, std::uint32_t a) { rig.fill(0, 0, 8, 8, a << 24 | 0x00FF00u); }},
        {"one colour triangle",
         [](Rig& rig, std::uint32_t a) {
             const std::uint32_t c = a << 24 | 0x00FF00u;
             rig.triangle({0, 0, 0, 1, c}, {16, 0, 0, 1, c}, {0, 16, 0, 1, c});
         }},
        {"one-value texture",
         [](Rig& rig, std::uint32_t a) {
             rig.device->setTexture(0, rig.texture(1, 1, {a << 24 | 0x00FF00u}));
             rig.quad(0, 0, 8, 8, 0, 0, 1, 1);
         }},
        {"filtered texels",
         [](Rig& rig, std::uint32_t a) {
             rig.device->setTexture(0, rig.texture(2, 1, {a << 24 | 0x00FF00u, a << 24 | 0x00FF01u}));
             rig.quad(0, 0, 8, 8, 0, 0, 1, 1);
         }},
        {"texel for pixel",
         [](Rig& rig, std::uint32_t a) {
             std::vector<std::uint32_t> texels(64);
             for (std::size_t i = 0; i < texels.size(); ++i)
                 texels[i] = a << 24 | 0x00FF00u | static_cast<std::uint32_t>(i);
             rig.device->setTexture(0, rig.texture(8, 8, texels));
             rig.device->setTextureStageState(0, SoftStageState::MagFilter, kSoftFilterPoint);
             rig.quad(0, 0, 8, 8, 0, 0, 1, 1);
         }},
        {"gouraud",
         [](Rig& rig, std::uint32_t a) {
             rig.fill4(0, 0, 8, 8, a << 24 | 0x00FF00u, a << 24 | 0x0000FFu, a << 24 | 0x00FF00u, a << 24 | 0x0000FFu);
         }},
    };
    for (const Source& source : sources)
        for (const Case& c : cases) {
            Rig rig(8, 8);
            choosePath();
            rig.device->setRenderState(SoftRenderState::AlphaTestEnable, 1);
            rig.device->setRenderState(SoftRenderState::AlphaFunc, c.func);
            rig.device->setRenderState(SoftRenderState::AlphaRef, c.ref);
            source.draw(rig, c.alpha);
            EXPECT_EQ(rig.at(2, 2) != 0xFF000000u, c.drawn)
                << source.name << ": func " << c.func << ", ref " << c.ref << ", alpha " << c.alpha;
        }
}

TEST_P(SoftRaster, AlphaTestRunsBeforeDepthWrite)
{
    Rig rig(8, 8);
    choosePath();
    rig.device->setRenderState(SoftRenderState::ZEnable, 1);
    rig.device->setRenderState(SoftRenderState::AlphaTestEnable, 1);
    rig.device->setRenderState(SoftRenderState::AlphaFunc, kSoftCmpGreaterEqual);
    rig.device->setRenderState(SoftRenderState::AlphaRef, 8);
    rig.device->setTexture(0, rig.texture(2, 1, {0x07FFFFFFu, 0xFFFFFFFFu}));
    rig.device->setTextureStageState(0, SoftStageState::MagFilter, kSoftFilterPoint);
    rig.quad(0, 0, 8, 8, 0, 0, 1, 1, 0xFFFFFFFFu, 0.25f);
    EXPECT_FLOAT_EQ(rig.depthAt(1, 1), 1.0f); // texel alpha 7: no pixel, no depth
    EXPECT_NEAR(rig.depthAt(6, 1), 0.25f, 1e-6);
}

TEST_P(SoftRaster, DepthOrderingLessAgainstLessEqual)
{
    struct Case {
        std::uint32_t func;
        float second;
        bool secondWins;
    };
    // Depths as the renderer makes them: 1 - 1 / (d + 1) for d = 100, 0.001, 0.
    const float far = 1.0f - 1.0f / 101.0f, near = 1.0f - 1.0f / 1.001f;
    const Case cases[] = {
        {kSoftCmpLessEqual, far, true},  {kSoftCmpLess, far, false},     {kSoftCmpLess, near, true},
        {kSoftCmpLessEqual, 0.0f, true}, {kSoftCmpNotEqual, far, false},
    };
    for (const Case& c : cases) {
        Rig rig(8, 8);
        choosePath();
        rig.device->setRenderState(SoftRenderState::ZEnable, 1);
        rig.device->setRenderState(SoftRenderState::ZFunc, c.func);
        rig.fill(0, 0, 8, 8, 0xFFFF0000u, far);
        rig.fill(0, 0, 8, 8, 0xFF00FF00u, c.second);
        EXPECT_EQ(hex(rig.at(4, 4)), c.secondWins ? "FF00FF00" : "FFFF0000") << c.func << " " << c.second;
    }
}

TEST_P(SoftRaster, DepthWriteOffAndDepthOffLeaveTheDepthSurface)
{
    Rig rig(8, 8);
    choosePath();
    rig.device->setRenderState(SoftRenderState::ZEnable, 1);
    rig.device->setRenderState(SoftRenderState::ZWriteEnable, 0);
    rig.fill(0, 0, 8, 8, 0xFFFF0000u, 0.5f);
    EXPECT_EQ(hex(rig.at(1, 1)), "FFFF0000");
    EXPECT_FLOAT_EQ(rig.depthAt(1, 1), 1.0f);
    rig.device->setRenderState(SoftRenderState::ZWriteEnable, 1);
    rig.device->setRenderState(SoftRenderState::ZEnable, 0);
    rig.fill(0, 0, 8, 8, 0xFF00FF00u, 0.5f);
    EXPECT_FLOAT_EQ(rig.depthAt(1, 1), 1.0f);
    rig.device->setRenderState(SoftRenderState::ZEnable, 1);
    rig.fill(0, 0, 8, 8, 0xFF0000FFu, 0.5f);
    EXPECT_NEAR(rig.depthAt(1, 1), 0.5f, 1e-6);
}

// A fill over the whole target, through viewports that keep what is drawn
// of it on the depth surface, or let it reach past the surface's right or
// bottom edge: tested where the surface reaches, drawn beside and below it.
TEST_P(SoftRaster, DepthSmallerThanTheTargetOnlyWorksWhereItReaches)
{
    struct Case {
        const char* name;
        SoftViewport viewport;
    };
    const Case cases[] = {
        {"the whole target", {0, 0, 16, 16, 0, 1}},
        {"the depth surface's part", {0, 0, 8, 8, 0, 1}},
        {"within it across, past its bottom", {2, 1, 6, 15, 0, 1}},
        {"within it down, past its right", {1, 2, 15, 6, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(16, 16);
        choosePath();
        std::shared_ptr<SoftSurface> small;
        ASSERT_EQ(rig.device->createDepthStencilSurface(8, 8, SoftFormat::D16, small), SoftResult::Ok);
        std::shared_ptr<SoftSurface> bb;
        rig.device->getBackBuffer(0, bb);
        ASSERT_EQ(rig.device->setRenderTarget(bb, small), SoftResult::Ok);
        rig.device->clear(kSoftClearZBuffer, 0, 0.0f, 0); // everything in the overlap is nearer
        rig.device->setRenderState(SoftRenderState::ZEnable, 1);
        ASSERT_EQ(rig.device->setViewport(c.viewport), SoftResult::Ok);
        rig.fill(-3, -3, 19, 19, 0xFFFFFFFFu, 0.5f);
        const SoftViewport& v = c.viewport;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const bool drawn = x >= static_cast<int>(v.x) && x < static_cast<int>(v.x + v.width) &&
                                   y >= static_cast<int>(v.y) && y < static_cast<int>(v.y + v.height) &&
                                   (x >= 8 || y >= 8);
                ASSERT_EQ(hex(rig.at(x, y)), drawn ? "FFFFFFFF" : "FF000000") << x << "," << y;
            }
    }
}

// A sprite one texel to a pixel that reaches past the bottom of a depth
// surface smaller than the target, drawn where its depth test passes at
// every pixel and its depth writes change nothing the picture keeps: drawn
// without depth, it gives the pixels the plain way gives with its depth.
TEST(SoftRasterPaths, DrawsLeftWithoutTheirDepthGiveThePlainPicture)
{
    struct Case {
        const char* name;
        bool writes;     // the sprite writes depth
        float cleared;   // the depth the surface is cleared to first
        bool coverAfter; // a fill over the whole surface writes its depth afterwards
    };
    const Case cases[] = {
        {"it writes no depth", false, 1.0f, false},
        {"it writes the one depth the surface holds", true, 0.3f, false},
        {"a later fill writes over all its depth", true, 1.0f, true},
    };
    // Rows of texels of their own: a sample between two rows shows.
    std::vector<std::uint32_t> texels(64 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            texels[static_cast<std::size_t>(y * 64 + x)] =
                0xFF000000u | static_cast<std::uint32_t>(y * 4) << 8 | static_cast<std::uint32_t>(x * 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto draw = [&](bool plain) {
            Rig rig(32, 32);
            softSeams().plainReference = plain;
            softSeams().scalarOnly = plain;
            softSeams().rasterThreads = 1;
            std::shared_ptr<SoftSurface> small, bb;
            EXPECT_EQ(rig.device->createDepthStencilSurface(16, 16, SoftFormat::D16, small), SoftResult::Ok);
            rig.device->getBackBuffer(0, bb);
            EXPECT_EQ(rig.device->setRenderTarget(bb, small), SoftResult::Ok);
            rig.device->clear(kSoftClearTarget | kSoftClearZBuffer, 0xFF000000u, c.cleared, 0);
            rig.device->setRenderState(SoftRenderState::ZEnable, 1);
            rig.device->setRenderState(SoftRenderState::ZFunc, kSoftCmpLessEqual);
            rig.device->setRenderState(SoftRenderState::ZWriteEnable, c.writes ? 1 : 0);
            rig.device->setTexture(0, rig.texture(64, 64, texels));
            rig.quad(-8.5f, -13.5f, 12.5f, 46.5f, 6.0f / 64, 0, 27.0f / 64, 60.0f / 64, 0xC0808080u, 0.3f);
            if (c.coverAfter) {
                // Clear, so that it changes no colour, and nearer than all.
                rig.device->setTexture(0, nullptr);
                rig.alphaBlend();
                rig.fill(-1, -1, 33, 33, 0x00FFFFFFu, 0.2f);
            }
            std::vector<std::uint32_t> out = rig.frame();
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    out.push_back(static_cast<std::uint32_t>(small->depthAt(x, y) * 65535.0f + 0.5f));
            return out;
        };
        const std::vector<std::uint32_t> plain = draw(true), drawn = draw(false);
        ASSERT_EQ(drawn.size(), plain.size());
        std::size_t i = 0;
        while (i < plain.size() && drawn[i] == plain[i])
            ++i;
        if (i < plain.size())
            ADD_FAILURE() << (i < 32 * 32 ? "pixel " : "depth ") << i % (32 * 32) << ": " << hex(drawn[i]) << ", not "
                          << hex(plain[i]);
    }
}

// Triangle lists whose pairs a b c, b d c make quads are drawn as one shape
// each; pairs that only look like one (a corner shared but for its colour,
// or one corner only), pairs one shape cannot take (folded over, or past
// the guard band) and the triangles between stay apart. The picture,
// drawn half-clear so that a triangle drawn twice or left out shows, is the
// one the plain path gives.
TEST(SoftRasterPaths, QuadsInTriangleListsGiveThePlainPicture)
{
    std::vector<std::uint32_t> texels(16 * 16);
    for (int i = 0; i < 16 * 16; ++i)
        texels[static_cast<std::size_t>(i)] = 0xFF000000u | static_cast<std::uint32_t>(i * 0x10307u);
    // A turned quad's corners round (cx, cy).
    auto corners = [](float cx, float cy, float turn, std::uint32_t colour, TexVertex out[4]) {
        const float c = std::cos(turn) * 9.0f, s = std::sin(turn) * 9.0f;
        const float lx[4] = {-1, 1, -1, 1}, ly[4] = {-0.7f, -0.7f, 0.7f, 0.7f};
        for (int k = 0; k < 4; ++k)
            out[k] = TexVertex{cx + lx[k] * c + ly[k] * s,
                               cy - lx[k] * s + ly[k] * c,
                               0,
                               1,
                               colour,
                               0.1f + 0.8f * static_cast<float>(k & 1),
                               0.05f + 0.9f * static_cast<float>(k >> 1)};
    };
    std::vector<TexVertex> list;
    auto pair = [&list](const TexVertex q[4], const TexVertex& lastCorner) {
        list.insert(list.end(), {q[0], q[1], q[2], q[1], q[3], lastCorner});
    };
    TexVertex q[4];
    corners(30, 9, 0.3f, 0xC0FFFFFFu, q);
    list.insert(list.end(), {q[0], q[1], q[2]}); // one triangle alone, so the pairs start at odd triangles
    corners(12, 12, 0.5f, 0xA0FFC080u, q);
    pair(q, q[2]); // a quad
    corners(44, 14, -0.4f, 0xB080FFFFu, q);
    TexVertex other = q[2];
    other.x += 5;
    pair(q, other); // b d e: shares one corner only
    corners(14, 34, 2.0f, 0x90FFFFFFu, q);
    other = q[2];
    other.colour = 0x90FF0000u;
    pair(q, other); // its shared corner's colour differs
    corners(40, 38, 1.1f, 0xD0FFFFFFu, q);
    pair(q, q[2]); // a quad
    corners(27, 24, 0.2f, 0xB0FFFFFFu, q);
    TexVertex folded = q[3];
    folded.x = q[0].x - 3; // on a's side of b c: the second triangle winds the other way
    folded.y = q[0].y - 2;
    pair(q, q[2]);
    list[list.size() - 2] = folded;
    corners(50, 28, 0.9f, 0xC0FFFFFFu, q);
    TexVertex far = q[3];
    far.x = 4e6f; // past the guard band: the triangles are clipped to it
    pair(q, q[2]);
    list[list.size() - 2] = far;
    corners(8, 40, 0.7f, 0xC0FFFFFFu, q);
    list.insert(list.end(), {q[0], q[1], q[2]}); // one triangle alone at the end
    auto draw = [&](bool plain) {
        Rig rig(56, 48);
        softSeams().plainReference = plain;
        softSeams().scalarOnly = plain;
        softSeams().rasterThreads = 1;
        rig.alphaBlend();
        rig.device->setTexture(0, rig.texture(16, 16, texels));
        rig.device->setVertexFormat(kTexFvf);
        EXPECT_EQ(rig.device->drawPrimitiveUP(SoftPrimitive::TriangleList, static_cast<std::uint32_t>(list.size() / 3),
                                              list.data(), sizeof(TexVertex)),
                  SoftResult::Ok);
        return rig.frame();
    };
    const std::vector<std::uint32_t> plain = draw(true), drawn = draw(false);
    ASSERT_EQ(drawn.size(), plain.size());
    EXPECT_GT(std::count_if(plain.begin(), plain.end(), [](std::uint32_t p) { return p != 0xFF000000u; }), 600);
    for (std::size_t i = 0; i < plain.size(); ++i)
        ASSERT_EQ(hex(drawn[i]), hex(plain[i])) << "pixel " << i % 56 << "," << i / 56;
}

TEST_P(SoftRaster, ViewportScissorsDrawingAndClear)
{
    Rig rig(16, 16);
    choosePath();
    rig.fill(0, 0, 16, 16, 0xFF0000FFu);
    ASSERT_EQ(rig.device->setViewport(SoftViewport{4, 5, 6, 3, 0, 1}), SoftResult::Ok);
    rig.fill(-100, -100, 100, 100, 0xFFFF0000u);
    rig.line(-5.0f, 6.0f, 40.0f, 6.0f, 0xFF00FF00u, 0xFF00FF00u);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool inside = x >= 4 && x < 10 && y >= 5 && y < 8;
            const std::uint32_t want = !inside ? 0xFF0000FFu : (y == 6 ? 0xFF00FF00u : 0xFFFF0000u);
            ASSERT_EQ(hex(rig.at(x, y)), hex(want)) << x << "," << y;
        }
    rig.device->clear(kSoftClearTarget, 0xFF123456u, 1, 0);
    EXPECT_EQ(hex(rig.at(4, 5)), "FF123456");
    EXPECT_EQ(hex(rig.at(9, 7)), "FF123456");
    EXPECT_EQ(hex(rig.at(3, 5)), "FF0000FF");
    EXPECT_EQ(hex(rig.at(10, 7)), "FF0000FF");
    EXPECT_EQ(hex(rig.at(9, 8)), "FF0000FF");
    EXPECT_EQ(rig.device->setViewport(SoftViewport{10, 0, 7, 16, 0, 1}), SoftResult::InvalidCall);
}

TEST_P(SoftRaster, SharedEdgesTouchEachPixelOnce)
{
    // Each triangle adds 1 to red; a pixel hit twice or a gap shows.
    const float pts[][2] = {{0.5f, 0.5f}, {13.3f, 1.7f}, {3.0f, 14.0f}, {14.9f, 12.25f}, {7.5f, 7.5f}, {2.0f, 8.0f}};
    const int tris[][3] = {{0, 1, 4}, {1, 3, 4}, {3, 2, 4}, {2, 5, 4}, {5, 0, 4}};
    Rig rig(16, 16);
    choosePath();
    rig.device->setRenderState(SoftRenderState::AlphaBlendEnable, 1);
    rig.device->setRenderState(SoftRenderState::SrcBlend, kSoftBlendOne);
    rig.device->setRenderState(SoftRenderState::DestBlend, kSoftBlendOne);
    for (const auto& t : tris) {
        PlainVertex v[3];
        for (int i = 0; i < 3; ++i)
            v[i] = PlainVertex{pts[t[i]][0], pts[t[i]][1], 0, 1, 0xFF010000u};
        rig.triangle(v[0], v[1], v[2]);
    }
    // A pentagon fan around the centre: pixels inside it once, others never.
    int covered = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const std::uint32_t red = (rig.at(x, y) >> 16) & 0xFF;
            ASSERT_LE(red, 1u) << x << "," << y;
            covered += static_cast<int>(red);
        }
    EXPECT_GT(covered, 100);
    // The two halves of a quad split on its diagonal cover it exactly.
    Rig quad(16, 16);
    choosePath();
    quad.device->setRenderState(SoftRenderState::AlphaBlendEnable, 1);
    quad.device->setRenderState(SoftRenderState::SrcBlend, kSoftBlendOne);
    quad.device->setRenderState(SoftRenderState::DestBlend, kSoftBlendOne);
    quad.triangle({2, 2, 0, 1, 0xFF010000u}, {12, 2, 0, 1, 0xFF010000u}, {2, 12, 0, 1, 0xFF010000u});
    quad.triangle({12, 2, 0, 1, 0xFF010000u}, {12, 12, 0, 1, 0xFF010000u}, {2, 12, 0, 1, 0xFF010000u});
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool inside = x >= 2 && x < 12 && y >= 2 && y < 12;
            ASSERT_EQ((quad.at(x, y) >> 16) & 0xFF, inside ? 1u : 0u) << x << "," << y;
        }
}

TEST_P(SoftRaster, GouraudCornersAndGradients)
{
    Rig rig(16, 16);
    choosePath();
    // A vertical gradient: both triangles share one colour plane.
    rig.fill4(0, 0, 16, 16, 0xFF000000u, 0xFF000000u, 0xFFFF00FFu, 0xFFFF00FFu);
    EXPECT_EQ(hex(rig.at(0, 0)), "FF000000");
    EXPECT_EQ(hex(rig.at(15, 0)), "FF000000");
    EXPECT_EQ(hex(rig.at(0, 8)), "FF7F007F");
    EXPECT_EQ(hex(rig.at(7, 8)), "FF7F007F");
    // Four unrelated corners go through the triangles; each pixel at a
    // vertex takes that vertex's colour.
    rig.fill4(0, 0, 15, 15, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu);
    EXPECT_EQ(hex(rig.at(0, 0)), "FFFF0000");
    const std::uint32_t mid = rig.at(7, 7);
    EXPECT_NE(mid, 0xFFFF0000u);
    // One triangle with its vertices on pixel centres.
    Rig tri(16, 16);
    choosePath();
    tri.triangle({1, 1, 0, 1, 0xFFFF0000u}, {13, 1, 0, 1, 0xFF00FF00u}, {1, 13, 0, 1, 0xFF0000FFu});
    EXPECT_EQ(hex(tri.at(1, 1)), "FFFF0000");
    EXPECT_EQ(hex(tri.at(7, 1)), "FF7F7F00");
    EXPECT_EQ(hex(tri.at(1, 7)), "FF7F007F");
}

TEST_P(SoftRaster, LinesLeaveOutTheirLastPixel)
{
    Rig rig(16, 16);
    choosePath();
    // Horizontal at y - 0.5 lands on row y (the renderer's shift for lines).
    rig.line(2, 5 - 0.5f, 9, 5 - 0.5f, 0xFFFF0000u, 0xFFFF0000u);
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(rig.at(x, 5) == 0xFFFF0000u, x >= 2 && x < 9) << x;
    EXPECT_EQ(rig.at(5, 4), 0xFF000000u);
    // Vertical, drawn upwards: from the start down to the end, end left out.
    rig.line(12, 10, 12, 3, 0xFF00FF00u, 0xFF00FF00u);
    for (int y = 0; y < 16; ++y)
        EXPECT_EQ(rig.at(12, y) == 0xFF00FF00u, y > 3 && y <= 10) << y;
    // A diagonal lights one pixel per step.
    rig.line(0, 8, 6, 14, 0xFF0000FFu, 0xFF0000FFu);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(hex(rig.at(i, 8 + i)), "FF0000FF") << i;
    EXPECT_NE(hex(rig.at(6, 14)), "FF0000FF");
    // Colour runs from one end to the other.
    Rig grad(16, 4);
    choosePath();
    grad.line(0, 1, 10, 1, 0xFF000000u, 0xFFC8C8C8u);
    EXPECT_EQ(hex(grad.at(0, 1)), "FF000000");
    EXPECT_EQ(hex(grad.at(5, 1)), "FF646464");
}

TEST_P(SoftRaster, CullingByScreenWinding)
{
    struct Case {
        std::uint32_t cull;
        bool clockwiseDrawn, counterDrawn;
    };
    const Case cases[] = {{kSoftCullNone, true, true}, {kSoftCullCW, false, true}, {kSoftCullCCW, true, false}};
    for (const Case& c : cases) {
        Rig rig(16, 8);
        choosePath();
        rig.device->setRenderState(SoftRenderState::CullMode, c.cull);
        // Right then down-left: clockwise on a screen whose y points down.
        rig.triangle({0, 0, 0, 1, 0xFFFFFFFFu}, {8, 0, 0, 1, 0xFFFFFFFFu}, {0, 8, 0, 1, 0xFFFFFFFFu});
        rig.triangle({8, 0, 0, 1, 0xFFFF0000u}, {8, 8, 0, 1, 0xFFFF0000u}, {16, 0, 0, 1, 0xFFFF0000u});
        EXPECT_EQ(rig.at(1, 1) == 0xFFFFFFFFu, c.clockwiseDrawn) << c.cull;
        EXPECT_EQ(rig.at(9, 1) == 0xFFFF0000u, c.counterDrawn) << c.cull;
        // A strip is judged by its first triangle: both halves go together.
        rig.device->clear(kSoftClearTarget, 0xFF000000u, 1, 0);
        const PlainVertex strip[5] = {{0, 0, 0, 1, 0xFF00FF00u},
                                      {4, 0, 0, 1, 0xFF00FF00u},
                                      {0, 8, 0, 1, 0xFF00FF00u},
                                      {4, 8, 0, 1, 0xFF00FF00u},
                                      {0, 16, 0, 1, 0xFF00FF00u}};
        rig.device->setVertexFormat(kPlainFvf);
        rig.device->drawPrimitiveUP(SoftPrimitive::TriangleStrip, 3, strip, sizeof(PlainVertex));
        EXPECT_EQ(rig.at(1, 1) == 0xFF00FF00u, c.clockwiseDrawn) << c.cull;
        EXPECT_EQ(rig.at(3, 6) == 0xFF00FF00u, c.clockwiseDrawn) << c.cull;
    }
}

TEST_P(SoftRaster, NonFiniteTrianglesAreDroppedAndHugeOnesClipped)
{
    Rig rig(16, 16);
    choosePath();
    const float inf = INFINITY, nan = NAN;
    rig.triangle({0, 0, 0, 1, 0xFFFF0000u}, {inf, 0, 0, 1, 0xFFFF0000u}, {0, 8, 0, 1, 0xFFFF0000u});
    rig.triangle({0, 0, 0, 1, 0xFFFF0000u}, {8, nan, 0, 1, 0xFFFF0000u}, {0, 8, 0, 1, 0xFFFF0000u});
    EXPECT_EQ(rig.device->stats().trianglesDropped, 2u);
    EXPECT_EQ(rig.at(1, 1), 0xFF000000u);
    rig.triangle({-1e9f, -1e9f, 0, 1, 0xFF00FF00u}, {1e9f, -1e9f, 0, 1, 0xFF00FF00u}, {0, 1e9f, 0, 1, 0xFF00FF00u});
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(rig.at(x, y), 0xFF00FF00u) << x << "," << y;
}

TEST_P(SoftRaster, WorldSpaceQuadMapsThroughTheViewport)
{
    Rig rig(16, 16);
    choosePath();
    // Identity matrices: clip space is world space; x and y -1..1 fill the
    // viewport, which here is the right half.
    rig.device->setViewport(SoftViewport{8, 0, 8, 16, 0, 1});
    struct V {
        float x, y, z;
        std::uint32_t c;
    };
    const V quad[4] = {
        {-1, 1, 0.5f, 0xFFFFFFFFu}, {1, 1, 0.5f, 0xFFFFFFFFu}, {-1, -1, 0.5f, 0xFFFFFFFFu}, {1, -1, 0.5f, 0xFFFFFFFFu}};
    rig.device->setVertexFormat(kSoftFvfXyz | kSoftFvfDiffuse);
    ASSERT_EQ(rig.device->drawPrimitiveUP(SoftPrimitive::TriangleStrip, 2, quad, sizeof(V)), SoftResult::Ok);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(rig.at(x, y) == 0xFFFFFFFFu, x >= 8) << x << "," << y;
    // A triangle crossing the near plane is cut, not flipped or dropped.
    Rig near(16, 16);
    choosePath();
    const V tri[3] = {{-1, -1, 0.5f, 0xFFFF0000u}, {1, -1, 0.5f, 0xFFFF0000u}, {0, 1, -1.0f, 0xFFFF0000u}};
    near.device->setVertexFormat(kSoftFvfXyz | kSoftFvfDiffuse);
    ASSERT_EQ(near.device->drawPrimitiveUP(SoftPrimitive::TriangleList, 1, tri, sizeof(V)), SoftResult::Ok);
    EXPECT_EQ(hex(near.at(8, 15)), "FFFF0000"); // the bottom edge is kept
    EXPECT_EQ(hex(near.at(8, 1)), "FF000000");  // the tip behind the near plane is gone
}

TEST(SoftRasterPaths, SimdAndPlainAgree)
{
    // A mixed scene: scaled, rotated and Gouraud quads, blending, alpha test
    // and depth, at fractional positions.
    auto draw = [](bool scalar) {
        Rig rig(48, 40);
        softSeams().scalarOnly = scalar;
        std::vector<std::uint32_t> tex(16 * 16);
        std::uint32_t seed = 12345;
        for (auto& t : tex) {
            seed = seed * 1103515245u + 12345u;
            t = seed;
        }
        rig.device->setTexture(0, rig.texture(16, 16, tex));
        rig.alphaBlend();
        rig.device->setRenderState(SoftRenderState::ZEnable, 1);
        rig.device->setRenderState(SoftRenderState::AlphaTestEnable, 1);
        rig.device->setRenderState(SoftRenderState::AlphaFunc, kSoftCmpGreaterEqual);
        rig.device->setRenderState(SoftRenderState::AlphaRef, 40);
        rig.quad(1.3f, 2.7f, 30.1f, 25.2f, 0.1f, 0.2f, 1.7f, 1.3f, 0xC0FFE0D0u, 0.3f);
        rig.quad(3.5f, 1.5f, 19.5f, 17.5f, 0, 0, 1, 1, 0xFFFFFFFFu, 0.2f);
        const TexVertex rotated[4] = {{20, 5, 0.1f, 1, 0xFFFF0000u, 0, 0},
                                      {45, 12, 0.1f, 1, 0x8000FF00u, 1, 0},
                                      {13, 30, 0.4f, 1, 0xFF0000FFu, 0, 1},
                                      {38, 37, 0.4f, 1, 0x40FFFFFFu, 1, 1}};
        rig.device->setVertexFormat(kTexFvf);
        rig.device->drawPrimitiveUP(SoftPrimitive::TriangleStrip, 2, rotated, sizeof(TexVertex));
        rig.device->setRenderState(SoftRenderState::DestBlend, kSoftBlendOne);
        rig.device->setTexture(0, nullptr);
        rig.fill4(0, 20, 48, 40, 0x80102030u, 0x80FFFFFFu, 0x20000000u, 0x20EFDFCFu, 0.05f);
        return rig.frame();
    };
    EXPECT_EQ(draw(false), draw(true));
}

TEST_P(SoftRaster, ClipsAndTilesDoNotChangeThePicture)
{
    // A scaled, a rotated and a Gouraud quad over several bands of a large
    // target, drawn whole and then in pieces through viewports.
    auto scene = [](Rig& rig) {
        std::vector<std::uint32_t> tex(16 * 16);
        std::uint32_t seed = 99;
        for (auto& t : tex) {
            seed = seed * 1103515245u + 12345u;
            t = seed | 0xFF000000u;
        }
        rig.device->setTexture(0, rig.texture(16, 16, tex));
        rig.quad(10.3f, 90.6f, 250.9f, 330.2f, 0.05f, 0.1f, 3.3f, 2.9f);
        const TexVertex rotated[4] = {{150, 100, 0, 1, 0xFFFFFFFFu, 0, 0},
                                      {290, 160, 0, 1, 0xFFFFFFFFu, 2, 0},
                                      {90, 250, 0, 1, 0xFFFFFFFFu, 0, 2},
                                      {230, 310, 0, 1, 0xFFFFFFFFu, 2, 2}};
        rig.device->setVertexFormat(kTexFvf);
        rig.device->drawPrimitiveUP(SoftPrimitive::TriangleStrip, 2, rotated, sizeof(TexVertex));
        rig.device->setTexture(0, nullptr);
        rig.alphaBlend();
        rig.fill4(0, 120, 300, 140, 0x80FF0000u, 0x80FF0000u, 0x8000FF00u, 0x8000FF00u);
        rig.triangle({5, 5, 0, 1, 0xC0102030u}, {295, 100, 0, 1, 0x40FFFFFFu}, {40, 340, 0, 1, 0xFF00FFFFu});
    };
    Rig whole(300, 340);
    choosePath();
    scene(whole);
    Rig pieces(300, 340);
    choosePath();
    const SoftViewport parts[] = {
        {0, 0, 300, 77, 0, 1}, {0, 77, 133, 200, 0, 1}, {133, 77, 167, 200, 0, 1}, {0, 277, 300, 63, 0, 1}};
    for (const SoftViewport& v : parts) {
        pieces.device->setRenderState(SoftRenderState::AlphaBlendEnable, 0);
        ASSERT_EQ(pieces.device->setViewport(v), SoftResult::Ok);
        scene(pieces);
    }
    EXPECT_EQ(whole.frame(), pieces.frame());
}

TEST_P(SoftRaster, ClearTexelsStillWriteDepthUnlessTheAlphaTestRefusesThem)
{
    struct Case {
        bool alphaTest;
        bool depthWritten;
    };
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        Rig rig(64, 4);
        choosePath();
        rig.alphaBlend();
        rig.device->setRenderState(SoftRenderState::ZEnable, 1);
        rig.device->setRenderState(SoftRenderState::AlphaTestEnable, c.alphaTest ? 1 : 0);
        rig.device->setRenderState(SoftRenderState::AlphaFunc, kSoftCmpGreaterEqual);
        rig.device->setRenderState(SoftRenderState::AlphaRef, 1);
        // Long clear runs at both ends of each row.
        std::vector<std::uint32_t> tex(64, 0x00FFFFFFu);
        for (int x = 28; x < 36; ++x)
            tex[static_cast<std::size_t>(x)] = 0xFFFFFFFFu;
        rig.device->setTexture(0, rig.texture(64, 1, tex));
        rig.quad(-0.5f, -0.5f, 63.5f, 3.5f, 0, 0, 1, 4, 0xFFFFFFFFu, 0.5f);
        EXPECT_EQ(rig.at(30, 1), 0xFFFFFFFFu);
        EXPECT_EQ(rig.at(1, 1), 0xFF000000u);
        EXPECT_NEAR(rig.depthAt(30, 1), 0.5f, 1e-6);
        for (int x : {1, 10, 50, 62})
            EXPECT_NEAR(rig.depthAt(x, 2), c.depthWritten ? 0.5f : 1.0f, 1e-6) << c.alphaTest << " " << x;
    }
}

TEST_P(SoftRaster, QueuedDrawsSeeTheStateAndTexelsOfTheirTime)
{
    Rig rig(8, 8);
    choosePath();
    rig.device->setTextureStageState(0, SoftStageState::MagFilter, kSoftFilterPoint);
    const auto red = rig.texture(1, 1, {0xFFFF0000u});
    const auto green = rig.texture(1, 1, {0xFF00FF00u});
    // Textures switching back and forth, a state change between, and a
    // texture rewritten after a draw that used it.
    rig.device->setTexture(0, red);
    rig.quad(0, 0, 2, 8, 0, 0, 1, 1);
    rig.device->setTexture(0, green);
    rig.quad(2, 0, 4, 8, 0, 0, 1, 1);
    rig.device->setTexture(0, red);
    rig.alphaBlend();
    rig.quad(4, 0, 6, 8, 0, 0, 1, 1, 0x80FFFFFFu);
    rig.device->setRenderState(SoftRenderState::AlphaBlendEnable, 0);
    rig.device->setTexture(0, green);
    rig.quad(6, 0, 8, 8, 0, 0, 1, 1);
    SoftLockedRect lr;
    ASSERT_EQ(green->lockRect(0, lr, nullptr, 0), SoftResult::Ok);
    *static_cast<std::uint32_t*>(lr.bits) = 0xFF0000FFu;
    green->unlockRect(0);
    rig.quad(6, 4, 8, 8, 0, 0, 1, 1);
    EXPECT_EQ(hex(rig.at(1, 1)), "FFFF0000");
    EXPECT_EQ(hex(rig.at(3, 1)), "FF00FF00");
    EXPECT_EQ(hex(rig.at(5, 1)), "FF800000");
    EXPECT_EQ(hex(rig.at(7, 1)), "FF00FF00");
    EXPECT_EQ(hex(rig.at(7, 5)), "FF0000FF");
}

TEST_P(SoftRaster, EveryThreadCountDrawsTheOneThreadPicture)
{
    // Scenes over many bands, each drawn by one thread and by several; the
    // bands are shared out among the threads, the pixels must not change.
    auto texels = [](std::uint32_t seed, std::uint32_t force) {
        std::vector<std::uint32_t> tex(32 * 32);
        for (auto& t : tex) {
            seed = seed * 1103515245u + 12345u;
            t = seed | force;
        }
        return tex;
    };
    using Scene = void (*)(Rig&, const std::vector<std::uint32_t>&);
    struct Case {
        const char* name;
        Scene scene;
    };
    const Case cases[] = {
        {"translucent sprites with depth",
         [](Rig& rig, const std::vector<std::uint32_t>& tex) {
             rig.device->setTexture(0, rig.texture(32, 32, tex));
             rig.alphaBlend();
             rig.device->setRenderState(SoftRenderState::ZEnable, 1);
             std::uint32_t seed = 5;
             for (int i = 0; i < 300; ++i) {
                 seed = seed * 1103515245u + 12345u;
                 const float x = static_cast<float>((seed >> 8) % 200) + 0.3f;
                 const float y = static_cast<float>((seed >> 16) % 280) + 0.6f;
                 rig.quad(x, y, x + 37.5f, y + 29.25f, 0, 0, 1.2f, 0.9f, 0xC0FFFFFFu | (seed & 0x3F00FFu),
                          static_cast<float>(i % 7) * 0.1f);
             }
         }},
        {"additive, gouraud, rotated, lines and clears",
         [](Rig& rig, const std::vector<std::uint32_t>& tex) {
             rig.device->setTexture(0, rig.texture(32, 32, tex));
             rig.device->setRenderState(SoftRenderState::AlphaBlendEnable, 1);
             rig.device->setRenderState(SoftRenderState::SrcBlend, kSoftBlendSrcAlpha);
             rig.device->setRenderState(SoftRenderState::DestBlend, kSoftBlendOne);
             for (int i = 0; i < 40; ++i) {
                 const float a = static_cast<float>(i) * 0.37f, cx = 120 + 80 * std::cos(a),
                             cy = 160 + 120 * std::sin(a);
                 const TexVertex rotated[4] = {{cx, cy - 30, 0, 1, 0x80FFFFFFu, 0, 0},
                                               {cx + 30, cy, 0, 1, 0x8080FFFFu, 1, 0},
                                               {cx - 30, cy, 0, 1, 0x80FF80FFu, 0, 1},
                                               {cx, cy + 30, 0, 1, 0x80FFFF80u, 1, 1}};
                 rig.device->setVertexFormat(kTexFvf);
                 rig.device->drawPrimitiveUP(SoftPrimitive::TriangleStrip, 2, rotated, sizeof(TexVertex));
             }
             rig.device->setTexture(0, nullptr);
             rig.alphaBlend();
             for (int i = 0; i < 30; ++i) {
                 const float y = static_cast<float>(i) * 10.5f;
                 rig.fill4(3, y, 237, y + 17, 0x80FF0000u, 0x2000FF00u, 0xC00000FFu, 0x40FFFFFFu);
                 rig.line(0, y, 240, 320 - y, 0xFFFFFFFFu, 0xFF000000u);
             }
             rig.device->setViewport(SoftViewport{20, 50, 180, 200, 0, 1});
             rig.device->clear(kSoftClearTarget, 0xFF123456u, 1.0f, 0);
             rig.device->setViewport(SoftViewport{0, 0, 240, 320, 0, 1});
             rig.triangle({5, 5, 0, 1, 0xC0102030u}, {235, 100, 0, 1, 0x40FFFFFFu}, {40, 315, 0, 1, 0xFF00FFFFu});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint32_t> tex = texels(77, 0x40000000u);
        std::vector<std::uint32_t> pictures[3];
        const int threads[3] = {1, 3, 8};
        for (int i = 0; i < 3; ++i) {
            Rig rig(240, 320);
            choosePath();
            softSeams().rasterThreads = threads[i];
            c.scene(rig, tex);
            pictures[i] = rig.frame();
        }
        EXPECT_EQ(pictures[0], pictures[1]);
        EXPECT_EQ(pictures[0], pictures[2]);
    }
}

// The rounding of the spans' 16.16 starts and steps gives what std::llround
// gives: halves away from zero either side, the doubles either side of a
// half, and values past where a double holds fractions.
TEST(SoftRasterRounding, HalvesGoAwayFromZeroAsLlroundTakesThem)
{
    const double justBelowHalf = std::nextafter(0.5, 0.0);
    const double cases[] = {0.0,
                            -0.0,
                            0.5,
                            -0.5,
                            1.5,
                            -1.5,
                            2.5,
                            -2.5,
                            justBelowHalf,
                            -justBelowHalf,
                            std::nextafter(0.5, 1.0),
                            std::nextafter(2.5, 0.0),
                            std::nextafter(-2.5, 0.0),
                            65535.5,
                            -65536.5,
                            2147483646.5,
                            -2147483646.5,
                            4503599627370495.5,
                            4503599627370497.0,
                            -9007199254740993.0,
                            12345678.49999999};
    for (const double v : cases)
        EXPECT_EQ(rasterRoundHalfAway(v), std::llround(v)) << v;
    // Every step of 1/64 over a span of values, as colours and texel steps give them.
    for (int i = -70000; i <= 70000; ++i) {
        const double v = i / 64.0;
        ASSERT_EQ(rasterRoundHalfAway(v), std::llround(v)) << v;
    }
}

// Fills of every length up to a few blocks of eight write those pixels and
// not one either side.
TEST(SoftRasterFill, WritesExactlyTheSpan)
{
    for (int n = 0; n <= 40; ++n) {
        std::vector<std::uint32_t> row(64, 0x12345678u);
        rasterFill(row.data() + 3, n, 0xFF00A0C0u);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(row[static_cast<std::size_t>(i)], i >= 3 && i < 3 + n ? 0xFF00A0C0u : 0x12345678u)
                << "n " << n << " at " << i;
    }
}
