// Drawing on the software device: vertex fetch, the world-space transform
// and clipping, primitive assembly and culling, and the hand-over to the
// rasteriser.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/d3d/SoftDevice.h"
#include "platform/d3d/SoftDeviceImpl.h"

namespace {

std::size_t idx(SoftRenderState s) { return static_cast<std::size_t>(s); }
std::size_t idx(SoftStageState s) { return static_cast<std::size_t>(s); }

// In 64 bits: the counts of large primitive counts pass 32.
std::uint64_t vertexCount(SoftPrimitive type, std::uint32_t primitives)
{
    // The count is widened before the arithmetic, so 2,000,000,000 list triangles give
    // 6,000,000,000 vertices instead of a wrapped value. A strip shares corners: 2 triangles need
    // 4 vertices.
    const std::uint64_t n = primitives;
    switch (type) {
    case SoftPrimitive::LineList: return n * 2;
    case SoftPrimitive::TriangleList: return n * 3;
    case SoftPrimitive::TriangleStrip: return n + 2;
    }
    return 0;
}

// Callers must refuse other values themselves, because vertexCount gives them 0 and a count of 0
// would pass the size checks.
bool knownPrimitive(SoftPrimitive type)
{
    return type == SoftPrimitive::LineList || type == SoftPrimitive::TriangleList ||
           type == SoftPrimitive::TriangleStrip;
}

struct Layout {
    bool rhw = false;
    // Offset 0 can stand for "absent" because the position fills the first 12 or 16 bytes of a
    // vertex, so no other field can start there.
    std::uint32_t diffuse = 0; // byte offsets, 0 when absent
    std::uint32_t tex = 0;
};

// Adds up field sizes in their fixed order: position, normal, diffuse, specular, texture
// coordinates. With rhw, diffuse, specular and texture set, diffuse is at 16 and tex at 24. Normal
// and specular only push the later fields along, as drawing doesn't read them.
Layout layoutOf(std::uint32_t fvf)
{
    Layout l;
    l.rhw = (fvf & kSoftFvfXyzRhw) != 0;
    std::uint32_t off = l.rhw ? 16 : 12;
    if (fvf & kSoftFvfNormal)
        off += 12;
    if (fvf & kSoftFvfDiffuse) {
        l.diffuse = off;
        off += 4;
    }
    if (fvf & kSoftFvfSpecular)
        off += 4;
    if (fvf & kSoftFvfTexCountMask)
        l.tex = off;
    return l;
}

float readFloat(const std::uint8_t* p)
{
    float f;
    // Copied bytewise because the caller's base and stride need not leave the float aligned.
    std::memcpy(&f, p, 4);
    return f;
}

// Keeps the packed colour and the same channels as floats in 0..255, not 0..1. 0x80FF4000 becomes
// a 128, r 255, g 64, b 0.
void setColour(RasterVertex& v, std::uint32_t argb)
{
    v.argb = argb;
    v.a = static_cast<float>(argb >> 24);
    v.r = static_cast<float>((argb >> 16) & 0xFF);
    v.g = static_cast<float>((argb >> 8) & 0xFF);
    v.b = static_cast<float>(argb & 0xFF);
}

// The same vertex bit for bit (a shared corner written twice).
bool sameVertex(const RasterVertex& a, const RasterVertex& b)
{
    // memcmp would also compare padding bytes, whose values are not defined. A new field in
    // RasterVertex has to be counted here, and must leave no gaps.
    static_assert(sizeof(RasterVertex) == 11 * 4, "no padding between the fields");
    return std::memcmp(&a, &b, sizeof(RasterVertex)) == 0;
}

// Row-major product a x b, so with row vectors a is applied first. out must not overlap a or b,
// since it is written while they are still being read.
void multiply(const float* a, const float* b, float* out)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k)
                s += a[i * 4 + k] * b[k * 4 + j];
            out[i * 4 + j] = s;
        }
}

// A vertex in clip space with its attributes, before the divide.
struct ClipVertex {
    // Position here is homogeneous, so all ten values may be interpolated linearly along an edge.
    // Colours run 0..255, and s and t are already in texels.
    float x, y, z, w;
    float r, g, b, a;
    float s, t;
};

