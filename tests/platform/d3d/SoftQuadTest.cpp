// A strip of two triangles, or a list's two that make a quad, drawn as one
// shape (Rasteriser::quad), and as two triangles on the SIMD path, against
// the two triangles on the plain path, span by span through the plain
// kernels; and the strip as the device draws it (a rectangle where it is
// one, else a quad) against the same on the plain path. The pictures and
// depth surfaces must be identical, bit for bit, for every shape, scale,
// angle, texture, filter and blend in the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d/SoftDevice.h"
#include "platform/d3d/SoftRaster.h"

namespace {

std::uint32_t next(std::uint32_t& seed)
{
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) | (seed << 16);
}

struct Blend {
    const char* name;
    RasterBlend blend;
    std::uint32_t srcFactor, destFactor;
    bool alphaTest, depth, flat;
};

const Blend kBlends[] = {
    {"copy", RasterBlend::Off, kSoftBlendOne, kSoftBlendZero, false, false, false},
    {"alpha", RasterBlend::Alpha, kSoftBlendSrcAlpha, kSoftBlendInvSrcAlpha, false, false, false},
    {"alpha_test_depth", RasterBlend::Alpha, kSoftBlendSrcAlpha, kSoftBlendInvSrcAlpha, true, true, false},
    {"additive", RasterBlend::Add, kSoftBlendSrcAlpha, kSoftBlendOne, false, false, false},
    {"additive_depth_flat", RasterBlend::Add, kSoftBlendSrcAlpha, kSoftBlendOne, false, true, true},
    {"generic", RasterBlend::Generic, kSoftBlendOne, kSoftBlendOne, true, false, false},
};

struct Texture {
    const char* name;
    int width, height;
    bool linear;
    std::uint32_t force; // texture bits forced on (0xFFFFFFFF: no texture read)
    bool textured;
    bool blocks; // with its bilinear blocks (the plain path reads the texels)
    // Clear texels round an ellipse of others, with the rows' extents known,
    // so that spans may leave out their clear ends.
    bool clearSides = false;
};

const Texture kTextures[] = {
    {"bilinear_32x32", 32, 32, true, 0, true, false},
    {"bilinear_8x64", 8, 64, true, 0, true, false},
    {"point_16x16", 16, 16, false, 0, true, false},
    {"bilinear_24x20", 24, 20, true, 0, true, false},
    {"forced_alpha", 32, 32, true, 0xFF000000u, true, false},
    {"untextured", 1, 1, false, 0, false, false},
    {"bilinear_blocks_32x32", 32, 32, true, 0, true, true},
    {"bilinear_blocks_8x64", 8, 64, true, 0, true, true},
    {"clear_sides_32x16", 32, 16, true, 0, true, false, true},
    {"clear_sides_64x8", 64, 8, true, 0, true, true, true},
    {"clear_sides_128x8", 128, 8, true, 0, true, false, true},
};

// The four corners of the strip: 0 top-left, 1 top-right, 2 bottom-left,
// 3 bottom-right of the shape before it is turned.
struct Shape {
    const char* name;
    float cx, cy, w, h, degrees;
    float skew;   // moves corner 3 off the parallelogram (a general quad)
    float texels; // texture periods across the shape
    bool gouraud;
};

const Shape kShapes[] = {
    {"upright_scaled", 40.3f, 30.7f, 37.0f, 23.0f, 0.0f, 0.0f, 1.3f, false},
    {"shrunk_turned", 35.5f, 33.2f, 20.0f, 14.0f, 17.0f, 0.0f, 3.7f, false},
    {"diamond", 41.0f, 29.0f, 30.0f, 30.0f, 45.0f, 0.0f, 1.0f, false},
    {"near_upright", 38.2f, 31.9f, 50.0f, 8.0f, 93.0f, 0.0f, 0.6f, false},
    {"large_wrapping", 44.8f, 27.1f, 90.0f, 70.0f, 212.0f, 0.0f, 2.2f, false},
    {"past_the_edges", 4.0f, 58.0f, 40.0f, 36.0f, 31.0f, 0.0f, 1.0f, false},
    {"general_quad", 40.0f, 30.0f, 34.0f, 26.0f, 11.0f, 6.5f, 1.4f, false},
    {"concave", 40.0f, 30.0f, 34.0f, 26.0f, 0.0f, -30.0f, 1.0f, false},
    {"gouraud", 39.4f, 30.6f, 33.0f, 27.0f, 23.0f, 0.0f, 1.1f, true},
    {"tiny", 20.6f, 20.2f, 2.5f, 1.5f, 60.0f, 0.0f, 0.1f, false},
    {"upside_down_shrunk", 41.7f, 30.4f, 44.0f, 30.0f, 180.0f, 0.0f, 2.6f, false},
};

