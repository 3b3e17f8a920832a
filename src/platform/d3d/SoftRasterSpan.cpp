// One span through the pixel pipeline: sample, combine, alpha test, depth
// test and write, blend.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/d3d/SoftDevice.h"
#include "platform/d3d/SoftRaster.h"
#include "platform/d3d/SoftSpanKernel.h"

namespace {

// The built-in remainder takes the sign of v, so a texel index left of the texture would come out
// negative. Adding m brings it back into 0 to m - 1: for m = 8, v = -1 gives r = -1 and returns 7.
// m must be positive.
std::int64_t floorMod(std::int64_t v, std::int64_t m)
{
    const std::int64_t r = v % m;
    return r < 0 ? r + m : r;
}

// Coordinates are 16.16 fixed point and the masks do the wrapping, which holds only for
// power-of-two sizes; sample checks pow2 before coming here. Steps are added as unsigned, so a
// negative step or a carry past 32 bits still leaves the low texel bits right.
void pointAffine(const RasterTexture& tx, const Rasteriser::Span& sp, std::uint32_t* out)
{
    std::uint32_t s = sp.s, t = sp.t;
    const int w = tx.width;
    if (sp.dt == 0) {
        const std::uint32_t* row = tx.texels + static_cast<std::size_t>((t >> 16) & tx.heightMask) * w;
        for (int i = 0; i < sp.n; ++i) {
            out[i] = row[(s >> 16) & tx.widthMask];
            s += static_cast<std::uint32_t>(sp.ds);
        }
        return;
    }
    for (int i = 0; i < sp.n; ++i) {
        out[i] = tx.texels[static_cast<std::size_t>((t >> 16) & tx.heightMask) * w + ((s >> 16) & tx.widthMask)];
        s += static_cast<std::uint32_t>(sp.ds);
        t += static_cast<std::uint32_t>(sp.dt);
    }
}

// Any size, perspective or not: per-pixel 64-bit coordinates and modulo.
void sampleGeneric(const RasterTexture& tx, const Rasteriser::Span& sp, std::uint32_t* out)
{
    const std::int64_t w = tx.width, h = tx.height;
    for (int i = 0; i < sp.n; ++i) {
        std::int64_t s, t;
        if (sp.perspective) {
            // The planes are sampled at each pixel, not stepped, so a span
            // gives the same values wherever it starts.
            const double x = sp.x + i;
            const double ww = sp.w + sp.dw * x;
            const double inv = ww != 0 ? 1.0 / ww : 0.0;
            const double fs = (sp.sw + sp.dsw * x) * inv, ft = (sp.tw + sp.dtw * x) * inv;
            // Dropping multiples of 65536 texture widths first leaves the wrapped texel unchanged
            // and keeps the 16.16 result within 64 bits, however large the quotient. Infinite or
            // NaN quotients, which have no integer value, sample coordinate 0.
            s = std::isfinite(fs) ? static_cast<std::int64_t>(std::floor(std::fmod(fs, 65536.0 * w) * 65536.0)) : 0;
            t = std::isfinite(ft) ? static_cast<std::int64_t>(std::floor(std::fmod(ft, 65536.0 * h) * 65536.0)) : 0;
        } else {
            s = static_cast<std::int64_t>(sp.s) + static_cast<std::int64_t>(sp.ds) * i;
            t = static_cast<std::int64_t>(sp.t) + static_cast<std::int64_t>(sp.dt) * i;
        }
        if (sp.linear) {
            // Half a texel back makes the weights relative to texel centres, and floorMod wraps
            // the neighbours round the edge. With w = 4 and s = 0, s becomes -0x8000: x0 is 3, x1
            // is 0 and the weight is 128, an even mix of the last and first columns.
            s -= 0x8000;
            t -= 0x8000;
            const std::int64_t x0 = floorMod(s >> 16, w), x1 = (x0 + 1) % w;
            const std::int64_t y0 = floorMod(t >> 16, h), y1 = (y0 + 1) % h;
            const std::uint32_t* r0 = tx.texels + y0 * w;
            const std::uint32_t* r1 = tx.texels + y1 * w;
            out[i] =
                softspan::bilinearTexel(r0[x0], r0[x1], r1[x0], r1[x1], static_cast<std::uint32_t>((s >> 8) & 0xFF),
                                        static_cast<std::uint32_t>((t >> 8) & 0xFF));
        } else {
            out[i] = tx.texels[floorMod(t >> 16, h) * w + floorMod(s >> 16, w)];
        }
    }
}

// The texels of a span; a pointer into the texture itself when the span
// copies texels one to one.
const std::uint32_t* sample(const RasterTexture& tx, const Rasteriser::Span& sp, std::uint32_t* out, bool simd)
{
    if (tx.uniform) {
        rasterFill(out, sp.n, tx.uniformTexel);
        return out;
    }
    if (tx.pow2 && !sp.perspective) {
        // One texel per pixel along a single row is a plain copy. Bilinear filtering qualifies
        // only with both fractions at exactly one half: s = 0x28000 less 0x8000 is 0x20000, texel
        // 2 with zero weight on its neighbour, the same texel that 0x28000 >> 16 picks.
        if (sp.ds == 0x10000 && sp.dt == 0 &&
            (!sp.linear || ((sp.s & 0xFFFFu) == 0x8000u && (sp.t & 0xFFFFu) == 0x8000u))) {
            const std::uint32_t* row = tx.texels + static_cast<std::size_t>((sp.t >> 16) & tx.heightMask) * tx.width;
            int col = static_cast<int>((sp.s >> 16) & tx.widthMask);
            if (col + sp.n <= tx.width)
                return row + col;
            for (int i = 0; i < sp.n;) {
                const int k = std::min(sp.n - i, tx.width - col);
                std::memcpy(out + i, row + col, static_cast<std::size_t>(k) * 4);
                i += k;
                col = 0;
            }
            return out;
        }
        // Sample positions are half a texel back: texel centres lie at i + 0.5.
        if (sp.linear)
            softspan::bilinear(tx, sp.s - 0x8000u, sp.t - 0x8000u, sp.ds, sp.dt, sp.n, out, simd);
        else
            pointAffine(tx, sp, out);
        return out;
    }
    sampleGeneric(tx, sp, out);
    return out;
}

// Gives the rest of a span after its first k pixels. Only stepped values move: position, count,
// texture coordinates and colours. The perspective and depth planes are evaluated from the
// absolute x, so they must stay as they are; shifting them too would count the offset twice.
Rasteriser::Span advance(const Rasteriser::Span& sp, int k, const RasterTexture& tx)
{
    Rasteriser::Span b = sp;
    b.x += k;
    b.n -= k;
    b.s = rasterTexAdvance(sp.s, sp.ds, k, tx.width, tx.pow2);
    b.t = rasterTexAdvance(sp.t, sp.dt, k, tx.height, tx.pow2);
    b.cr += sp.dcr * k;
    b.cg += sp.dcg * k;
    b.cb += sp.dcb * k;
    b.ca += sp.dca * k;
    return b;
}

} // namespace