// t = 0 gives p and t = 1 gives q. The initialiser is positional, so it must follow the field
// order of ClipVertex.
ClipVertex mix(const ClipVertex& p, const ClipVertex& q, float t)
{
    auto m = [t](float a, float b) { return a + (b - a) * t; };
    return ClipVertex{m(p.x, q.x), m(p.y, q.y), m(p.z, q.z), m(p.w, q.w), m(p.r, q.r),
                      m(p.g, q.g), m(p.b, q.b), m(p.a, q.a), m(p.s, q.s), m(p.t, q.t)};
}

// The clip volume's depth planes: 0 <= z <= w, and w kept positive.
float planeDistance(const ClipVertex& v, int plane)
{
    switch (plane) {
    case 0: return v.z;
    case 1: return v.w - v.z;
    // The first two planes still let through z = w = 0. This one keeps w away from zero, because
    // project divides by it.
    default: return v.w - 1e-6f;
    }
}

// Clips a convex polygon against one plane after another, passing it back and forth between the
// two buffers. Each plane can add one corner, so a triangle may grow to 6 and both buffers need
// that room. The result ends up in poly; 0 means nothing is left.
int clipPolygon(ClipVertex* poly, int n, ClipVertex* scratch)
{
    ClipVertex* in = poly;
    ClipVertex* out = scratch;
    for (int plane = 0; plane < 3 && n > 0; ++plane) {
        int m = 0;
        for (int i = 0; i < n; ++i) {
            const ClipVertex& a = in[i];
            const ClipVertex& b = in[(i + 1) % n];
            const float da = planeDistance(a, plane), db = planeDistance(b, plane);
            if (da >= 0)
                out[m++] = a;
            // The edge crosses the plane, so the crossing point is added. The signs differ, so the
            // divisor can't be zero: da = 2 and db = -1 give t = 2/3 of the way from a to b.
            if ((da >= 0) != (db >= 0))
                out[m++] = mix(a, b, da / (da - db));
        }
        n = m;
        std::swap(in, out);
    }
    // The buffers swap once per plane, so after all three the result lies in scratch and has to be
    // copied back.
    if (in != poly)
        std::copy(in, in + n, poly);
    return n;
}

} // namespace

