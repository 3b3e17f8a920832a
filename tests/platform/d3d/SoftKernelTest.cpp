// Every vector kernel set the processor runs (SSE2, AVX2, AVX-512) against
// the plain kernels, on rows chosen to be awkward for vector code: widths
// that are not whole groups, rows trimmed by texel extents, alpha 0 and 255
// next to translucent texels, each blend, alpha test and depth mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d/SoftDevice.h"
#include "platform/d3d/SoftRaster.h"
#include "SoftTestKit.h"

namespace {

using namespace softspan;

std::uint32_t next(std::uint32_t& seed)
{
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) | (seed << 16);
}

// Texels whose alpha is mostly 0, 255 or one off them, with translucent ones between.
std::uint32_t texel(std::uint32_t& seed)
{
    static constexpr std::uint32_t kAlphas[] = {0, 0, 1, 254, 255, 255, 7, 8, 128};
    const std::uint32_t r = next(seed);
    const std::uint32_t a = (r & 3) == 0 ? (r >> 8) & 0xFF : kAlphas[(r >> 2) % 9];
    return (a << 24) | (next(seed) & 0xFFFFFFu);
}

struct Case {
    const char* name;
    RasterBlend blend;
    std::uint32_t srcFactor, destFactor;
    AlphaRange alpha;
    DepthKind depth;
    bool depthWrite;
    std::uint32_t depthFunc;
    bool modulate;
    bool constSource;
    bool extents;
    std::uint32_t force;
};

constexpr AlphaRange kNoTest{};
constexpr AlphaRange kAtLeast8{true, 8, 255, false};
constexpr AlphaRange kAbove0{true, 1, 255, false};
constexpr AlphaRange kBelow128{true, 0, 127, false};
constexpr AlphaRange kNot255{true, 255, 255, true};
constexpr AlphaRange kNever{true, 1, 0, false};

const Case kCases[] = {
    {"alpha", RasterBlend::Alpha, kSoftBlendSrcAlpha, kSoftBlendInvSrcAlpha, kNoTest, DepthKind::None, false, 8, false,
     false, false, 0},
    {"alpha_test_trimmed", RasterBlend::Alpha, kSoftBlendSrcAlpha, kSoftBlendInvSrcAlpha, kAtLeast8, DepthKind::None,
     false, 8, false, false, true, 0xFF000000u},
    {"alpha_modulated", RasterBlend::Alpha, kSoftBlendSrcAlpha, kSoftBlendInvSrcAlpha, kAbove0, DepthKind::None, false,
     8, true, false, true, 0},
    {"alpha_const", RasterBlend::Alpha, kSoftBlendSrcAlpha, kSoftBlendInvSrcAlpha, kNoTest, DepthKind::None, false, 8,
     false, true, false, 0xFF000000u},
    {"additive", RasterBlend::Add, kSoftBlendSrcAlpha, kSoftBlendOne, kNoTest, DepthKind::None, false, 8, false, false,
     false, 0},
    {"additive_trimmed", RasterBlend::Add, kSoftBlendSrcAlpha, kSoftBlendOne, kAtLeast8, DepthKind::None, false, 8,
     true, false, true, 0},
    {"copy", RasterBlend::Off, kSoftBlendOne, kSoftBlendZero, kNoTest, DepthKind::None, false, 8, false, false, false,
     0xFF000000u},
    {"copy_range_test", RasterBlend::Off, kSoftBlendOne, kSoftBlendZero, kBelow128, DepthKind::None, false, 8, true,
     false, false, 0},
    {"copy_inverted_test", RasterBlend::Off, kSoftBlendOne, kSoftBlendZero, kNot255, DepthKind::None, false, 8, false,
     false, false, 0},
    {"never_passes", RasterBlend::Alpha, kSoftBlendSrcAlpha, kSoftBlendInvSrcAlpha, kNever, DepthKind::None, false, 8,
     false, false, false, 0},
    {"generic", RasterBlend::Generic, kSoftBlendOne, kSoftBlendOne, kNoTest, DepthKind::None, false, 8, true, false,
     false, 0},
    {"depth_const_less_equal", RasterBlend::Alpha, kSoftBlendSrcAlpha, kSoftBlendInvSrcAlpha, kAtLeast8,
     DepthKind::Const, true, kSoftCmpLessEqual, false, false, false, 0},
    {"depth_const_no_write", RasterBlend::Add, kSoftBlendSrcAlpha, kSoftBlendOne, kNoTest, DepthKind::Const, false,
     kSoftCmpGreater, true, false, false, 0},
    {"depth_array_less", RasterBlend::Alpha, kSoftBlendSrcAlpha, kSoftBlendInvSrcAlpha, kAbove0, DepthKind::Array, true,
     kSoftCmpLess, true, false, false, 0xFF000000u},
    {"depth_array_not_equal", RasterBlend::Off, kSoftBlendOne, kSoftBlendZero, kNoTest, DepthKind::Array, true,
     kSoftCmpNotEqual, false, false, false, 0},
    {"depth_const_source", RasterBlend::Alpha, kSoftBlendSrcAlpha, kSoftBlendInvSrcAlpha, kNoTest, DepthKind::Const,
     true, kSoftCmpEqual, false, true, false, 0},
    // Depth whose test passes everywhere: written where the alpha test lets
    // the colour through, untested; without writes not touched at all.
    {"depth_passes_alpha_test", RasterBlend::Off, kSoftBlendOne, kSoftBlendZero, kAtLeast8, DepthKind::Passes, true,
     kSoftCmpAlways, false, false, false, 0},
    {"depth_passes_blended", RasterBlend::Alpha, kSoftBlendSrcAlpha, kSoftBlendInvSrcAlpha, kAbove0, DepthKind::Passes,
     true, kSoftCmpAlways, true, false, true, 0},
    {"depth_passes_every_pixel", RasterBlend::Add, kSoftBlendSrcAlpha, kSoftBlendOne, kNoTest, DepthKind::Passes, true,
     kSoftCmpAlways, false, false, false, 0},
    {"depth_passes_no_write", RasterBlend::Alpha, kSoftBlendSrcAlpha, kSoftBlendInvSrcAlpha, kBelow128,
     DepthKind::Passes, false, kSoftCmpAlways, false, false, false, 0},
    {"depth_passes_const_source", RasterBlend::Off, kSoftBlendOne, kSoftBlendZero, kNoTest, DepthKind::Passes, true,
     kSoftCmpAlways, false, true, false, 0},
};