void Rasteriser::span(const RasterState& rs, const Span& sp)
{
    if (sp.n <= 0)
        return;
    if (!rs.depthOn || sp.y >= rs.depthHeight || sp.x >= rs.depthWidth) {
        spanPart(rs, sp, false);
        return;
    }
    // Depth applies only where the depth surface reaches.
    const int withDepth = std::min(sp.n, rs.depthWidth - sp.x);
    if (withDepth == sp.n) {
        spanPart(rs, sp, true);
        return;
    }
    // With a depth surface 640 wide, a span of 100 pixels at x = 600 runs 40 pixels with depth and
    // the remaining 60 without.
    Span a = sp;
    a.n = withDepth;
    spanPart(rs, a, true);
    spanPart(rs, advance(sp, withDepth, rs.texture), false);
}

// sample may hand back a pointer into the texture instead of filling out, so the texels are copied
// to give the caller a row of its own. texForce is already applied to the result, which is why
// spanPart skips that step when it is given sampled texels.
void Rasteriser::sampleSpan(const RasterState& rs, const Span& sp, std::uint32_t* out)
{
    const std::uint32_t* tex = sample(rs.texture, sp, out, rs.simd);
    if (tex != out)
        std::memcpy(out, tex, static_cast<std::size_t>(sp.n) * 4);
    if (rs.texForce)
        softspan::orConst(out, out, sp.n, rs.texForce);
}