// Turns the device's render states, stage 0 and its surfaces into the flat form the rasteriser
// reads. False means there is nothing to draw on: no render target, or a viewport that leaves no
// pixels. rs keeps raw pointers into the surfaces, so ensureStorage is called on each surface
// before its pointer is taken.
bool SoftDeviceImpl::resolve(RasterState& rs)
{
    if (!renderTarget)
        return false;
    SoftSurfaceData& t = renderTarget->data();
    t.ensureStorage();
    rs.target = t.base();
    rs.targetContent = &t.content;
    rs.targetPitch = static_cast<int>(t.width);
    rs.alphaForce = t.alphaForce;
    t.forgetContents(); // drawing changes what the rows hold

    // The viewport is cut to the target. On a target 640 wide, x 600 with width 200 gives columns
    // 600 to 640, while x 700 gives 640 to 640, which is empty and fails the test below.
    rs.clipX0 = static_cast<int>(std::min(viewport.x, t.width));
    rs.clipY0 = static_cast<int>(std::min(viewport.y, t.height));
    rs.clipX1 = static_cast<int>(std::min(viewport.x + viewport.width, t.width));
    rs.clipY1 = static_cast<int>(std::min(viewport.y + viewport.height, t.height));
    if (rs.clipX0 >= rs.clipX1 || rs.clipY0 >= rs.clipY1)
        return false;

    auto st = [this](SoftRenderState s) { return states[idx(s)]; };
    rs.depthOn = false;
    if (st(SoftRenderState::ZEnable) && depthTarget) {
        SoftSurfaceData& z = depthTarget->data();
        const std::uint32_t func = st(SoftRenderState::ZFunc);
        const bool write = st(SoftRenderState::ZWriteEnable) != 0;
        // A compare that always passes and writes nothing has no effect, so depth stays off and
        // the depth surface isn't touched.
        if (func != kSoftCmpAlways || write) {
            z.ensureStorage();
            rs.depthOn = true;
            rs.depth = z.pixels.data();
            rs.depthPitch = static_cast<int>(z.width);
            // The depth surface may differ in size from the target, so the usable area is the
            // smaller of the two, while the pitch stays that of the depth surface.
            rs.depthWidth = static_cast<int>(std::min(z.width, t.width));
            rs.depthHeight = static_cast<int>(std::min(z.height, t.height));
            rs.depthMax = z.depthMax;
            rs.depthFunc = func;
            rs.depthWrite = write;
            rs.depthKnown = &z.depthKnown;
            rs.depthContent = &z.content;
            rs.depthShortcuts = !softSeams().plainReference;
        }
    }

    // Stage 0 as two masks: (texel | texForce) x (diffuse | diffForce).
    const auto& s0 = stages[0];
    const std::shared_ptr<SoftTexture>& tex = textures[0];
    rs.texForce = 0;
    rs.diffForce = 0;
    // Sets the forced bits for one group of channels. A source the op doesn't use is forced to all
    // ones, which is white and leaves the product unchanged. Selecting the texture sets diffForce,
    // so the result is the texel alone; modulating texture with diffuse sets neither. Any argument
    // other than the texture counts as diffuse.
    auto channelMasks = [&](std::uint32_t op, std::uint32_t arg1, std::uint32_t arg2, std::uint32_t bits) {
        auto fromTexture = [](std::uint32_t arg) { return arg == kSoftTaTexture; };
        bool useTex = false, useDiff = false;
        switch (op) {
        case kSoftTopSelectArg1: (fromTexture(arg1) ? useTex : useDiff) = true; break;
        case kSoftTopSelectArg2: (fromTexture(arg2) ? useTex : useDiff) = true; break;
        case kSoftTopModulate:
            // A source modulated with itself is taken once.
            (fromTexture(arg1) ? useTex : useDiff) = true;
            (fromTexture(arg2) ? useTex : useDiff) = true;
            break;
        default: useDiff = true; break; // a disabled stage passes the diffuse colour
        }
        if (!useTex)
            rs.texForce |= bits;
        if (!useDiff)
            rs.diffForce |= bits;
    };
    const std::uint32_t colourOp = s0[idx(SoftStageState::ColorOp)];
    channelMasks(colourOp, s0[idx(SoftStageState::ColorArg1)], s0[idx(SoftStageState::ColorArg2)], 0x00FFFFFFu);
    // A disabled colour op switches off the alpha op too, whatever AlphaOp holds.
    channelMasks(colourOp == kSoftTopDisable ? kSoftTopDisable : s0[idx(SoftStageState::AlphaOp)],
                 s0[idx(SoftStageState::AlphaArg1)], s0[idx(SoftStageState::AlphaArg2)], 0xFF000000u);
    rs.textured = false;
    // With every bit of texForce set no channel reads the texel, so the texture is left out even
    // when one is bound.
    if (tex && rs.texForce != 0xFFFFFFFFu) {
        SoftSurfaceData& level = tex->data().levels[0]->data();
        level.ensureStorage();
        RasterTexture& rt = rs.texture;
        rt.texels = level.pixels.data();
        rt.content = &level.content;
        rt.width = static_cast<int>(level.width);
        rt.height = static_cast<int>(level.height);
        // A power of two shares no bits with itself minus one: 64 & 63 is 0, but 48 & 47 is 32.
        // Both sides must pass.
        rt.pow2 = (level.width & (level.width - 1)) == 0 && (level.height & (level.height - 1)) == 0;
        rt.widthMask = level.width - 1;
        rt.heightMask = level.height - 1;
        const bool plain = softSeams().plainReference;
        // The row tables are handed over only when their size fits the level: two entries per row
        // for extents, so 128 for 64 rows. The tables below hang on this one, so plainReference
        // turns them off as well.
        rt.extents = !plain && level.extents.size() == static_cast<std::size_t>(level.height) * 2 ? level.extents.data()
                                                                                                  : nullptr;
        // Copies are kept of textures known from an upload, not of targets.
        if (rt.extents)
            rt.resampled = &level.resampled;
        rt.uniform = !plain && level.uniform;
        rt.uniformTexel = level.uniformTexel;
        rt.minAlpha = plain ? 0 : level.minAlpha;
        rt.opaqueRuns =
            rt.extents && level.opaqueRuns.size() == level.extents.size() ? level.opaqueRuns.data() : nullptr;
        rt.uniformRows = rt.extents && level.uniformRows.size() == level.height ? level.uniformRows.data() : nullptr;
        rs.textured = true;
        rs.linearMag = s0[idx(SoftStageState::MagFilter)] == kSoftFilterLinear;
        rs.linearMin = s0[idx(SoftStageState::MinFilter)] == kSoftFilterLinear;
    } else {
        // No texture samples opaque white.
        rs.texForce = 0xFFFFFFFFu;
    }

    // Common factor pairs get their own mode. One and Zero together simply replace the target,
    // which is the same as no blending. Other pairs go to Generic, which is why the raw factors
    // are kept.
    rs.blend = RasterBlend::Off;
    if (st(SoftRenderState::AlphaBlendEnable)) {
        const std::uint32_t src = st(SoftRenderState::SrcBlend), dst = st(SoftRenderState::DestBlend);
        rs.srcFactor = src;
        rs.destFactor = dst;
        if (src == kSoftBlendSrcAlpha && dst == kSoftBlendInvSrcAlpha)
            rs.blend = RasterBlend::Alpha;
        else if (src == kSoftBlendSrcAlpha && dst == kSoftBlendOne)
            rs.blend = RasterBlend::Add;
        else if (src == kSoftBlendOne && dst == kSoftBlendZero)
            rs.blend = RasterBlend::Off;
        else
            rs.blend = RasterBlend::Generic;
    }
    // A test that always passes can't reject a pixel, so it is treated as switched off.
    rs.alphaTest = st(SoftRenderState::AlphaTestEnable) && st(SoftRenderState::AlphaFunc) != kSoftCmpAlways;
    rs.alphaFunc = st(SoftRenderState::AlphaFunc);
    rs.alphaRef = st(SoftRenderState::AlphaRef);
    rs.flat = st(SoftRenderState::ShadeMode) == kSoftShadeFlat;
    rs.cull = st(SoftRenderState::CullMode);
    rs.simd = !softSeams().scalarOnly;
    return true;
}