// The results of one kernel run: the target and the depth surface.
struct Result {
    std::vector<std::uint32_t> dst, depth;
    bool operator==(const Result&) const = default;
};

// Rows of the given width inside a wider surface, so that a write past
// either end of a row shows in the guard pixels around it.
Result run(const KernelSet& set, const Case& c, int width, int rows, std::uint32_t seed)
{
    constexpr int kGuard = 19;
    const int pitch = width + 2 * kGuard;
    std::vector<std::uint32_t> dst(static_cast<std::size_t>(pitch) * (rows + 2)), src(dst.size()), depth(dst.size()),
        zvals(static_cast<std::size_t>(width));
    for (auto& p : dst)
        p = next(seed) | c.force;
    for (auto& p : src)
        p = texel(seed);
    // Depths near the tested value, so each comparison goes both ways.
    for (auto& z : depth)
        z = 1000 + next(seed) % 5;
    for (auto& z : zvals)
        z = 1000 + next(seed) % 5;
    // Per row: first and one past the last texel with alpha above 0.
    std::vector<std::uint16_t> extents(static_cast<std::size_t>(2 * rows));
    const int base = 3;
    for (int r = 0; r < rows; ++r) {
        std::uint32_t* row = src.data() + static_cast<std::size_t>(r + 1) * pitch + kGuard;
        // Clear runs at both ends of the row, of changing lengths.
        const int lead = std::min(width, (r * 5) % 23), trail = std::min(width - lead, (r * 3) % 11);
        for (int i = 0; i < lead; ++i)
            row[i] &= 0x00FFFFFFu;
        for (int i = width - trail; i < width; ++i)
            row[i] &= 0x00FFFFFFu;
        int first = width, last = 0;
        for (int i = 0; i < width; ++i)
            if (row[i] >> 24) {
                first = std::min(first, i);
                last = i + 1;
            }
        if (first >= last)
            first = last = 0;
        extents[2 * static_cast<std::size_t>(r)] = static_cast<std::uint16_t>(first + base);
        extents[2 * static_cast<std::size_t>(r) + 1] = static_cast<std::uint16_t>(last + base);
    }
    KernelArgs a;
    a.blend = c.blend;
    a.dst = dst.data() + pitch + kGuard;
    a.dstPitch = pitch;
    a.src = c.constSource ? nullptr : src.data() + pitch + kGuard;
    a.srcPitch = pitch;
    a.constSrc = 0x80C08040u;
    a.modulate = c.modulate ? 0xC0FF8020u : 0xFFFFFFFFu;
    a.n = width;
    a.rows = rows;
    a.srcFactor = c.srcFactor;
    a.destFactor = c.destFactor;
    a.force = c.force;
    a.alpha = c.alpha;
    a.depthRow = c.depth != DepthKind::None ? depth.data() + pitch + kGuard : nullptr;
    a.depthPitch = pitch;
    a.zvals = c.depth == DepthKind::Array ? zvals.data() : nullptr;
    a.z = 1002;
    a.depthFunc = c.depthFunc;
    a.prefetchSource = true;
    a.extents = c.extents ? extents.data() : nullptr;
    a.extentBase = base;
    set.pickWrite(c.blend, c.alpha, c.depth, c.depthWrite, c.modulate && !c.constSource, c.constSource)(a);
    return {dst, depth};
}

TEST(SoftKernels, EveryVectorSetMatchesThePlainKernels)
{
    const std::vector<NamedKernels> sets = availableKernels();
    ASSERT_GE(sets.size(), 1u);
    ASSERT_STREQ(sets[0].name, "plain");
    // Below, at and just past one, two and four groups of every width.
    const int widths[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 100};
    for (std::size_t s = 1; s < sets.size(); ++s)
        for (const Case& c : kCases)
            for (const int width : widths) {
                const int rows = c.depth == DepthKind::Array ? 1 : 7;
                const std::uint32_t seed = static_cast<std::uint32_t>(width * 7919 + 17);
                EXPECT_EQ(run(*sets[s].set, c, width, rows, seed), run(*sets[0].set, c, width, rows, seed))
                    << sets[s].name << " " << c.name << " width " << width;
            }
}

TEST(SoftKernels, ModulateMatchesThePlainKernels)
{
    const std::vector<NamedKernels> sets = availableKernels();
    for (const int n : {1, 7, 8, 15, 16, 17, 33, 64, 70}) {
        std::uint32_t seed = static_cast<std::uint32_t>(n);
        std::vector<std::uint32_t> texels(static_cast<std::size_t>(n)), colours(texels.size());
        for (std::size_t i = 0; i < texels.size(); ++i) {
            texels[i] = texel(seed);
            colours[i] = i % 3 == 0 ? 0xFFFFFFFFu : (i % 3 == 1 ? 0u : next(seed));
        }
        std::vector<std::uint32_t> wantConst(texels.size()), want(texels.size());
        sets[0].set->modulateConst(wantConst.data(), texels.data(), n, 0x80FF0001u);
        sets[0].set->modulate(want.data(), texels.data(), colours.data(), n);
        for (std::size_t s = 1; s < sets.size(); ++s) {
            std::vector<std::uint32_t> gotConst(texels.size()), got(texels.size());
            sets[s].set->modulateConst(gotConst.data(), texels.data(), n, 0x80FF0001u);
            sets[s].set->modulate(got.data(), texels.data(), colours.data(), n);
            EXPECT_EQ(gotConst, wantConst) << sets[s].name << " n " << n;
            EXPECT_EQ(got, want) << sets[s].name << " n " << n;
        }
    }
}

} // namespace