struct Picture {
    std::vector<std::uint32_t> target, depth;
    RasterCounters counters;
};

constexpr int kW = 83, kH = 61;

// A strip's triangles (0 1 2, then 2 1 3) or a list's (0 1 2, then 1 3 2),
// drawn one by one or as one shape; or the strip as the device draws it.
enum class As { Triangles, Quad, ListTriangles, ListQuad, Strip };

// A texture of one texel value, drawn with the rasteriser told so (marked)
// or left to sample it.
struct Uniform {
    std::uint32_t texel;
    bool marked;
};

Picture draw(const Shape& shape, const Blend& blend, const Texture& texture, As as, bool simd,
             const Uniform* uniform = nullptr, RasterResampled* resampled = nullptr)
{
    Picture pic;
    pic.target.resize(static_cast<std::size_t>(kW) * kH);
    pic.depth.resize(pic.target.size());
    std::uint32_t seed = 777;
    for (auto& p : pic.target)
        p = next(seed) | 0xFF000000u;
    for (auto& z : pic.depth)
        z = 0x800000u + (next(seed) & 0x3FFFFu) - 0x20000u;
    std::vector<std::uint32_t> texels(static_cast<std::size_t>(texture.width) * texture.height);
    for (auto& t : texels) {
        const std::uint32_t r = next(seed);
        const std::uint32_t a = (r & 3) == 0 ? 0u : ((r & 3) == 1 ? 255u : (r >> 8) & 0xFF);
        t = (a << 24) | (next(seed) & 0xFFFFFFu);
    }
    if (uniform)
        std::fill(texels.begin(), texels.end(), uniform->texel);
    // Per row, the first and one past the last texel above alpha 0.
    std::vector<std::uint16_t> extents;
    if (texture.clearSides) {
        // The ellipse is off centre and cut by the left edge, so that the
        // filter reads clear texels at the right edge with others wrapped
        // round from the left.
        const float cx = texture.width * 0.3f, cy = texture.height * 0.45f;
        for (int y = 0; y < texture.height; ++y) {
            int first = texture.width, last = 0;
            for (int x = 0; x < texture.width; ++x) {
                const float dx = (x + 0.5f - cx) / (texture.width * 0.4f),
                            dy = (y + 0.5f - cy) / (texture.height * 0.4f);
                std::uint32_t& t = texels[static_cast<std::size_t>(y * texture.width + x)];
                if (dx * dx + dy * dy > 1.0f) {
                    t &= 0x00FFFFFFu;
                } else {
                    t |= 0x10000000u;
                    first = std::min(first, x);
                    last = x + 1;
                }
            }
            extents.push_back(static_cast<std::uint16_t>(first));
            extents.push_back(static_cast<std::uint16_t>(last));
        }
    }
    RasterState rs;
    rs.target = pic.target.data();
    rs.targetPitch = rs.targetWidth = kW;
    rs.targetHeight = kH;
    rs.clipX0 = 0;
    rs.clipY0 = 0;
    rs.clipX1 = kW;
    rs.clipY1 = kH;
    rs.depthOn = blend.depth;
    rs.depth = pic.depth.data();
    rs.depthPitch = kW;
    // Narrower than the target, so rows cross the depth surface's edge.
    rs.depthWidth = kW - 21;
    rs.depthHeight = kH;
    rs.depthMax = 0xFFFFFFu;
    rs.depthFunc = kSoftCmpLessEqual;
    rs.depthWrite = true;
    rs.textured = texture.textured;
    const bool pow2 = (texture.width & (texture.width - 1)) == 0 && (texture.height & (texture.height - 1)) == 0;
    rs.texture = RasterTexture{texels.data(),
                               texture.width,
                               texture.height,
                               static_cast<std::uint32_t>(texture.width - 1),
                               static_cast<std::uint32_t>(texture.height - 1),
                               pow2,
                               nullptr};
    if (texture.clearSides)
        rs.texture.extents = extents.data();
    std::vector<std::uint32_t> blocks;
    if (texture.blocks && pow2) {
        blocks.resize(texels.size() * 4);
        rasterBilinearBlocks(texels.data(), texture.width, texture.height, blocks.data());
        rs.texture.blocks = blocks.data();
    }
    rs.texture.resampled = resampled;
    if (uniform && uniform->marked) {
        rs.texture.uniform = true;
        rs.texture.uniformTexel = uniform->texel;
    }
    rs.linearMag = rs.linearMin = texture.linear;
    rs.texForce = texture.force;
    rs.blend = blend.blend;
    rs.srcFactor = blend.srcFactor;
    rs.destFactor = blend.destFactor;
    rs.alphaTest = blend.alphaTest;
    rs.alphaFunc = kSoftCmpGreaterEqual;
    rs.alphaRef = 40;
    rs.flat = blend.flat;
    rs.cull = kSoftCullNone;
    rs.simd = simd;

    const float rad = shape.degrees * 3.14159265f / 180.0f, co = std::cos(rad), si = std::sin(rad);
    const float hw = shape.w / 2, hh = shape.h / 2;
    const float lx[4] = {-hw, hw, -hw, hw + shape.skew}, ly[4] = {-hh, -hh, hh, hh + shape.skew * 0.5f};
    const std::uint32_t colours[4] = {0xC0FFE0A0u, 0x80FF40FFu, 0xFF2080FFu, 0x40FFFFFFu};
    RasterVertex v[4];
    for (int i = 0; i < 4; ++i) {
        v[i].x = shape.cx + lx[i] * co + ly[i] * si;
        v[i].y = shape.cy - lx[i] * si + ly[i] * co;
        v[i].z = 0.5f;
        v[i].s = static_cast<float>(i & 1) * shape.texels * static_cast<float>(texture.width) + 0.3f;
        v[i].t = static_cast<float>(i >> 1) * shape.texels * static_cast<float>(texture.height) - 0.7f;
        v[i].argb = shape.gouraud ? colours[i] : colours[0];
        v[i].a = static_cast<float>(v[i].argb >> 24);
        v[i].r = static_cast<float>((v[i].argb >> 16) & 0xFF);
        v[i].g = static_cast<float>((v[i].argb >> 8) & 0xFF);
        v[i].b = static_cast<float>(v[i].argb & 0xFF);
    }
    Rasteriser r;
    r.useState(rs, nullptr);
    // The device's strip order: 0 1 2, then 2 1 3 turned round.
    const bool list = as == As::ListTriangles || as == As::ListQuad;
    const bool one = (as == As::Strip && r.rectangle(v)) || ((as == As::Quad || as == As::Strip) && r.quad(v)) ||
                     (as == As::ListQuad && r.quad(v, true));
    if (!one) {
        r.triangle(v[0], v[1], v[2], v[0]);
        if (list)
            r.triangle(v[1], v[3], v[2], v[1]);
        else
            r.triangle(v[2], v[1], v[3], v[1]);
    }
    r.flush();
    pic.counters = r.counters;
    return pic;
}