void Rasteriser::spanPart(const RasterState& rs, const Span& sp, bool depth, const std::uint32_t* sampled)
{
    using namespace softspan;
    const int n = sp.n;
    // (A caller handing its texels in a row of the scratch asked for n already.)
    Scratch& sc = scratch(n);
    std::uint32_t* dst = rs.target + static_cast<std::size_t>(sp.y) * rs.targetPitch + sp.x;

    const std::uint32_t* src = nullptr;
    bool isConst = false;
    std::uint32_t constSrc = 0;
    std::uint32_t modulateBy = 0xFFFFFFFFu;
    // Forcing every bit makes each texel opaque white, which leaves the colour as it is, so the
    // texture need not be read.
    const bool textured = rs.textured && rs.texForce != 0xFFFFFFFFu;
    if (sp.gouraud) {
        gouraud(sc.colours(), n, sp.cr, sp.cg, sp.cb, sp.ca, sp.dcr, sp.dcg, sp.dcb, sp.dca, rs.simd);
        if (rs.diffForce)
            orConst(sc.colours(), sc.colours(), n, rs.diffForce);
    }
    if (!textured) {
        if (sp.gouraud) {
            src = sc.colours();
        } else {
            isConst = true;
            constSrc = sp.colour | rs.diffForce;
        }
    } else if (rs.texture.uniform && !sampled && !sp.gouraud) {
        // One texel times one colour: the span's source is that product.
        isConst = true;
        const std::uint32_t texel = rs.texture.uniformTexel | rs.texForce;
        modulateConst(&constSrc, &texel, 1, sp.colour | rs.diffForce, false);
    } else {
        const std::uint32_t* tex = sampled ? sampled : sample(rs.texture, sp, sc.tmp(), rs.simd);
        if (rs.texForce && !sampled) {
            // tex may point into the texture itself, so the forced copy goes to the scratch row
            // and the texture stays unmodified.
            orConst(sc.tmp(), tex, n, rs.texForce);
            tex = sc.tmp();
        }
        if (sp.gouraud) {
            modulate(sc.tmp(), tex, sc.colours(), n, rs.simd);
            tex = sc.tmp();
        } else {
            modulateBy = sp.colour | rs.diffForce;
        }
        src = tex;
    }

    AlphaRange alpha = alphaRange(rs.alphaTest, rs.alphaFunc, rs.alphaRef);
    RasterBlend blend = rs.blend;
    if (isConst) {
        // One colour means one alpha, so the test is settled here for the whole span: a failure
        // draws nothing and writes no depth, and a pass turns the per-pixel test off.
        if (!alpha.passes(constSrc >> 24))
            return;
        alpha.on = false;
        const std::uint32_t a = constSrc >> 24;
        if (blend == RasterBlend::Alpha && a == 255)
            blend = RasterBlend::Off;
        if (blend == RasterBlend::Off && !depth) {
            rasterFill(dst, n, constSrc | rs.alphaForce);
            return;
        }
        // A clear colour changes no pixel, but still takes part in the depth test.
        if ((blend == RasterBlend::Alpha || blend == RasterBlend::Add) && a == 0 && !depth)
            return;
    } else if (blend == RasterBlend::Off && !alpha.on && !depth && !rs.alphaForce && modulateBy == 0xFFFFFFFFu) {
        std::memmove(dst, src, static_cast<std::size_t>(n) * 4);
        return;
    }
    KernelArgs ka;
    ka.dst = dst;
    ka.src = src;
    ka.constSrc = constSrc;
    ka.modulate = modulateBy;
    ka.n = n;
    ka.srcFactor = rs.srcFactor;
    ka.destFactor = rs.destFactor;
    ka.force = rs.alphaForce;
    ka.alpha = alpha;
    DepthKind kind = DepthKind::None;
    if (depth) {
        ka.depthRow = rs.depth + static_cast<std::size_t>(sp.y) * rs.depthPitch + sp.x;
        ka.depthFunc = rs.depthFunc;
        ka.z = sp.zq;
        kind = constDepthKind(rs.depthFunc);
        if (!sp.zConst) {
            const double max = rs.depthMax;
            std::uint32_t* zvals = sc.zvals();
            for (int i = 0; i < n; ++i) {
                const double z = sp.z + sp.dz * (sp.x + i);
                // Depth is scaled and rounded to the nearest stored step: z = 0.5 with a maximum
                // of 65535 gives 32767.5 + 0.5 = 32768. Zero, negative and NaN values store 0, and
                // 1 or more stores the maximum, so the cast stays in range.
                zvals[i] = z > 0 ? (z >= 1 ? rs.depthMax : static_cast<std::uint32_t>(z * max + 0.5)) : 0;
            }
            ka.zvals = zvals;
            kind = DepthKind::Array;
        }
    }
    ka.blend = blend;
    kernels(rs.simd).pickWrite(blend, alpha, kind, rs.depthWrite, modulateBy != 0xFFFFFFFFu, isConst)(ka);
}