namespace {

using softtest::Rig;

struct SpriteCase {
    const char* name;
    bool additive;
    bool alphaTest;
    bool depth;
    std::uint32_t colour;
};

// Sprites drawn one texel to a pixel (the device's fast rectangle path) at
// odd sizes, over every edge of the target and of the viewport, with clear
// and opaque texels; the vector kernels must give the plain path's picture.
TEST(SoftKernels, OneToOneSpritesMatchThePlainPath)
{
    const SpriteCase cases[] = {
        {"alpha", false, false, false, 0xFFFFFFFFu},     {"alpha_test", false, true, false, 0xFFFFFFFFu},
        {"alpha_depth", false, true, true, 0xFFFFFFFFu}, {"additive", true, false, false, 0xFFFFFFFFu},
        {"modulated", false, true, false, 0xA0FF80C0u},  {"additive_modulated", true, true, true, 0x80FFFFFFu},
    };
    struct Sprite {
        float x, y;
        int w, h;
    };
    // Inside, across each edge, beyond a corner, and at sizes of no whole group.
    const Sprite sprites[] = {{3, 2, 33, 17},  {-9, 5, 17, 31}, {60, -7, 15, 15}, {71, 30, 31, 9},
                              {20, 50, 1, 16}, {-5, -5, 16, 1}, {40, 20, 64, 33}, {66, 52, 13, 29}};
    for (const SpriteCase& c : cases) {
        auto draw = [&](bool scalar) {
            Rig rig(83, 61);
            softSeams().scalarOnly = scalar;
            // A soft-edged texture with clear rows and columns at its borders.
            std::vector<std::uint32_t> tex(64 * 64);
            std::uint32_t seed = 4242;
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x) {
                    const int d = std::min(std::min(x, 63 - x), std::min(y, 63 - y));
                    const std::uint32_t a = d < 3 ? 0u : (d < 9 ? static_cast<std::uint32_t>(d * 28) : 255u);
                    tex[static_cast<std::size_t>(y * 64 + x)] = (a << 24) | (next(seed) & 0xFFFFFFu);
                }
            rig.device->setTexture(0, rig.texture(64, 64, tex));
            rig.device->setRenderState(SoftRenderState::AlphaBlendEnable, 1);
            rig.device->setRenderState(SoftRenderState::SrcBlend, kSoftBlendSrcAlpha);
            rig.device->setRenderState(SoftRenderState::DestBlend, c.additive ? kSoftBlendOne : kSoftBlendInvSrcAlpha);
            rig.device->setRenderState(SoftRenderState::AlphaTestEnable, c.alphaTest ? 1 : 0);
            rig.device->setRenderState(SoftRenderState::AlphaFunc, kSoftCmpGreaterEqual);
            rig.device->setRenderState(SoftRenderState::AlphaRef, 8);
            rig.device->setRenderState(SoftRenderState::ZEnable, c.depth ? 1 : 0);
            rig.device->setRenderState(SoftRenderState::ZFunc, kSoftCmpLessEqual);
            auto all = [&] {
                int i = 0;
                for (const Sprite& s : sprites) {
                    // Texel centres on pixel centres: the half-pixel shift.
                    const float x0 = s.x - 0.5f, y0 = s.y - 0.5f;
                    const float u0 = static_cast<float>(i % 3) / 64.0f, v0 = static_cast<float>(i % 5) / 64.0f;
                    rig.quad(x0, y0, x0 + static_cast<float>(s.w), y0 + static_cast<float>(s.h), u0, v0,
                             u0 + static_cast<float>(s.w) / 64.0f, v0 + static_cast<float>(s.h) / 64.0f, c.colour,
                             0.25f + 0.05f * static_cast<float>(i % 4));
                    ++i;
                }
            };
            all();
            // Again through a viewport whose edges cut the sprites.
            const SoftViewport cut{7, 9, 50, 40, 0, 1};
            EXPECT_EQ(rig.device->setViewport(cut), SoftResult::Ok);
            all();
            return rig.frame();
        };
        const std::vector<std::uint32_t> plain = draw(true);
        EXPECT_EQ(draw(false), plain) << c.name;
        // The case draws something: not every pixel is the clear colour.
        EXPECT_NE(std::count(plain.begin(), plain.end(), 0xFF000000u), static_cast<std::ptrdiff_t>(plain.size()))
            << c.name;
    }
}