TEST(SoftQuads, OneShapeDrawsTheTwoTrianglesPixels)
{
    int changed = 0;
    for (const Shape& shape : kShapes)
        for (const Blend& blend : kBlends)
            for (const Texture& texture : kTextures) {
                const Picture triangles = draw(shape, blend, texture, As::Triangles, false);
                const Picture listTriangles = draw(shape, blend, texture, As::ListTriangles, false);
                const Picture strip = draw(shape, blend, texture, As::Strip, false);
                struct Path {
                    As as;
                    bool simd;
                    const char* name;
                };
                for (const Path path :
                     {Path{As::Quad, false, " quad plain"}, Path{As::Quad, true, " quad simd"},
                      Path{As::Triangles, true, " triangles simd"}, Path{As::Strip, true, " strip simd"},
                      Path{As::ListQuad, false, " list quad plain"}, Path{As::ListQuad, true, " list quad simd"}}) {
                    const Picture got = draw(shape, blend, texture, path.as, path.simd);
                    const Picture& want = path.as == As::Strip      ? strip
                                          : path.as == As::ListQuad ? listTriangles
                                                                    : triangles;
                    const std::string what =
                        std::string(shape.name) + " " + blend.name + " " + texture.name + path.name;
                    EXPECT_EQ(got.target, want.target) << what;
                    EXPECT_EQ(got.depth, want.depth) << what;
                    EXPECT_EQ(got.counters.drawn, want.counters.drawn) << what;
                    EXPECT_EQ(got.counters.culled + got.counters.dropped, want.counters.culled + want.counters.dropped)
                        << what;
                }
                // The shape draws something somewhere.
                Picture blank = triangles;
                std::uint32_t seed = 777;
                for (auto& p : blank.target)
                    p = next(seed) | 0xFF000000u;
                changed += blank.target != triangles.target;
            }
    EXPECT_GT(changed, 0);
}