// Attaches the level's bilinear blocks to the current raster state. This is put off until a draw
// needs them: only for a linear filter, and only when the state has none yet.
void SoftDeviceImpl::shapeBlocks()
{
    const RasterState& rs = raster.state();
    if (!rs.textured || rs.texture.blocks || !(rs.linearMag || rs.linearMin) || !textures[0] ||
        softSeams().plainReference)
        return;
    SoftSurfaceData& level = textures[0]->data().levels[0]->data();
    // The state holds the texel pointer from when it was resolved. If the level's storage is now
    // elsewhere, its blocks would not belong to those texels.
    if (level.pixels.data() != rs.texture.texels)
        return;
    if (const std::uint32_t* blocks = level.bilinearBlocks())
        raster.useBlocks(blocks);
}

// Expects checked input: base must hold count vertices of stride bytes, and count must match type
// and primitives. The state is settled first, as the texture size scales the coordinates. Vertices
// with rhw then go straight to the rasteriser; others are transformed and clipped first.
void SoftDeviceImpl::draw(SoftPrimitive type, const std::uint8_t* base, std::uint32_t count, std::uint32_t stride,
                          std::uint32_t primitives)
{
    const bool simd = !softSeams().scalarOnly;
    if (dirty || resolvedSimd != simd) {
        dirty = false;
        resolvedSimd = simd;
        const SoftTexture* tex = textures[0].get();
        const std::uint64_t epoch = raster.epoch();
        bool found = false;
        // A state resolved earlier is reused when version, texture, simd and the raster's epoch
        // all match. Failures are cached too, so a state that can't draw isn't resolved again.
        for (const StateKey& k : stateCache)
            if (k.version == version && k.texture == tex && k.simd == simd && k.epoch == epoch) {
                resolvedOk = k.ok;
                if (k.ok)
                    raster.selectState(k.index);
                found = true;
                break;
            }
        if (!found) {
            RasterState fresh;
            resolvedOk = resolve(fresh);
            if (resolvedOk)
                raster.useState(fresh, textures[0]);
            // Entries are replaced in turn, the oldest first. The epoch is read again here, after
            // useState, so the key holds the value the next lookup will compare with.
            StateKey& k = stateCache[stateCacheNext++ % stateCache.size()];
            k = StateKey{version, tex, simd, raster.epoch(), raster.currentIndex(), resolvedOk};
        }
    }
    if (!resolvedOk)
        return;
    const RasterState& rs = raster.state();
    const Layout layout = layoutOf(fvf);
    // Texture coordinates are turned into texels on fetch: 0.5 on a texture 256 wide becomes 128.
    const float tw = rs.textured ? static_cast<float>(rs.texture.width) : 0.0f;
    const float th = rs.textured ? static_cast<float>(rs.texture.height) : 0.0f;
    verts.resize(count);

    if (layout.rhw) {
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t* p = base + static_cast<std::size_t>(i) * stride;
            RasterVertex& v = verts[i];
            v.x = readFloat(p);
            v.y = readFloat(p + 4);
            v.z = readFloat(p + 8);
            v.rhw = readFloat(p + 12);
            // A vertex without a colour is opaque white, which leaves a modulated texel unchanged.
            std::uint32_t c = 0xFFFFFFFFu;
            if (layout.diffuse)
                std::memcpy(&c, p + layout.diffuse, 4);
            setColour(v, c);
            if (layout.tex) {
                v.s = readFloat(p + layout.tex) * tw;
                v.t = readFloat(p + layout.tex + 4) * th;
            } else {
                v.s = v.t = 0;
            }
        }
        Rasteriser& r = raster;
        // The special shapes come first. rectangle and quad return true when they have drawn the
        // whole strip; otherwise it falls through to single triangles. shapeBlocks waits until
        // rectangle has declined, so the blocks are not asked for when they aren't needed.
        if (type == SoftPrimitive::TriangleStrip && primitives == 2 && r.rectangle(verts.data()))
            return;
        shapeBlocks();
        if (type == SoftPrimitive::TriangleStrip && primitives == 2 && !softSeams().plainReference &&
            r.quad(verts.data()))
            return;
        switch (type) {
        case SoftPrimitive::TriangleList:
            for (std::uint32_t i = 0; i < primitives; ++i) {
                // Quads drawn as two triangles a b c, b d c (the particles
                // and sprites batched in lists) go as one shape.
                const RasterVertex* t = &verts[3 * i];
                // The second triangle is t[3], t[4], t[5], so b must equal t[3] and c must equal
                // t[5], which leaves t[4] as d. The bound on i keeps t[5] inside the list.
                if (i + 1 < primitives && !softSeams().plainReference && sameVertex(t[1], t[3]) &&
                    sameVertex(t[2], t[5])) {
                    const RasterVertex q[4] = {t[0], t[1], t[2], t[4]};
                    if (r.quad(q, true)) {
                        // Together with the loop's own step this passes both triangles. If quad
                        // declines, only the first is drawn below, and the second may still pair
                        // with the one after it.
                        ++i;
                        continue;
                    }
                }
                // The last argument supplies the flat-shading colour, taken from the triangle's
                // first vertex.
                r.triangle(t[0], t[1], t[2], t[0]);
            }
            break;
        case SoftPrimitive::TriangleStrip:
            for (std::uint32_t i = 0; i < primitives; ++i) {
                // Odd triangles are turned round so the whole strip winds
                // like its first triangle.
                if (i & 1)
                    r.triangle(verts[i + 1], verts[i], verts[i + 2], verts[i]);
                else
                    r.triangle(verts[i], verts[i + 1], verts[i + 2], verts[i]);
            }
            break;
        case SoftPrimitive::LineList:
            for (std::uint32_t i = 0; i < primitives; ++i)
                r.line(verts[2 * i], verts[2 * i + 1]);
            break;
        }
        return;
    }

    // World space: v x World x View x Projection, clipped in depth, then the
    // viewport maps clip space to pixels.
    shapeBlocks();
    float wv[16], m[16];
    // World comes first in the product because vertices are row vectors, so the translation sits
    // in elements 12 to 14.
    multiply(transforms[0].m, transforms[1].m, wv);
    multiply(wv, transforms[2].m, m);
    std::vector<ClipVertex> clip(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* p = base + static_cast<std::size_t>(i) * stride;
        const float x = readFloat(p), y = readFloat(p + 4), z = readFloat(p + 8);
        ClipVertex& c = clip[i];
        // The input position has an implied w of 1, which is why the last row is added unscaled.
        c.x = x * m[0] + y * m[4] + z * m[8] + m[12];
        c.y = x * m[1] + y * m[5] + z * m[9] + m[13];
        c.z = x * m[2] + y * m[6] + z * m[10] + m[14];
        c.w = x * m[3] + y * m[7] + z * m[11] + m[15];
        std::uint32_t col = 0xFFFFFFFFu;
        if (layout.diffuse)
            std::memcpy(&col, p + layout.diffuse, 4);
        c.a = static_cast<float>(col >> 24);
        c.r = static_cast<float>((col >> 16) & 0xFF);
        c.g = static_cast<float>((col >> 8) & 0xFF);
        c.b = static_cast<float>(col & 0xFF);
        c.s = layout.tex ? readFloat(p + layout.tex) * tw : 0;
        c.t = layout.tex ? readFloat(p + layout.tex + 4) * th : 0;
    }
    const SoftViewport vp = viewport;
    // Divides by w and maps to the viewport. With x 0 and width 640, -1 goes to 0, 0 to 320 and 1
    // to 640. y is flipped, as pixel rows count downwards. Callers clip first, so w isn't near
    // zero.
    auto project = [&vp](const ClipVertex& c) {
        RasterVertex v;
        const float rhw = 1.0f / c.w;
        v.x = static_cast<float>(vp.x) + (c.x * rhw + 1.0f) * 0.5f * static_cast<float>(vp.width);
        v.y = static_cast<float>(vp.y) + (1.0f - c.y * rhw) * 0.5f * static_cast<float>(vp.height);
        v.z = vp.minZ + c.z * rhw * (vp.maxZ - vp.minZ);
        v.rhw = rhw;
        v.r = c.r;
        v.g = c.g;
        v.b = c.b;
        v.a = c.a;
        v.s = c.s;
        v.t = c.t;
        auto q = [](float f) {
            // Rounded and clamped, because a value outside 0..255 would spill into the
            // neighbouring channels when packed.
            const long x = std::lround(f);
            return static_cast<std::uint32_t>(x < 0 ? 0 : (x > 255 ? 255 : x));
        };
        v.argb = (q(c.a) << 24) | (q(c.r) << 16) | (q(c.g) << 8) | q(c.b);
        return v;
    };
    // Clips one triangle and draws what remains as a fan around its first corner. The fan keeps
    // the winding, so all pieces are culled alike. Six corners make four triangles.
    auto triangle = [&](const ClipVertex& a, const ClipVertex& b, const ClipVertex& c, const ClipVertex& flat) {
        ClipVertex poly[9] = {a, b, c}, scratch[9];
        const int n = clipPolygon(poly, 3, scratch);
        if (n < 3)
            return;
        RasterVertex sv[9];
        for (int i = 0; i < n; ++i)
            sv[i] = project(poly[i]);
        // Clipping may have cut away the corner that gives the flat colour, so it is taken from
        // the unclipped vertex. The position is a dummy, with w = 1 to keep the divide harmless.
        const RasterVertex flatColour = project(ClipVertex{0, 0, 0, 1, flat.r, flat.g, flat.b, flat.a, 0, 0});
        for (int i = 1; i + 1 < n; ++i)
            raster.triangle(sv[0], sv[i], sv[i + 1], flatColour);
    };
    switch (type) {
    case SoftPrimitive::TriangleList:
        for (std::uint32_t i = 0; i < primitives; ++i)
            triangle(clip[3 * i], clip[3 * i + 1], clip[3 * i + 2], clip[3 * i]);
        break;
    case SoftPrimitive::TriangleStrip:
        for (std::uint32_t i = 0; i < primitives; ++i) {
            if (i & 1)
                triangle(clip[i + 1], clip[i], clip[i + 2], clip[i]);
            else
                triangle(clip[i], clip[i + 1], clip[i + 2], clip[i]);
        }
        break;
    case SoftPrimitive::LineList:
        for (std::uint32_t i = 0; i < primitives; ++i) {
            // Copies, since clipping moves the end points.
            ClipVertex a = clip[2 * i], b = clip[2 * i + 1];
            bool keep = true;
            for (int plane = 0; plane < 3 && keep; ++plane) {
                const float da = planeDistance(a, plane), db = planeDistance(b, plane);
                // A line wholly behind one plane is dropped; otherwise the outside end moves to
                // the crossing. The fraction runs from a to b in both cases: da = -1 and db = 3
                // give 0.25.
                if (da < 0 && db < 0)
                    keep = false;
                else if (da < 0)
                    a = mix(a, b, da / (da - db));
                else if (db < 0)
                    b = mix(a, b, da / (da - db));
            }
            if (keep)
                raster.line(project(a), project(b));
        }
        break;
    }
}