// A small texture drawn turned and filtered (from its bilinear blocks on the
// vector path), then written again through a lock and drawn with no state
// changed in between: the second draw shows the new texels, as the plain
// path, which reads the texels themselves, shows them.
TEST(SoftKernels, AFilteredTextureWrittenAgainDrawsItsNewTexels)
{
    auto texels = [](std::uint32_t seed) {
        std::vector<std::uint32_t> t(32 * 32);
        for (auto& x : t)
            x = next(seed) | 0xFF000000u;
        return t;
    };
    auto draw = [&](bool scalar) {
        Rig rig(64, 48);
        softSeams().scalarOnly = scalar;
        std::shared_ptr<SoftTexture> tex = rig.texture(32, 32, texels(11));
        rig.device->setTexture(0, tex);
        rig.device->setVertexFormat(softtest::kTexFvf);
        auto turned = [&](float cx, float cy) {
            const float c = 0.8f, s = 0.6f, h = 12.0f;
            const softtest::TexVertex v[4] = {{cx - h * c + h * s, cy - h * s - h * c, 0, 1, 0xFFFFFFFFu, 0, 0},
                                              {cx + h * c + h * s, cy + h * s - h * c, 0, 1, 0xFFFFFFFFu, 1, 0},
                                              {cx - h * c - h * s, cy - h * s + h * c, 0, 1, 0xFFFFFFFFu, 0, 1},
                                              {cx + h * c - h * s, cy + h * s + h * c, 0, 1, 0xFFFFFFFFu, 1, 1}};
            EXPECT_EQ(rig.device->drawPrimitiveUP(SoftPrimitive::TriangleStrip, 2, v, sizeof v[0]), SoftResult::Ok);
        };
        turned(18, 24);
        const std::vector<std::uint32_t> again = texels(12);
        SoftLockedRect lr;
        EXPECT_EQ(tex->lockRect(0, lr, nullptr, 0), SoftResult::Ok);
        for (int y = 0; y < 32; ++y)
            std::copy_n(again.data() + y * 32, 32,
                        reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(lr.bits) + y * lr.pitch));
        EXPECT_EQ(tex->unlockRect(0), SoftResult::Ok);
        turned(46, 24);
        return rig.frame();
    };
    const std::vector<std::uint32_t> plain = draw(true);
    EXPECT_EQ(draw(false), plain);
    // Both draws show: the pixels at their centres are not the clear colour.
    EXPECT_NE(plain[24 * 64 + 18], 0xFF000000u);
    EXPECT_NE(plain[24 * 64 + 46], 0xFF000000u);
}

} // namespace