// A texture whose texels are all one value is drawn from that value, never
// sampled: the pictures are those of the samplers reading its texels, for
// opaque white (drawn as no texture), a tint, part and fully clear texels
// and white made by forced alpha bits, on every path.
TEST(SoftQuads, OneValueTexturesDrawAsTheirTexelsSampled)
{
    const std::uint32_t kTexels[] = {0xFFFFFFFFu, 0xFF80C040u, 0x80FFFFFFu, 0x9C3060F0u, 0x00000000u, 0x00FFFFFFu};
    const Texture kOneValue[] = {
        {"bilinear_32x32", 32, 32, true, 0, true, false},     {"bilinear_24x20", 24, 20, true, 0, true, false},
        {"point_16x16", 16, 16, false, 0, true, false},       {"forced_alpha", 32, 32, true, 0xFF000000u, true, false},
        {"bilinear_blocks_8x64", 8, 64, true, 0, true, true},
    };
    for (const Shape& shape : kShapes)
        for (const Blend& blend : kBlends)
            for (const Texture& texture : kOneValue)
                for (const std::uint32_t texel : kTexels)
                    for (const As as : {As::Triangles, As::Quad, As::Strip})
                        for (const bool simd : {false, true}) {
                            const Uniform sampled{texel, false}, marked{texel, true};
                            const Picture want = draw(shape, blend, texture, as, false, &sampled);
                            const Picture got = draw(shape, blend, texture, as, simd, &marked);
                            const std::string what = std::string(shape.name) + " " + blend.name + " " + texture.name +
                                                     " " + std::to_string(texel) + " as " +
                                                     std::to_string(static_cast<int>(as)) + (simd ? " simd" : "");
                            EXPECT_EQ(got.target, want.target) << what;
                            EXPECT_EQ(got.depth, want.depth) << what;
                        }
}

// A scaled rectangle drawn again and again is first noted, then sampled
// into a copy at its size on the screen, then drawn from that copy: every
// picture is the one the filtering path draws, magnified or shrunk,
// wrapping, clipped by the target's edges or beside the depth surface.
TEST(SoftQuads, ScaledRectanglesDrawnAgainFromTheirResampledCopies)
{
    const Shape kRects[] = {
        {"magnified", 40.3f, 30.7f, 57.0f, 43.0f, 0.0f, 0.0f, 0.6f, false},
        {"shrunk", 35.5f, 33.2f, 40.0f, 24.0f, 0.0f, 0.0f, 3.7f, false},
        {"wrapping", 44.8f, 27.1f, 90.0f, 70.0f, 0.0f, 0.0f, 2.2f, false},
        {"past_the_edges", 4.0f, 58.0f, 40.0f, 36.0f, 0.0f, 0.0f, 1.0f, false},
        {"beside_the_depth", 74.0f, 20.0f, 12.0f, 30.0f, 0.0f, 0.0f, 0.7f, false},
        {"across_the_depth_edge", 60.0f, 20.0f, 12.0f, 30.0f, 0.0f, 0.0f, 0.7f, false},
    };
    int kept = 0;
    for (const Shape& rect : kRects)
        for (const Blend& blend : kBlends)
            for (const Texture& texture : kTextures) {
                const Picture want = draw(rect, blend, texture, As::Strip, false);
                RasterResampled copies;
                for (int round = 0; round < 4; ++round) {
                    const bool simd = round % 2 == 0;
                    const Picture got = draw(rect, blend, texture, As::Strip, simd, nullptr, &copies);
                    const std::string what = std::string(rect.name) + " " + blend.name + " " + texture.name +
                                             " round " + std::to_string(round);
                    EXPECT_EQ(got.target, want.target) << what;
                    EXPECT_EQ(got.depth, want.depth) << what;
                }
                for (const RasterResampled::Copy& c : copies.copies)
                    kept += !c.texels.empty();
            }
    EXPECT_GT(kept, 0);
}

// Culled, degenerate and bow-tie strips are left to the triangles, which
// count them as they always have.
TEST(SoftQuads, StripsThatAreNotOneShapeFallBackToTriangles)
{
    auto vertex = [](float x, float y) {
        RasterVertex v;
        v.x = x;
        v.y = y;
        return v;
    };
    struct Case {
        const char* name;
        RasterVertex v[4];
        std::uint32_t cull;
    };
    const Case cases[] = {
        {"culled", {vertex(1, 1), vertex(9, 1), vertex(1, 9), vertex(9, 9)}, kSoftCullCW},
        {"flat", {vertex(1, 1), vertex(5, 1), vertex(9, 1), vertex(13, 1)}, kSoftCullNone},
        {"bow_tie", {vertex(1, 1), vertex(9, 1), vertex(9, 9), vertex(1, 9)}, kSoftCullNone},
        {"outside_the_guard", {vertex(1, 1), vertex(3e6f, 1), vertex(1, 9), vertex(9, 9)}, kSoftCullNone},
    };
    for (const Case& c : cases) {
        std::vector<std::uint32_t> target(16 * 16);
        RasterState rs;
        rs.target = target.data();
        rs.targetPitch = rs.targetWidth = rs.targetHeight = 16;
        rs.clipX1 = rs.clipY1 = 16;
        rs.cull = c.cull;
        Rasteriser r;
        r.useState(rs, nullptr);
        EXPECT_FALSE(r.quad(c.v)) << c.name;
        EXPECT_FALSE(r.pending()) << c.name;
        EXPECT_EQ(r.counters.drawn + r.counters.culled + r.counters.dropped, 0u) << c.name;
    }
}

} // namespace