// Draws from the bound vertex buffer. A refused call changes no counters and no drawn range.
SoftResult SoftDevice::drawPrimitive(SoftPrimitive type, std::uint32_t startVertex, std::uint32_t primitiveCount)
{
    SoftDeviceImpl& d = *impl_;
    if (!knownPrimitive(type) || primitiveCount == 0 || !d.stream || d.fvf == 0)
        return SoftResult::InvalidCall;
    const std::uint32_t stride = d.streamStride;
    SoftVertexBufferData& vb = d.stream->data();
    if (stride < softFvfStride(d.fvf) || vb.locked)
        return SoftResult::InvalidCall;
    const std::uint64_t count = vertexCount(type, primitiveCount);
    const std::uint64_t first = static_cast<std::uint64_t>(startVertex) * stride;
    // first is tested before the subtraction, which would otherwise wrap, and dividing avoids
    // multiplying an unchecked count. A buffer of 100 bytes with first 20 and stride 20 has room
    // for 4 vertices.
    if (first > vb.bytes.size() || count > (vb.bytes.size() - first) / stride)
        return SoftResult::InvalidCall;
    const std::uint64_t end = first + count * stride;
    ++d.stats->drawCalls;
    if (!d.inScene)
        ++d.stats->drawsOutsideScene;
    // lo >= hi means nothing has been drawn from the buffer yet. Later draws widen one single
    // range, gaps included: 0 to 80 and then 200 to 240 becomes 0 to 240.
    if (vb.drawnLo >= vb.drawnHi) {
        vb.drawnLo = static_cast<std::uint32_t>(first);
        vb.drawnHi = static_cast<std::uint32_t>(end);
    } else {
        vb.drawnLo = std::min(vb.drawnLo, static_cast<std::uint32_t>(first));
        vb.drawnHi = std::max(vb.drawnHi, static_cast<std::uint32_t>(end));
    }
    if (d.observer)
        d.observer(SoftDrawRecord{type, startVertex, primitiveCount, d.fvf, stride, false, d.textures[0].get()});
    // When the device isn't in the Ok state the call still succeeds, and has been counted and
    // observed, but nothing is rasterised.
    if (d.coop != SoftDeviceImpl::Coop::Ok)
        return SoftResult::Ok;
    // This is a copy, while after refers to the live counters. They run on from draw to draw, so
    // only the difference is added to the statistics.
    const RasterCounters before = d.raster.counters;
    d.draw(type, vb.bytes.data() + first, static_cast<std::uint32_t>(count), stride, primitiveCount);
    const RasterCounters& after = d.raster.counters;
    d.stats->trianglesDrawn += after.drawn - before.drawn;
    d.stats->trianglesCulled += after.culled - before.culled;
    d.stats->trianglesDropped += after.dropped - before.dropped;
    d.stats->linesDrawn += after.lines - before.lines;
    d.stats->fastRects += after.rects - before.rects;
    return SoftResult::Ok;
}