namespace {

// A power-of-two texture of texel()s drawn from seed, and the same texture
// with its bilinear blocks.
struct FilterTexture {
    std::vector<std::uint32_t> texels, blocks;
    RasterTexture plain, blocked;
    FilterTexture(int width, int height, std::uint32_t& seed)
        : texels(static_cast<std::size_t>(width) * height), blocks(texels.size() * 4)
    {
        for (auto& t : texels)
            t = texel(seed);
        plain.texels = texels.data();
        plain.width = width;
        plain.height = height;
        plain.widthMask = static_cast<std::uint32_t>(width - 1);
        plain.heightMask = static_cast<std::uint32_t>(height - 1);
        plain.pow2 = true;
        rasterBilinearBlocks(texels.data(), width, height, blocks.data());
        blocked = plain;
        blocked.blocks = blocks.data();
    }
    FilterTexture(const FilterTexture&) = delete;
    FilterTexture& operator=(const FilterTexture&) = delete;
};

// Scaled, shrunk, rotated and wrapping steps over textures of several
// power-of-two sizes, at lengths that end inside a group: the vector
// bilinear spans, from the texels and from the texture's bilinear blocks,
// must give the plain one's texels. The slight turns (t moving less than
// two texels over a group of eight or sixteen, s by up to two texels either
// way) cross one or two texel rows inside a group, wrap at the texture's
// last row and column, and step up as well as down.
TEST(SoftKernels, BilinearSpansMatchThePlainKernels)
{
    const std::vector<NamedKernels> sets = availableKernels();
    struct Steps {
        std::int32_t ds, dt;
    };
    const Steps steps[] = {{0x10000, 0},       {0x8123, 0},         {0x2F000, 0},      {0xB505, 0x7A3F},
                           {-0x9E37, 0x4000},  {0, -0x10001},       {0x7FFF0000, 3},   {-1, 0x123456},
                           {0xFC00, 0x1234},   {0xF000, 0xF00},     {0x1F000, -0xE00}, {0x10000, 1},
                           {0x20000, -0x2491}, {0, 0x1000},         {0x12000, 0},      {0x13000, 0x800},
                           {0x9000, 0x3800},   {-0x1F000, -0x2000}, {0x6000, 0x2000},  {-0x8000, 0x100}};
    const int sizes[][2] = {{1, 1}, {2, 8}, {16, 16}, {64, 4}, {128, 256}, {32, 1}, {32, 2}};
    for (const auto& size : sizes) {
        std::uint32_t seed = static_cast<std::uint32_t>(size[0] * 31 + size[1]);
        const FilterTexture made(size[0], size[1], seed);
        const RasterTexture &tx = made.plain, &blocked = made.blocked;
        for (const Steps& st : steps)
            for (const int n : {1, 3, 4, 7, 8, 9, 16, 17, 31, 33, 70}) {
                const std::uint32_t s = next(seed), t = next(seed);
                std::vector<std::uint32_t> want(static_cast<std::size_t>(n) + 1, 0xDEADBEEFu), got(want);
                // The plain filter reads the texels whatever the texture holds.
                sets[0].set->bilinear(blocked, s, t, st.ds, st.dt, n, want.data());
                sets[0].set->bilinear(tx, s, t, st.ds, st.dt, n, got.data());
                EXPECT_EQ(got, want) << "plain " << size[0] << "x" << size[1];
                for (std::size_t k = 1; k < sets.size(); ++k)
                    for (const RasterTexture* from : {&tx, &blocked}) {
                        std::fill(got.begin(), got.end(), 0xDEADBEEFu);
                        sets[k].set->bilinear(*from, s, t, st.ds, st.dt, n, got.data());
                        EXPECT_EQ(got, want) << sets[k].name << (from == &tx ? "" : " blocks") << " " << size[0] << "x"
                                             << size[1] << " ds " << st.ds << " dt " << st.dt << " n " << n;
                    }
            }
    }
}

// Two runs of one row (a quad's halves, each from its own start):
// every set's two-run filter writes what the plain filter gives each run,
// where the runs meet inside a group, on a group's edge, or with one of
// them shorter than what is left of the group or empty, the second run starting
// where the first leads, a little off it, or anywhere.
TEST(SoftKernels, TwoRunsMatchThePlainFilterOfEach)
{
    const std::vector<NamedKernels> sets = availableKernels();
    struct Steps {
        std::int32_t ds, dt;
    };
    const Steps steps[] = {{0x10000, 0},      {0x8123, 0},      {0x2F000, 0},     {0xB505, 0x7A3F},
                           {-0x9E37, 0x4000}, {0xFC00, 0x1234}, {0xF000, -0xF00}, {0x1F000, -0xE00},
                           {0x13000, 0x800},  {0, 0x1000},      {-0xB505, 0xC00}, {-0x8000, 0}};
    const int sizes[][2] = {{1, 1}, {16, 16}, {64, 4}, {128, 256}, {32, 2}};
    const int lengths[] = {0, 1, 3, 7, 8, 9, 15, 16, 17, 33};
    for (const auto& size : sizes) {
        std::uint32_t seed = static_cast<std::uint32_t>(size[0] * 13 + size[1]);
        const FilterTexture made(size[0], size[1], seed);
        const RasterTexture &tx = made.plain, &blocked = made.blocked;
        for (const Steps& st : steps)
            for (const int n1 : lengths)
                for (const int n2 : lengths)
                    for (int start = 0; start < 3; ++start) {
                        const std::uint32_t s1 = next(seed), t1 = next(seed);
                        const std::uint32_t led1 = s1 + static_cast<std::uint32_t>(st.ds) * n1;
                        const std::uint32_t led2 = t1 + static_cast<std::uint32_t>(st.dt) * n1;
                        const std::uint32_t off = next(seed) % 5 - 2;
                        const std::uint32_t s2 = start == 0 ? led1 : start == 1 ? led1 + off : next(seed);
                        const std::uint32_t t2 = start == 0 ? led2 : start == 1 ? led2 - off : next(seed);
                        std::vector<std::uint32_t> want(static_cast<std::size_t>(n1 + n2) + 1, 0xDEADBEEFu), got(want);
                        sets[0].set->bilinear(tx, s1, t1, st.ds, st.dt, n1, want.data());
                        sets[0].set->bilinear(tx, s2, t2, st.ds, st.dt, n2, want.data() + n1);
                        for (const NamedKernels& k : sets)
                            for (const RasterTexture* from : {&tx, &blocked}) {
                                std::fill(got.begin(), got.end(), 0xDEADBEEFu);
                                k.set->bilinearTwo(*from, s1, t1, n1, s2, t2, n2, st.ds, st.dt, got.data());
                                ASSERT_EQ(got, want) << k.name << (from == &tx ? "" : " blocks") << " " << size[0]
                                                     << "x" << size[1] << " ds " << st.ds << " dt " << st.dt << " n "
                                                     << n1 << " + " << n2 << " start " << start;
                            }
                    }
    }
}

// The bilinear filter in two passes: every set's horizontal pass along a
// texel row is the plain filter's span with no fraction in t, and its mix
// of two such rows (the row of t and the next, wrapped) is the plain
// filter's span at t, over sizes, steps and lengths that end inside a group.
TEST(SoftKernels, TheFiltersTwoPassesMatchThePlainFilter)
{
    const std::vector<NamedKernels> sets = availableKernels();
    const std::int32_t steps[] = {0x10000, 0x8123, 0xC205, 0xCCCD, 0x2F000, 0x1FFFF, 0x20000, 0x4000, 0, -0x9E37};
    const int sizes[][2] = {{2, 2}, {16, 16}, {64, 4}, {128, 256}, {512, 128}};
    for (const auto& size : sizes) {
        std::uint32_t seed = static_cast<std::uint32_t>(size[0] * 17 + size[1]);
        const FilterTexture made(size[0], size[1], seed);
        const RasterTexture &tx = made.plain, &blocked = made.blocked;
        for (const std::int32_t ds : steps)
            for (const int n : {1, 3, 7, 8, 9, 16, 17, 31, 33, 70, 95}) {
                const std::uint32_t s = next(seed), t = next(seed);
                const std::uint32_t y0 = (t >> 16) & tx.heightMask, y1 = (y0 + 1) & tx.heightMask;
                std::vector<std::uint32_t> onRow(static_cast<std::size_t>(n) + 1, 0xDEADBEEFu), mixed(onRow);
                sets[0].set->bilinear(tx, s, t & 0xFFFF0000u, ds, 0, n, onRow.data());
                sets[0].set->bilinear(tx, s, t, ds, 0, n, mixed.data());
                for (const NamedKernels& k : sets)
                    for (const RasterTexture* from : {&tx, &blocked}) {
                        // The passes' rows with the room lerpRows may read past n.
                        std::vector<std::uint32_t> a(static_cast<std::size_t>(n) + 16, 0xDEADBEEFu), b(a);
                        k.set->bilinearRow(*from, s, y0 << 16, ds, n, a.data());
                        std::vector<std::uint32_t> got(a.begin(), a.begin() + n);
                        got.push_back(0xDEADBEEFu);
                        EXPECT_EQ(got, onRow)
                            << k.name << " row " << size[0] << "x" << size[1] << " ds " << ds << " n " << n;
                        k.set->bilinearRow(*from, s, y1 << 16, ds, n, b.data());
                        std::fill(got.begin(), got.end(), 0xDEADBEEFu);
                        k.set->lerpRows(got.data(), a.data(), b.data(), n, (t >> 8) & 0xFF);
                        EXPECT_EQ(got, mixed)
                            << k.name << " mixed " << size[0] << "x" << size[1] << " ds " << ds << " n " << n;
                    }
            }
    }
}

// Sprites drawn larger than their texels (cards, backdrops), stretched
// more one way than the other, at fractional positions and over the
// target's edges, filtered, blended, added or drawn opaque, in one colour or
// shaded from their corners: the vector path (which filters such rows in two
// passes) must give the plain path's picture.
TEST(SoftKernels, MagnifiedSpritesMatchThePlainPath)
{
    struct Sprite {
        float x, y, w, h; // pixels
        float tw, th;     // texels covered
    };
    const Sprite sprites[] = {{3.3f, 2.7f, 95, 95, 72, 36},   {-9.5f, 5.25f, 40, 61, 40, 61},
                              {20.1f, 30.6f, 33, 20, 31, 3},  {50.5f, 40.5f, 64, 64, 63.5f, 64},
                              {60.8f, -7.1f, 30, 45, 29, 22}, {10, 10, 17, 90, 17, 45}};
    struct Corners {
        std::uint32_t c[4]; // top left, top right, bottom left, bottom right
    };
    // One colour, or a shading whose corners sum alike across each diagonal
    // (a rectangle's, which the pixel pipeline steps along its rows).
    const Corners colours[] = {{{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}},
                               {{0xFF203040u, 0xFF203040u, 0xFF203040u, 0xFF203040u}},
                               {{0x80FFA040u, 0x80FFA040u, 0x80FFA040u, 0x80FFA040u}},
                               {{0xFF4080C0u, 0x20C08040u, 0xFF4080C0u, 0x20C08040u}},
                               {{0x80102030u, 0xA0304050u, 0xC0506070u, 0xE0708090u}}};
    enum class Mode { Alpha, Additive, Opaque };
    for (const Mode mode : {Mode::Alpha, Mode::Additive, Mode::Opaque})
        for (const Corners& colour : colours) {
            auto draw = [&](bool scalar) {
                Rig rig(83, 61);
                softSeams().scalarOnly = scalar;
                std::vector<std::uint32_t> tex(128 * 64);
                std::uint32_t seed = 777;
                for (auto& t : tex)
                    t = texel(seed);
                rig.device->setTexture(0, rig.texture(128, 64, tex));
                rig.device->setRenderState(SoftRenderState::AlphaBlendEnable, mode == Mode::Opaque ? 0 : 1);
                rig.device->setRenderState(SoftRenderState::SrcBlend, kSoftBlendSrcAlpha);
                rig.device->setRenderState(SoftRenderState::DestBlend,
                                           mode == Mode::Additive ? kSoftBlendOne : kSoftBlendInvSrcAlpha);
                rig.device->setVertexFormat(softtest::kTexFvf);
                int i = 0;
                for (const Sprite& s : sprites) {
                    const float u0 = static_cast<float>(i * 7 % 50) / 128.0f, v0 = static_cast<float>(i % 5) / 64.0f;
                    const float u1 = u0 + s.tw / 128.0f, v1 = v0 + s.th / 64.0f;
                    const softtest::TexVertex v[4] = {{s.x, s.y, 0, 1, colour.c[0], u0, v0},
                                                      {s.x + s.w, s.y, 0, 1, colour.c[1], u1, v0},
                                                      {s.x, s.y + s.h, 0, 1, colour.c[2], u0, v1},
                                                      {s.x + s.w, s.y + s.h, 0, 1, colour.c[3], u1, v1}};
                    EXPECT_EQ(rig.device->drawPrimitiveUP(SoftPrimitive::TriangleStrip, 2, v, sizeof v[0]),
                              SoftResult::Ok);
                    ++i;
                }
                return rig.frame();
            };
            const std::vector<std::uint32_t> plain = draw(true);
            EXPECT_EQ(draw(false), plain)
                << static_cast<int>(mode) << " " << std::hex << colour.c[0] << " " << colour.c[3];
            EXPECT_NE(std::count(plain.begin(), plain.end(), 0xFF000000u), static_cast<std::ptrdiff_t>(plain.size()));
        }
}

// Sprites drawn larger than their texels (a backdrop's bands), shaded from
// their corners or in one colour, with the alpha test on or off, over
// texels all opaque, some clear, or in rows of one value each (a gradient,
// some of its rows not), opaque or blended, writing depth with a test that
// always passes (as given, or as the queue draws a sprite that covers what
// is under it) or not writing it, onto a depth surface as large as the
// target or smaller: the vector path (which leaves out the tests that pass
// at every pixel, writing the depth apart, and writes a row of one colour
// as such) must give the plain path's colours and depths.
TEST(SoftKernels, MagnifiedBandsWriteThePlainPathsColoursAndDepths)
{
    enum class Texels { Opaque, SomeClear, Gradient };
    struct Case {
        const char* name;
        std::uint32_t zFunc;
        bool zWrite, alphaTest;
        Texels texels;
        bool smallDepth, blend;
        // What the stage takes from the texture alone (1 colour, 2 alpha);
        // the rest it modulates by the vertices' colour.
        int fromTexture = 0;
    };
    const Case cases[] = {
        {"always_tested", kSoftCmpAlways, true, true, Texels::Opaque, false, false},
        {"always_untested_clear_texels", kSoftCmpAlways, true, false, Texels::SomeClear, false, false},
        {"always_tested_clear_texels", kSoftCmpAlways, true, true, Texels::SomeClear, false, false},
        {"always_no_depth_write", kSoftCmpAlways, false, true, Texels::Opaque, false, false},
        {"less_equal_covering", kSoftCmpLessEqual, true, true, Texels::Opaque, false, false},
        {"always_small_depth", kSoftCmpAlways, true, true, Texels::Opaque, true, false},
        {"less_equal_small_depth", kSoftCmpLessEqual, true, true, Texels::Opaque, true, false},
        {"gradient_always", kSoftCmpAlways, true, true, Texels::Gradient, false, false},
        {"gradient_less_equal_small_depth", kSoftCmpLessEqual, true, false, Texels::Gradient, true, false},
        {"gradient_blended_tested", kSoftCmpLessEqual, true, true, Texels::Gradient, false, true},
        {"gradient_blended_no_depth_write", kSoftCmpLessEqual, false, false, Texels::Gradient, true, true},
        {"gradient_blended_texture_only", kSoftCmpLessEqual, false, false, Texels::Gradient, false, true, 3},
        {"gradient_blended_colour_from_texture", kSoftCmpLessEqual, false, false, Texels::Gradient, false, true, 1},
    };
    struct Sprite {
        float x, y, w, h, tw, th, z;
    };
    // The first covers the target (and the depth surface), as a backdrop does.
    const Sprite sprites[] = {{-0.5f, -0.5f, 83, 61, 20, 30, 0.5f},
                              {3.3f, 2.7f, 50, 40, 30, 12, 0.25f},
                              {-9.5f, 25.25f, 40, 30, 11, 29, 0.75f},
                              {45.5f, 20.5f, 44, 44, 33, 16, 0.5f}};
    const std::uint32_t corners[][4] = {
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}, {0xFF4080C0u, 0xFFC08040u, 0xFF4080C0u, 0xFFC08040u},
        {0xFF102030u, 0xFF304050u, 0xFF506070u, 0xFF708090u}, {0xFF4080C0u, 0xFF4080C0u, 0xFFC08040u, 0xFFC08040u},
        {0xC04080C0u, 0xC04080C0u, 0x80C08040u, 0x80C08040u}, {0xC0806040u, 0xC0806040u, 0xC0806040u, 0xC0806040u}};
    for (const Case& c : cases)
        for (const auto& colour : corners) {
            std::vector<float> depths;
            auto draw = [&](bool scalar) {
                Rig rig(83, 61);
                softSeams().scalarOnly = scalar;
                std::shared_ptr<SoftSurface> small;
                if (c.smallDepth) {
                    EXPECT_EQ(rig.device->createDepthStencilSurface(40, 30, SoftFormat::D24S8, small), SoftResult::Ok);
                    std::shared_ptr<SoftSurface> bb;
                    rig.device->getBackBuffer(0, bb);
                    EXPECT_EQ(rig.device->setRenderTarget(bb, small), SoftResult::Ok);
                    rig.device->clear(kSoftClearZBuffer, 0, 1.0f, 0);
                }
                std::vector<std::uint32_t> tex(64 * 32);
                std::uint32_t seed = 4711;
                for (std::size_t i = 0; i < tex.size(); ++i) {
                    std::uint32_t& t = tex[i];
                    t = next(seed);
                    if (c.texels == Texels::Gradient && i % 64 != 0 && i / 64 % 7 != 3)
                        t = tex[i - 1]; // rows of one value, but every seventh
                    else if (c.texels == Texels::Gradient)
                        t = (t & 0x00FFFFFFu) | (c.blend ? texel(seed) & 0xFF000000u : 0xFF000000u);
                    else
                        t = c.texels == Texels::SomeClear && (t >> 28) == 0 ? t & 0x00FFFFFFu : t | 0xFF000000u;
                }
                rig.device->setTexture(0, rig.texture(64, 32, tex));
                if (c.blend)
                    rig.alphaBlend();
                rig.device->setRenderState(SoftRenderState::AlphaTestEnable, c.alphaTest ? 1 : 0);
                rig.device->setRenderState(SoftRenderState::AlphaFunc, kSoftCmpGreaterEqual);
                rig.device->setRenderState(SoftRenderState::AlphaRef, 8);
                rig.device->setRenderState(SoftRenderState::ZEnable, 1);
                rig.device->setRenderState(SoftRenderState::ZWriteEnable, c.zWrite ? 1 : 0);
                rig.device->setRenderState(SoftRenderState::ZFunc, c.zFunc);
                if (c.fromTexture & 1) {
                    rig.device->setTextureStageState(0, SoftStageState::ColorOp, kSoftTopSelectArg1);
                    rig.device->setTextureStageState(0, SoftStageState::ColorArg1, kSoftTaTexture);
                }
                if (c.fromTexture & 2) {
                    rig.device->setTextureStageState(0, SoftStageState::AlphaOp, kSoftTopSelectArg1);
                    rig.device->setTextureStageState(0, SoftStageState::AlphaArg1, kSoftTaTexture);
                }
                rig.device->setVertexFormat(softtest::kTexFvf);
                int i = 0;
                for (const Sprite& s : sprites) {
                    const float u0 = static_cast<float>(i * 7 % 20) / 64.0f, v0 = static_cast<float>(i % 3) / 32.0f;
                    const float u1 = u0 + s.tw / 64.0f, v1 = v0 + s.th / 32.0f;
                    const softtest::TexVertex v[4] = {{s.x, s.y, s.z, 1, colour[0], u0, v0},
                                                      {s.x + s.w, s.y, s.z, 1, colour[1], u1, v0},
                                                      {s.x, s.y + s.h, s.z, 1, colour[2], u0, v1},
                                                      {s.x + s.w, s.y + s.h, s.z, 1, colour[3], u1, v1}};
                    EXPECT_EQ(rig.device->drawPrimitiveUP(SoftPrimitive::TriangleStrip, 2, v, sizeof v[0]),
                              SoftResult::Ok);
                    ++i;
                }
                std::vector<std::uint32_t> frame = rig.frame();
                depths.clear();
                for (int y = 0; y < (c.smallDepth ? 30 : 61); ++y)
                    for (int x = 0; x < (c.smallDepth ? 40 : 83); ++x)
                        depths.push_back(rig.depthAt(x, y));
                return frame;
            };
            const std::vector<std::uint32_t> plain = draw(true);
            const std::vector<float> plainDepths = depths;
            EXPECT_EQ(draw(false), plain) << c.name << " " << std::hex << colour[1];
            EXPECT_EQ(depths, plainDepths) << c.name << " " << std::hex << colour[1];
            // Something is drawn, and depth written where the case writes it.
            EXPECT_NE(std::count(plain.begin(), plain.end(), 0xFF000000u), static_cast<std::ptrdiff_t>(plain.size()));
            if (c.zWrite) {
                EXPECT_NE(std::count(plainDepths.begin(), plainDepths.end(), 1.0f),
                          static_cast<std::ptrdiff_t>(plainDepths.size()))
                    << c.name;
            }
        }
}

// Soft round particles turned at many angles, their clear corners over the
// picture, filtered, alpha-blended, added, alpha-tested and with depth
// written or not: the vector path (which leaves out the ends of rows whose
// texels are all clear where that changes nothing) must give the plain
// path's picture and depth.
TEST(SoftKernels, TurnedParticlesWithClearCornersMatchThePlainPath)
{
    struct Case {
        const char* name;
        bool additive, alphaTest, depthWrite;
    };
    const Case cases[] = {{"alpha", false, false, false},
                          {"additive", true, false, false},
                          {"additive_depth", true, false, true},
                          {"alpha_test_depth", false, true, true},
                          {"alpha_depth_test_only", false, false, false}};
    for (const Case& c : cases) {
        auto draw = [&](bool scalar) {
            Rig rig(83, 61);
            softSeams().scalarOnly = scalar;
            std::vector<std::uint32_t> tex(32 * 32);
            std::uint32_t seed = 99;
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x) {
                    const float dx = static_cast<float>(x) - 15.5f, dy = static_cast<float>(y) - 15.5f;
                    const float d = std::sqrt(dx * dx + dy * dy);
                    const std::uint32_t a = d > 12 ? 0u : static_cast<std::uint32_t>(255 * (12 - d) / 12);
                    tex[static_cast<std::size_t>(y * 32 + x)] = (a << 24) | (next(seed) & 0xFFFFFFu);
                }
            rig.device->setTexture(0, rig.texture(32, 32, tex));
            rig.device->setRenderState(SoftRenderState::AlphaBlendEnable, 1);
            rig.device->setRenderState(SoftRenderState::SrcBlend, kSoftBlendSrcAlpha);
            rig.device->setRenderState(SoftRenderState::DestBlend, c.additive ? kSoftBlendOne : kSoftBlendInvSrcAlpha);
            rig.device->setRenderState(SoftRenderState::AlphaTestEnable, c.alphaTest ? 1 : 0);
            rig.device->setRenderState(SoftRenderState::AlphaFunc, kSoftCmpGreaterEqual);
            rig.device->setRenderState(SoftRenderState::AlphaRef, 1);
            rig.device->setRenderState(SoftRenderState::ZEnable, 1);
            rig.device->setRenderState(SoftRenderState::ZWriteEnable, c.depthWrite ? 1 : 0);
            rig.device->setRenderState(SoftRenderState::ZFunc, kSoftCmpLessEqual);
            rig.device->setVertexFormat(softtest::kTexFvf);
            for (int i = 0; i < 24; ++i) {
                const float angle = 0.27f * static_cast<float>(i), size = 6.0f + static_cast<float>(i % 7) * 4.5f;
                const float cx = static_cast<float>((i * 37) % 90) - 4.0f,
                            cy = static_cast<float>((i * 23) % 68) - 3.0f;
                const float ca = std::cos(angle) * size, sa = std::sin(angle) * size;
                const std::uint32_t colour = i % 3 == 0 ? 0xFFFFFFFFu : 0xC080FF40u;
                const float z = 0.1f + 0.03f * static_cast<float>(i % 9);
                const softtest::TexVertex v[4] = {{cx - ca + sa, cy - sa - ca, z, 1, colour, 0, 0},
                                                  {cx + ca + sa, cy + sa - ca, z, 1, colour, 1, 0},
                                                  {cx - ca - sa, cy - sa + ca, z, 1, colour, 0, 1},
                                                  {cx + ca - sa, cy + sa + ca, z, 1, colour, 1, 1}};
                EXPECT_EQ(rig.device->drawPrimitiveUP(SoftPrimitive::TriangleStrip, 2, v, sizeof(softtest::TexVertex)),
                          SoftResult::Ok);
            }
            std::vector<std::uint32_t> out = rig.frame();
            for (int y = 0; y < 61; ++y)
                for (int x = 0; x < 83; ++x)
                    out.push_back(static_cast<std::uint32_t>(rig.depthAt(x, y) * 1e6f));
            return out;
        };
        const std::vector<std::uint32_t> plain = draw(true);
        EXPECT_EQ(draw(false), plain) << c.name;
    }
}