// Draws from the caller's memory. Its size can't be checked here, so the caller must supply count
// x stride bytes.
SoftResult SoftDevice::drawPrimitiveUP(SoftPrimitive type, std::uint32_t primitiveCount, const void* vertices,
                                       std::uint32_t stride)
{
    SoftDeviceImpl& d = *impl_;
    // (A count of vertices past 32 bits cannot be one the caller holds.)
    const std::uint64_t count = vertexCount(type, primitiveCount);
    if (!knownPrimitive(type) || primitiveCount == 0 || !vertices || d.fvf == 0 || stride < softFvfStride(d.fvf) ||
        count > 0xFFFFFFFFu)
        return SoftResult::InvalidCall;
    // An accepted call unbinds the stream, even if nothing is rasterised, so drawPrimitive returns
    // InvalidCall until a stream is set again. A refused call leaves the binding alone.
    d.stream.reset();
    d.streamStride = 0;
    ++d.stats->drawCalls;
    if (!d.inScene)
        ++d.stats->drawsOutsideScene;
    if (d.observer)
        d.observer(SoftDrawRecord{type, 0, primitiveCount, d.fvf, stride, true, d.textures[0].get()});
    if (d.coop != SoftDeviceImpl::Coop::Ok)
        return SoftResult::Ok;
    const RasterCounters before = d.raster.counters;
    d.draw(type, static_cast<const std::uint8_t*>(vertices), static_cast<std::uint32_t>(count), stride, primitiveCount);
    const RasterCounters& after = d.raster.counters;
    d.stats->trianglesDrawn += after.drawn - before.drawn;
    d.stats->trianglesCulled += after.culled - before.culled;
    d.stats->trianglesDropped += after.dropped - before.dropped;
    d.stats->linesDrawn += after.lines - before.lines;
    d.stats->fastRects += after.rects - before.rects;
    return SoftResult::Ok;
}