// Colour steps up and down through both clamps, flat and steep, at lengths
// that end inside a group.
TEST(SoftKernels, GouraudSpansMatchThePlainKernels)
{
    const std::vector<NamedKernels> sets = availableKernels();
    struct Ramp {
        std::int32_t start, step;
    };
    const Ramp ramps[] = {{0, 0x8000},   {255 << 16, -0x23456},  {-40 << 16, 0x12345},  {300 << 16, -0x10000},
                          {0x7F1234, 0}, {128 << 16, 0x3000000}, {-0x7000000, 0x400000}};
    const int count = static_cast<int>(std::size(ramps));
    for (int k = 0; k < count; ++k)
        for (const int n : {1, 3, 4, 5, 8, 9, 15, 16, 17, 40}) {
            const Ramp &r = ramps[k], &g = ramps[(k + 1) % count], &b = ramps[(k + 3) % count],
                       &a = ramps[(k + 5) % count];
            std::vector<std::uint32_t> want(static_cast<std::size_t>(n) + 1, 0xDEADBEEFu), got(want);
            sets[0].set->gouraud(want.data(), n, r.start, g.start, b.start, a.start, r.step, g.step, b.step, a.step);
            for (std::size_t s = 1; s < sets.size(); ++s) {
                std::fill(got.begin(), got.end(), 0xDEADBEEFu);
                sets[s].set->gouraud(got.data(), n, r.start, g.start, b.start, a.start, r.step, g.step, b.step, a.step);
                EXPECT_EQ(got, want) << sets[s].name << " ramp " << k << " n " << n;
            }
        }
}

} // namespace
