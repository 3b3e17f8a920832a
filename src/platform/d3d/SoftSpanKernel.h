#pragma once
// Platform-internal: the span kernels, written once over a vector type and
// compiled for each instruction set in its own file (SoftSpan.cpp for SSE2
// and plain C++, SoftSpanAvx2.cpp for AVX2, SoftSpanAvx512.cpp for
// AVX-512BW). Everything here has internal linkage, so a copy built for one
// instruction set is never linked into another's callers. Include the
// intrinsics before this header.
//
// All forms compute exactly the same integers:
//   modulate  (t x (c + 1)) >> 8 per channel
//   alpha     round((s a + d (255 - a)) / 255)
//   additive  min(255, d + round(s a / 255))
//   round(x / 255) = ((x + 128) x 257) >> 16 for 0 <= x <= 65025
#include <cstdint>

#include "platform/d3d/SoftRaster.h"

namespace softspan {
namespace {

// Values of the blend factors as the device stores them.
constexpr std::uint32_t kFactorZero = 1, kFactorOne = 2, kFactorSrcAlpha = 5, kFactorInvSrcAlpha = 6;

// How a vector kernel meets depth: not at all, one value tested, a value a
// pixel tested, or one value written where the colour is, untested (its
// test passes at every pixel).
enum class ZMode { None, Const, Array, Write };

// How a kernel tests alpha: not at all, alpha >= lo, or the general range.
enum class AMode { None, AtLeast, Range };

using WriteFn = WriteKernel;
template <bool V>
struct BoolTag {
    static constexpr bool value = V;
};
template <RasterBlend V>
struct BlendTag {
    static constexpr RasterBlend value = V;
};
template <ZMode V>
struct ZTag {
    static constexpr ZMode value = V;
};
template <AMode V>
struct ATag {
    static constexpr AMode value = V;
};

// Which orderings of new against stored depth pass.
struct DepthMasks {
    std::uint32_t lt, eq, gt;
};

inline std::uint32_t chan(std::uint32_t c, int shift) { return (c >> shift) & 0xFFu; }

inline std::uint32_t roundDiv255(std::uint32_t x) { return ((x + 128) * 257) >> 16; }

inline std::uint32_t modulatePixel(std::uint32_t t, std::uint32_t c)
{
    std::uint32_t out = 0;
    for (int sh = 0; sh < 32; sh += 8)
        out |= ((chan(t, sh) * (chan(c, sh) + 1)) >> 8) << sh;
    return out;
}

inline std::uint32_t factorValue(std::uint32_t f, std::uint32_t srcAlpha)
{
    switch (f) {
    case kFactorOne: return 255;
    case kFactorSrcAlpha: return srcAlpha;
    case kFactorInvSrcAlpha: return 255 - srcAlpha;
    default: return 0; // zero
    }
}

inline std::uint32_t blendPixel(std::uint32_t s, std::uint32_t d, RasterBlend blend, std::uint32_t srcFactor,
                                std::uint32_t destFactor)
{
    const std::uint32_t a = s >> 24;
    std::uint32_t out = 0;
    switch (blend) {
    case RasterBlend::Off: return s;
    case RasterBlend::Alpha:
        for (int sh = 0; sh < 32; sh += 8)
            out |= roundDiv255(chan(s, sh) * a + chan(d, sh) * (255 - a)) << sh;
        return out;
    case RasterBlend::Add:
        for (int sh = 0; sh < 32; sh += 8) {
            const std::uint32_t v = chan(d, sh) + roundDiv255(chan(s, sh) * a);
            out |= (v > 255 ? 255 : v) << sh;
        }
        return out;
    case RasterBlend::Generic: {
        const std::uint32_t fs = factorValue(srcFactor, a), fd = factorValue(destFactor, a);
        for (int sh = 0; sh < 32; sh += 8) {
            // Up to twice 255 x 255: rounded by hand instead of roundDiv255.
            const std::uint32_t x = chan(s, sh) * fs + chan(d, sh) * fd;
            const std::uint32_t v = (x + 127) / 255;
            out |= (v > 255 ? 255 : v) << sh;
        }
        return out;
    }
    }
    return s;
}

inline DepthMasks depthMasks(std::uint32_t func)
{
    const std::uint32_t y = ~0u;
    switch (func) {
    case 1: return {0, 0, 0}; // never
    case 2: return {y, 0, 0}; // less
    case 3: return {0, y, 0}; // equal
    case 4: return {y, y, 0}; // less or equal
    case 5: return {0, 0, y}; // greater
    case 6: return {y, 0, y}; // not equal
    case 7: return {0, y, y}; // greater or equal
    default: return {y, y, y};
    }
}

inline bool alphaPasses(const AlphaRange& r, std::uint32_t s) { return r.passes(s >> 24); }

// The plain form of every kernel: one function, choices made per pixel.
inline void writePlainAll(const KernelArgs& a, RasterBlend blend, DepthKind depth, bool depthWrite, bool modulate)
{
    const DepthMasks dm = depthMasks(a.depthFunc);
    for (int r = 0; r < a.rows; ++r) {
        std::uint32_t* dst = a.dst + r * a.dstPitch;
        const std::uint32_t* src = a.src ? a.src + r * a.srcPitch : nullptr;
        std::uint32_t* depthRow = depth != DepthKind::None ? a.depthRow + r * a.depthPitch : nullptr;
        int i0 = 0, i1 = a.n;
        if (a.extents) {
            i0 = a.extents[2 * r] - a.extentBase;
            i1 = a.extents[2 * r + 1] - a.extentBase;
            i0 = i0 < 0 ? 0 : i0;
            i1 = i1 > a.n ? a.n : i1;
        }
        for (int i = i0; i < i1; ++i) {
            std::uint32_t s = src ? src[i] : a.constSrc;
            if (modulate)
                s = modulatePixel(s, a.modulate);
            if (!alphaPasses(a.alpha, s))
                continue;
            if (depth != DepthKind::None) {
                const std::uint32_t z = depth == DepthKind::Array ? a.zvals[i] : a.z;
                const std::uint32_t old = depthRow[i];
                if (!(z < old ? dm.lt : (z > old ? dm.gt : dm.eq)))
                    continue;
                if (depthWrite)
                    depthRow[i] = z;
            }
            dst[i] = blendPixel(s, dst[i], blend, a.srcFactor, a.destFactor) | a.force;
        }
    }
}

// A group's load and store: of only the lanes of part when P is set (the
// sets that have parts), else of all N. (Functions, not branches in the
// kernel's lambdas: some compilers look into a discarded branch there.)
template <class V, bool P, class Part>
typename V::T loadLanes(const std::uint32_t* p, [[maybe_unused]] const Part& part)
{
    if constexpr (P)
        return V::loadPart(p, part);
    else
        return V::load(p);
}

template <class V, bool P, class Part>
void storeLanes(std::uint32_t* p, typename V::T v, [[maybe_unused]] const Part& part)
{
    if constexpr (P)
        V::storePart(p, v, part);
    else
        V::store(p, v);
}

// The vector form. V supplies N pixels per register, the operations, and
// its own exact forms of the blends (blendAlpha, blendAdd).
//   CS: a constant source instead of src (its alpha test is the caller's).
template <class V, RasterBlend B, AMode A, ZMode Z, bool ZW, bool M, bool CS>
void writeVector(const KernelArgs& a)
{
    using T = typename V::T;
    const DepthMasks dm = depthMasks(a.depthFunc);
    const T forceV = V::set32(a.force);
    const T ones = V::set32(~0u);
    // The alpha test compares whole pixels with the sign bit flipped: alpha
    // is below lo exactly when the pixel is below lo << 24, unsigned. An
    // empty range fails every pixel: no bound is tested and the inversion
    // does the rest.
    const T bias = V::set32(0x80000000u);
    const std::int32_t lo = a.alpha.lo < 0 ? 0 : (a.alpha.lo > 256 ? 256 : a.alpha.lo);
    const std::int32_t hi = a.alpha.hi < -1 ? -1 : (a.alpha.hi > 255 ? 255 : a.alpha.hi);
    const bool neverPass = lo > 255 || lo > hi;
    const T loV = V::set32(neverPass ? 0x80000000u : ((static_cast<std::uint32_t>(lo) << 24) ^ 0x80000000u));
    const T hiV = V::set32(!neverPass && hi < 255 ? ((static_cast<std::uint32_t>(hi + 1) << 24) ^ 0x80000000u) - 1u
                                                  : 0x7FFFFFFFu);
    const T invV = V::set32(a.alpha.invert != neverPass ? ~0u : 0u);
    const T ltV = V::set32(dm.lt), eqV = V::set32(dm.eq), gtV = V::set32(dm.gt);
    const T zc = V::set32(a.z);
    const T cs = V::set32(a.constSrc);
    const T modV = V::set32(a.modulate);
    // Locals, so stores through dst cannot make the compiler reload them.
    const int n = a.n, rows = a.rows;
    const std::ptrdiff_t dstPitch = a.dstPitch, srcPitch = a.srcPitch, depthPitch = a.depthPitch;
    std::uint32_t* const dst0 = a.dst;
    const std::uint32_t* const src0 = a.src;
    std::uint32_t* const depth0 = a.depthRow;
    const std::uint32_t* const zvals = a.zvals;
    const bool prefetchSource = a.prefetchSource;
    const std::uint16_t* const extents = a.extents;
    const int extentBase = a.extentBase;
    // Without a depth test a failed alpha test can clear the source
    // instead: alpha 0 blends to exactly the old pixel.
    constexpr bool fold = A != AMode::None && Z == ZMode::None && (B == RasterBlend::Alpha || B == RasterBlend::Add);
    constexpr bool tests = Z == ZMode::Const || Z == ZMode::Array;
    constexpr bool selects = (A != AMode::None && !fold) || tests;
    // Rows of a small rectangle land anywhere in a target larger than the
    // caches, and each row of a large texture starts a new page that the
    // hardware does not fetch ahead: fetch the start of rows a few ahead so
    // their misses overlap (short rows whole).
    constexpr int kAhead = 4;
    const int rowBytes = n * 4;
    const int fetchBytes = rowBytes <= 1024 ? rowBytes : 512;
    auto prefetch = [&](int r) {
        const char* p = reinterpret_cast<const char*>(dst0 + r * dstPitch);
        for (int off = 0; off < fetchBytes + 63; off += 64)
            __builtin_prefetch(p + off, 1);
        if constexpr (!CS) {
            if (prefetchSource) {
                const char* q = reinterpret_cast<const char*>(src0 + r * srcPitch);
                for (int off = 0; off < fetchBytes + 63; off += 64)
                    __builtin_prefetch(q + off, 0);
            }
        }
        if constexpr (Z != ZMode::None) {
            const char* q = reinterpret_cast<const char*>(depth0 + r * depthPitch);
            for (int off = 0; off < fetchBytes + 63; off += 64)
                __builtin_prefetch(q + off, 1);
        }
    };
    const bool ahead = rows > 1;
    if (ahead)
        for (int r = 1; r < rows && r <= kAhead; ++r)
            prefetch(r);
    // One group of N pixels at the given places; with a part, only its
    // first m lanes are read and written (the others are worked out on
    // zeros and thrown away).
    auto group = [&](std::uint32_t* dp, const std::uint32_t* sp, std::uint32_t* zp, const std::uint32_t* zv,
                     auto partTag, [[maybe_unused]] const auto& part) {
        constexpr bool P = decltype(partTag)::value;
        auto ld = [&](const std::uint32_t* p) { return loadLanes<V, P>(p, part); };
        auto st = [&](std::uint32_t* p, T v) { storeLanes<V, P>(p, v, part); };
        const T d = ld(dp);
        T s;
        if constexpr (CS)
            s = cs;
        else
            s = ld(sp);
        if constexpr (M)
            s = V::modulate(s, modV);
        T pass = ones;
        if constexpr (A != AMode::None) {
            const T sb = V::xor_(s, bias);
            T fail = V::cmpgt32(loV, sb);
            if constexpr (A == AMode::Range)
                fail = V::xor_(V::or_(fail, V::cmpgt32(sb, hiV)), invV);
            if constexpr (fold)
                s = V::andnot(fail, s);
            else
                pass = V::andnot(fail, ones);
        }
        if constexpr (Z == ZMode::Write) {
            // Only the alpha test decides; where it passes everywhere the
            // old depth is not even read.
            if constexpr (A == AMode::None)
                st(zp, zc);
            else
                st(zp, V::select(pass, zc, ld(zp)));
        }
        if constexpr (tests) {
            const T old = ld(zp);
            T z = zc;
            if constexpr (Z == ZMode::Array)
                z = ld(zv);
            const T lt = V::cmpgt32(old, z), gt = V::cmpgt32(z, old);
            const T eq = V::andnot(V::or_(lt, gt), ones);
            pass = V::and_(pass, V::or_(V::or_(V::and_(lt, ltV), V::and_(gt, gtV)), V::and_(eq, eqV)));
            if constexpr (ZW)
                st(zp, V::select(pass, z, old));
        }
        (void)zv;
        // Always the full formula: tests for runs of opaque or clear texels
        // cost more in mispredictions than they save.
        T out;
        if constexpr (B == RasterBlend::Off)
            out = s;
        else if constexpr (B == RasterBlend::Alpha)
            out = V::blendAlpha(s, d);
        else
            out = V::blendAdd(s, d);
        out = V::or_(out, forceV);
        if constexpr (selects)
            out = V::select(pass, out, d);
        st(dp, out);
    };
    const BoolTag<false> whole;
    const int noPart = 0;
    for (int r = 0; r < rows; ++r) {
        std::uint32_t* dst = dst0 + r * dstPitch;
        const std::uint32_t* src = CS ? nullptr : src0 + r * srcPitch;
        // (No depth row at all without depth: the kernel may run without a surface.)
        std::uint32_t* depthRow = Z != ZMode::None ? depth0 + r * depthPitch : nullptr;
        if (ahead && r + kAhead < rows)
            prefetch(r + kAhead);
        // Clear texels at the ends of a source row change nothing; whole
        // groups of them are left out.
        int i = 0, end = n;
        if (extents) {
            i = extents[2 * r] - extentBase;
            end = extents[2 * r + 1] - extentBase;
            i = i < 0 ? 0 : i & ~(V::N - 1);
            end = end > n ? n : end;
            if (i >= end)
                continue;
            end = (end + V::N - 1) & ~(V::N - 1);
            end = end > n ? n : end;
        }
        for (; i + V::N <= end; i += V::N)
            group(dst + i, CS ? nullptr : src + i, Z != ZMode::None ? depthRow + i : nullptr,
                  Z == ZMode::Array ? zvals + i : nullptr, whole, noPart);
        if constexpr (requires { V::partMask(1); }) {
            // The last few pixels with loads and stores of only their lanes.
            if (i < end)
                group(dst + i, CS ? nullptr : src + i, Z != ZMode::None ? depthRow + i : nullptr,
                      Z == ZMode::Array ? zvals + i : nullptr, BoolTag<true>{}, V::partMask(end - i));
        } else if (i < end) {
            // The last few pixels through the same group, via copies; the
            // lanes past the end are worked out and thrown away.
            const int m = end - i;
            alignas(64) std::uint32_t td[V::N] = {}, ts[V::N] = {}, tz[V::N] = {}, tv[V::N] = {};
            for (int k = 0; k < m; ++k) {
                td[k] = dst[i + k];
                if constexpr (!CS)
                    ts[k] = src[i + k];
                if constexpr (Z != ZMode::None)
                    tz[k] = depthRow[i + k];
                if constexpr (Z == ZMode::Array)
                    tv[k] = zvals[i + k];
            }
            group(td, ts, tz, tv, whole, noPart);
            for (int k = 0; k < m; ++k) {
                dst[i + k] = td[k];
                if constexpr (Z != ZMode::None && ZW)
                    depthRow[i + k] = tz[k];
            }
        }
    }
}

template <class V>
void modulateConstVector(std::uint32_t* out, const std::uint32_t* texels, int n, std::uint32_t colour)
{
    using T = typename V::T;
    const T c = V::set32(colour);
    int i = 0;
    for (; i + V::N <= n; i += V::N)
        V::store(out + i, V::modulate(V::load(texels + i), c));
    for (; i < n; ++i)
        out[i] = modulatePixel(texels[i], colour);
}

template <class V>
void modulateVector(std::uint32_t* out, const std::uint32_t* texels, const std::uint32_t* colours, int n)
{
    int i = 0;
    for (; i + V::N <= n; i += V::N)
        V::store(out + i, V::modulate(V::load(texels + i), V::load(colours + i)));
    for (; i < n; ++i)
        out[i] = modulatePixel(texels[i], colours[i]);
}

// Bilinear filter of four texels with 8-bit weights (fx, fy of 256), two
// channels at a time; each channel is ((c00 (256 - fx) + c10 fx) >> 8) for
// both rows, then the same between the rows by fy.
inline std::uint32_t bilinearTexel(std::uint32_t t00, std::uint32_t t10, std::uint32_t t01, std::uint32_t t11,
                                   std::uint32_t fx, std::uint32_t fy)
{
    const std::uint32_t ix = 256 - fx, iy = 256 - fy;
    const std::uint32_t topRB = (((t00 & 0xFF00FFu) * ix + (t10 & 0xFF00FFu) * fx) >> 8) & 0xFF00FFu;
    const std::uint32_t topGA = ((((t00 >> 8) & 0xFF00FFu) * ix + ((t10 >> 8) & 0xFF00FFu) * fx) >> 8) & 0xFF00FFu;
    const std::uint32_t botRB = (((t01 & 0xFF00FFu) * ix + (t11 & 0xFF00FFu) * fx) >> 8) & 0xFF00FFu;
    const std::uint32_t botGA = ((((t01 >> 8) & 0xFF00FFu) * ix + ((t11 >> 8) & 0xFF00FFu) * fx) >> 8) & 0xFF00FFu;
    const std::uint32_t rb = ((topRB * iy + botRB * fy) >> 8) & 0xFF00FFu;
    const std::uint32_t ga = ((topGA * iy + botGA * fy) >> 8) & 0xFF00FFu;
    return rb | (ga << 8);
}

// The plain bilinear span of a power-of-two texture: s and t are the 16.16
// sample positions of the first pixel, already half a texel back.
inline void bilinearPlain(const RasterTexture& tx, std::uint32_t s, std::uint32_t t, std::int32_t ds, std::int32_t dt,
                          int n, std::uint32_t* out)
{
    const int w = tx.width;
    const std::uint32_t wm = tx.widthMask, hm = tx.heightMask;
    for (int i = 0; i < n; ++i) {
        const std::uint32_t x0 = (s >> 16) & wm, x1 = (x0 + 1) & wm, fx = (s >> 8) & 0xFF;
        const std::uint32_t y0 = (t >> 16) & hm, y1 = (y0 + 1) & hm, fy = (t >> 8) & 0xFF;
        const std::uint32_t* r0 = tx.texels + static_cast<std::size_t>(y0) * w;
        const std::uint32_t* r1 = tx.texels + static_cast<std::size_t>(y1) * w;
        out[i] = bilinearTexel(r0[x0], r0[x1], r1[x0], r1[x1], fx, fy);
        s += static_cast<std::uint32_t>(ds);
        t += static_cast<std::uint32_t>(dt);
    }
}

// The plain horizontal pass of the bilinear filter along one texel row (the
// row of t): each pixel the mix of its two texels by fx, as bilinearTexel
// mixes its top pair, which is the whole filter where fy is 0.
inline void bilinearRowPlain(const RasterTexture& tx, std::uint32_t s, std::uint32_t t, std::int32_t ds, int n,
                             std::uint32_t* out)
{
    const std::uint32_t wm = tx.widthMask;
    const std::uint32_t* r0 = tx.texels + static_cast<std::size_t>((t >> 16) & tx.heightMask) * tx.width;
    for (int i = 0; i < n; ++i) {
        const std::uint32_t x0 = (s >> 16) & wm, x1 = (x0 + 1) & wm, fx = (s >> 8) & 0xFF;
        out[i] = bilinearTexel(r0[x0], r0[x1], r0[x0], r0[x1], fx, 0);
        s += static_cast<std::uint32_t>(ds);
    }
}

// The vertical pass: rows a and b of horizontal passes mixed by fy, as
// bilinearTexel mixes its top and bottom, so that the two passes give its
// result exactly.
inline std::uint32_t lerpRowsTexel(std::uint32_t a, std::uint32_t b, std::uint32_t fy)
{
    const std::uint32_t iy = 256 - fy;
    const std::uint32_t rb = (((a & 0xFF00FFu) * iy + (b & 0xFF00FFu) * fy) >> 8) & 0xFF00FFu;
    const std::uint32_t ga = ((((a >> 8) & 0xFF00FFu) * iy + ((b >> 8) & 0xFF00FFu) * fy) >> 8) & 0xFF00FFu;
    return rb | (ga << 8);
}

inline void lerpRowsPlain(std::uint32_t* out, const std::uint32_t* a, const std::uint32_t* b, int n, std::uint32_t fy)
{
    for (int i = 0; i < n; ++i)
        out[i] = lerpRowsTexel(a[i], b[i], fy);
}

// Colours stepped along a span: 8.16 channels, each clamped to 0..255. The
// steps add in 32 bits as the vector form's lanes do, wrapping (a sliver
// with a steep gradient may step past the range).
inline void gouraudPlain(std::uint32_t* out, int n, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a,
                         std::int32_t dr, std::int32_t dg, std::int32_t db, std::int32_t da)
{
    auto clampChan = [](std::uint32_t bits) -> std::uint32_t {
        const std::int32_t v = static_cast<std::int32_t>(bits) >> 16;
        return static_cast<std::uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    };
    std::uint32_t ur = static_cast<std::uint32_t>(r), ug = static_cast<std::uint32_t>(g),
                  ub = static_cast<std::uint32_t>(b), ua = static_cast<std::uint32_t>(a);
    for (int i = 0; i < n; ++i) {
        out[i] = (clampChan(ua) << 24) | (clampChan(ur) << 16) | (clampChan(ug) << 8) | clampChan(ub);
        ur += static_cast<std::uint32_t>(dr);
        ug += static_cast<std::uint32_t>(dg);
        ub += static_cast<std::uint32_t>(db);
        ua += static_cast<std::uint32_t>(da);
    }
}

// Each lane's index, for the widest set's sixteen.
alignas(64) constexpr std::uint32_t kLaneIndex[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// The vector bilinear span: N pixels a group, their four texels fetched by
// index (V::gather) and filtered in 16-bit lanes, which hold every sum of the
// plain form exactly (at most 255 x 256). The lanes past the end of the last
// group fetch texels inside the texture too (indices are masked), and are
// thrown away. (Members, not lambdas: only functions take the instruction
// set of the file that builds them.)
// OneRow: the horizontal pass alone, along the row of t (the filter with fy
// taken as 0): the second row is neither fetched nor mixed.
template <class V, bool OneRow = false>
struct BilinearWalk {
    using T = typename V::T;
    static constexpr int N = V::N;
    T sv, tv, sStep, tStep, wm, hm, one, weightBits;
    int rowShift;
    const std::uint32_t* texels;
    // Along a row (no step in t, forward by at most two texels a pixel), a
    // group's texels lie within V::kWindow of the row (sixteen for eight
    // pixels, 32 for sixteen): s at the group's first pixel, kept beside
    // the lanes, and the two rows, fixed for the span.
    bool alongRow = false;
    std::uint32_t sFirst = 0, sSpan = 0, widthMask = 0;
    const std::uint32_t *row0 = nullptr, *row1 = nullptr;
    std::uint32_t sGroup = 0;
    // Turned a little (t moves less than two texels over a group, s by at
    // most two texels a pixel either way), a group's texels lie within
    // V::kWindow of two rows, or of one more for each row the group crosses
    // into: the group's leftmost s and topmost t, kept beside the lanes, and
    // how far its other pixels reach right and down (the same for every
    // group, so no group asks which way the span runs). Taken before the
    // blocks, which are four times the texels' bytes to fetch.
    bool turned = false;
    std::uint32_t sLeft = 0, sWidth = 0, tTop = 0, tHeight = 0, tSpan = 0, tGroup = 0;
    // The texture's row mask, for either walk.
    std::uint32_t heightMask = 0;
    // The texture's bilinear blocks, where it has them and V fetches them.
    const std::uint32_t* blocks = nullptr;
    // The steps, and lane k's k steps, for restart() and join().
    std::int32_t ds1 = 0, dt1 = 0;
    T sLanes, tLanes;

    __attribute__((always_inline))
    BilinearWalk(const RasterTexture& tx, std::uint32_t s, std::uint32_t t, std::int32_t ds, std::int32_t dt)
    {
        if constexpr (requires { &V::window; }) {
            // Only a span stepping at most two texels a pixel either way
            // keeps its groups within a window: a minified one sets up
            // neither walk.
            if (ds >= -0x20000 && ds <= 0x20000 && tx.width >= V::kWindow) {
                sSpan = static_cast<std::uint32_t>(ds) * (N - 1);
                sGroup = static_cast<std::uint32_t>(ds) * N;
                widthMask = tx.widthMask;
                // Only the fields of the walk the span takes are set: the
                // other one's are never read.
                if (dt == 0) {
                    // (The blocks, where the texture has them, serve the
                    // two-row filter's rows too; the row pass has none.)
                    alongRow = ds >= 0 && (OneRow || !tx.blocks);
                    if (alongRow) {
                        sFirst = s;
                        heightMask = tx.heightMask;
                        rowsAt(tx.texels, __builtin_ctz(static_cast<unsigned>(tx.width)), t);
                    }
                } else if constexpr (!OneRow) {
                    const std::uint32_t dtSize =
                        dt < 0 ? 0u - static_cast<std::uint32_t>(dt) : static_cast<std::uint32_t>(dt);
                    // (Two rows crossed take four texel rows, distinct only in a
                    // texture of four rows or more.)
                    turned = dtSize < 0x10000u / (N - 1) || (dtSize < 0x20000u / (N - 1) && tx.height >= 4);
                    if (turned) {
                        // (Unsigned sums wrap as the lanes do: the first pixel is
                        // the leftmost, or the last one is, to the same bits.)
                        tSpan = static_cast<std::uint32_t>(dt) * (N - 1);
                        sLeft = ds < 0 ? s + sSpan : s;
                        sWidth = ds < 0 ? 0u - sSpan : sSpan;
                        tTop = dt < 0 ? t + tSpan : t;
                        tHeight = dt < 0 ? 0u - tSpan : tSpan;
                        tGroup = static_cast<std::uint32_t>(dt) * N;
                        heightMask = tx.heightMask;
                    }
                }
            }
        }
        if constexpr (requires { &V::mul32; }) {
            // Lane k at s + k ds, in registers: a vector load of values just
            // stored one by one would wait for the stores.
            const T lanes = V::load(kLaneIndex);
            sLanes = V::mul32(V::set32(static_cast<std::uint32_t>(ds)), lanes);
            tLanes = V::mul32(V::set32(static_cast<std::uint32_t>(dt)), lanes);
        } else {
            alignas(64) std::uint32_t sk[N], tk[N];
            for (int k = 0; k < N; ++k) {
                sk[k] = static_cast<std::uint32_t>(ds) * static_cast<std::uint32_t>(k);
                tk[k] = static_cast<std::uint32_t>(dt) * static_cast<std::uint32_t>(k);
            }
            sLanes = V::load(sk);
            tLanes = V::load(tk);
        }
        sv = V::add32(V::set32(s), sLanes);
        tv = V::add32(V::set32(t), tLanes);
        ds1 = ds;
        dt1 = dt;
        sStep = V::set32(static_cast<std::uint32_t>(ds) * N);
        tStep = V::set32(static_cast<std::uint32_t>(dt) * N);
        wm = V::set32(tx.widthMask);
        hm = V::set32(tx.heightMask);
        one = V::set32(1);
        weightBits = V::set32(0x1FE); // a weight of 8 bits, times two
        rowShift = __builtin_ctz(static_cast<unsigned>(tx.width));
        texels = tx.texels;
        if constexpr (requires { &V::gatherBlocks; })
            if (!OneRow)
                blocks = tx.blocks;
    }
    // The texel row of t along a row, and the next one (wrapped) where two
    // rows are filtered.
    void rowsAt(const std::uint32_t* tex, int shift, std::uint32_t t)
    {
        const std::uint32_t y0 = (t >> 16) & heightMask;
        row0 = tex + (static_cast<std::size_t>(y0) << shift);
        if constexpr (!OneRow)
            row1 = tex + (static_cast<std::size_t>((y0 + 1) & heightMask) << shift);
    }
    // The walk of a run from (s, t) by the same steps, placed so that its
    // next group starts -back pixels into the run (back at most 0).
    __attribute__((always_inline)) void restart(std::uint32_t s, std::uint32_t t, int back)
    {
        s -= static_cast<std::uint32_t>(ds1) * static_cast<std::uint32_t>(back);
        t -= static_cast<std::uint32_t>(dt1) * static_cast<std::uint32_t>(back);
        sv = V::add32(V::set32(s), sLanes);
        tv = V::add32(V::set32(t), tLanes);
        if (alongRow) {
            sFirst = s;
            rowsAt(texels, rowShift, t);
        }
        if (turned) {
            sLeft = ds1 < 0 ? s + sSpan : s;
            tTop = dt1 < 0 ? t + tSpan : t;
        }
    }
    // Lanes from `from` on take the positions of a run from (s, t) by the
    // same steps whose first pixel is lane `from`; the lanes before it keep
    // theirs. (Only for next<false>(), which takes each lane's own.)
    __attribute__((always_inline)) void join(std::uint32_t s, std::uint32_t t, int from)
    {
        s -= static_cast<std::uint32_t>(ds1) * static_cast<std::uint32_t>(from);
        t -= static_cast<std::uint32_t>(dt1) * static_cast<std::uint32_t>(from);
        const T kept = V::cmpgt32(V::set32(static_cast<std::uint32_t>(from)), V::load(kLaneIndex));
        sv = V::select(kept, sv, V::add32(V::set32(s), sLanes));
        tv = V::select(kept, tv, V::add32(V::set32(t), tLanes));
    }
    // Each lane's texels k and k + 1 of the row at p: from the N + 1 texels
    // there where the group's columns span less than N (one permute each),
    // else from V::kWindow.
    static void rowPairs(const std::uint32_t* p, T k, bool near, T& first, T& second)
    {
        if (near) {
            first = V::permute(V::load(p), k);
            second = V::permute(V::load(p + 1), k);
        } else {
            V::window(p, k, first, second);
        }
    }
    // Whether a group from column xFirst to xLast, whose texels to the right
    // do not wrap to the row's start, is in reach of rowPairs from column
    // base: the first, or as far back as the loads must start to end inside
    // the row; and whether it is near.
    bool reaches(std::uint32_t xFirst, std::uint32_t xLast, std::uint32_t& base, bool& near) const
    {
        if (xLast < xFirst)
            return false;
        base = xFirst < widthMask - N ? xFirst : widthMask - N;
        near = xLast - base < static_cast<std::uint32_t>(N);
        if (near)
            return true;
        base = xFirst < widthMask - (V::kWindow - 1) ? xFirst : widthMask - (V::kWindow - 1);
        return xLast - base < static_cast<std::uint32_t>(V::kWindow - 1);
    }
    // Each pixel's weight in the four 16-bit lanes of its channels, for the
    // low (unpacked by lo8) and high pixels of each 128-bit part.
    static void weights(T w, T& lo, T& hi)
    {
        const T pair = V::or_(w, V::template sll32<16>(w));
        lo = V::unpacklo32(pair, pair);
        hi = V::unpackhi32(pair, pair);
    }
    // (a (256 - w) + b w) >> 8 with one multiply, from twice the weight w2:
    // a + ((b - a) w >> 8), the high half of (b - a) 128 times w2, exactly
    // (|b - a| 128 and w2 fit 16 signed bits).
    static T lerp(T a, T b, T w2) { return V::add16(a, V::mulhi16(V::template sll16<7>(V::sub16(b, a)), w2)); }
    // Inlined into the span loop, so the walk stays in registers. Windows:
    // whether the groups may be fetched from a window of rows (a span that
    // set up neither walk is looped without them, in fewer registers).
    template <bool Windows = true>
    __attribute__((always_inline)) T next()
    {
        const T x0 = V::and_(V::template srl32<16>(sv), wm);
        const T y0 = V::and_(V::template srl32<16>(tv), hm);
        const T r0 = V::sll32(y0, rowShift);
        T t00{}, t10{}, t01{}, t11{}; // (set on every path; some compilers cannot tell)
        bool paired = false;
        if constexpr (Windows && !OneRow && requires { &V::window; }) {
            if (turned) {
                // The group's leftmost and rightmost texel columns as along
                // a row; its rows from the top one y to y + 1, and one more
                // for each row it crosses (at most two).
                const std::uint32_t xLeft = (sLeft >> 16) & widthMask;
                const std::uint32_t xRight = ((sLeft + sWidth) >> 16) & widthMask;
                const std::uint32_t yTop = (tTop >> 16) & heightMask;
                const std::uint32_t yBottom = ((tTop + tHeight) >> 16) & heightMask;
                sLeft += sGroup;
                tTop += tGroup;
                std::uint32_t base;
                bool near;
                if (reaches(xLeft, xRight, base, near)) {
                    const T k = V::sub32(x0, V::set32(base));
                    auto row = [&](std::uint32_t down) {
                        return texels + (static_cast<std::size_t>((yTop + down) & heightMask) << rowShift) + base;
                    };
                    const std::uint32_t crossed = (yBottom - yTop) & heightMask;
                    if (crossed == 0) {
                        rowPairs(row(0), k, near, t00, t10);
                        rowPairs(row(1), k, near, t01, t11);
                    } else {
                        T a0, a1, b0, b1, c0, c1;
                        rowPairs(row(0), k, near, a0, a1);
                        rowPairs(row(1), k, near, b0, b1);
                        rowPairs(row(2), k, near, c0, c1);
                        const T top = V::cmpeq32(y0, V::set32(yTop));
                        if (crossed == 1) {
                            t00 = V::select(top, a0, b0);
                            t10 = V::select(top, a1, b1);
                            t01 = V::select(top, b0, c0);
                            t11 = V::select(top, b1, c1);
                        } else {
                            T d0, d1;
                            rowPairs(row(3), k, near, d0, d1);
                            const T second = V::cmpeq32(y0, V::set32((yTop + 1) & heightMask));
                            t00 = V::select(top, a0, V::select(second, b0, c0));
                            t10 = V::select(top, a1, V::select(second, b1, c1));
                            t01 = V::select(top, b0, V::select(second, c0, d0));
                            t11 = V::select(top, b1, V::select(second, c1, d1));
                        }
                    }
                    paired = true;
                }
            }
        }
        if constexpr (requires { &V::gatherBlocks; }) {
            if (blocks && !paired) {
                // Each pixel's four texels at 16 bytes a texel.
                V::gatherBlocks(blocks, V::template sll32<4>(V::add32(r0, x0)), t00, t10, t01, t11);
                paired = true;
            }
        }
        if constexpr (Windows && requires { &V::window; }) {
            if (alongRow && !paired) {
                // The group's first and last texel columns, with no wrap
                // between them and V::kWindow texels from the first in the row.
                const std::uint32_t xFirst = (sFirst >> 16) & widthMask;
                const std::uint32_t xLast = ((sFirst + sSpan) >> 16) & widthMask;
                sFirst += sGroup;
                std::uint32_t base;
                bool near;
                if (reaches(xFirst, xLast, base, near)) {
                    const T k = V::sub32(x0, V::set32(base));
                    rowPairs(row0 + base, k, near, t00, t10);
                    if constexpr (!OneRow)
                        rowPairs(row1 + base, k, near, t01, t11);
                    paired = true;
                }
            }
        }
        if (!paired) {
            const T x1 = V::and_(V::add32(x0, one), wm);
            if constexpr (OneRow) {
                if constexpr (requires { &V::gatherPairs; })
                    paired = V::gatherPairs(texels, r0, x0, wm, t00, t10);
                if (!paired) {
                    t00 = V::gather(texels, V::add32(r0, x0));
                    t10 = V::gather(texels, V::add32(r0, x1));
                }
            } else {
                const T y1 = V::and_(V::add32(y0, one), hm);
                const T r1 = V::sll32(y1, rowShift);
                if constexpr (requires { &V::gatherPairs; })
                    paired =
                        V::gatherPairs(texels, r0, x0, wm, t00, t10) && V::gatherPairs(texels, r1, x0, wm, t01, t11);
                if (!paired) {
                    t00 = V::gather(texels, V::add32(r0, x0));
                    t10 = V::gather(texels, V::add32(r0, x1));
                    t01 = V::gather(texels, V::add32(r1, x0));
                    t11 = V::gather(texels, V::add32(r1, x1));
                }
            }
        }
        const T fx2 = V::and_(V::template srl32<7>(sv), weightBits);
        T fxl, fxh;
        weights(fx2, fxl, fxh);
        const T topL = lerp(V::lo8(t00), V::lo8(t10), fxl), topH = lerp(V::hi8(t00), V::hi8(t10), fxh);
        sv = V::add32(sv, sStep);
        if constexpr (OneRow) {
            return V::packus16(topL, topH);
        } else {
            const T fy2 = V::and_(V::template srl32<7>(tv), weightBits);
            T fyl, fyh;
            weights(fy2, fyl, fyh);
            const T botL = lerp(V::lo8(t01), V::lo8(t11), fxl), botH = lerp(V::hi8(t01), V::hi8(t11), fxh);
            tv = V::add32(tv, tStep);
            return V::packus16(lerp(topL, botL, fyl), lerp(topH, botH, fyh));
        }
    }
};

// The vector colour steps: the channels of N pixels in 32-bit lanes, clamped
// by the saturating packs to words and then to bytes, and interleaved back
// into pixels.
template <class V>
struct GouraudWalk {
    using T = typename V::T;
    static constexpr int N = V::N;
    T rv, gv, bv, av, rStep, gStep, bStep, aStep;

    static std::uint32_t at(std::int32_t v, std::int32_t d, int k)
    {
        return static_cast<std::uint32_t>(v) + static_cast<std::uint32_t>(d) * static_cast<std::uint32_t>(k);
    }
    GouraudWalk(std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a, std::int32_t dr, std::int32_t dg,
                std::int32_t db, std::int32_t da)
    {
        alignas(64) std::uint32_t rs[N], gs[N], bs[N], as[N];
        for (int k = 0; k < N; ++k) {
            rs[k] = at(r, dr, k);
            gs[k] = at(g, dg, k);
            bs[k] = at(b, db, k);
            as[k] = at(a, da, k);
        }
        rv = V::load(rs);
        gv = V::load(gs);
        bv = V::load(bs);
        av = V::load(as);
        rStep = V::set32(at(0, dr, N));
        gStep = V::set32(at(0, dg, N));
        bStep = V::set32(at(0, db, N));
        aStep = V::set32(at(0, da, N));
    }
    T next()
    {
        // Per 128-bit part: bytes b0..b3 r0..r3 g0..g3 a0..a3, then pairs
        // (b, g) and (r, a), then whole pixels.
        const T br = V::packs32(V::template sra32<16>(bv), V::template sra32<16>(rv));
        const T ga = V::packs32(V::template sra32<16>(gv), V::template sra32<16>(av));
        const T u = V::packus16(br, ga);
        const T pairs = V::unpacklo8(u, V::srlHalf(u));
        rv = V::add32(rv, rStep);
        gv = V::add32(gv, gStep);
        bv = V::add32(bv, bStep);
        av = V::add32(av, aStep);
        return V::unpacklo16(pairs, V::srlHalf(pairs));
    }
};

// The first count lanes of v (1 to N) into out: a copy where the set has
// no stores of parts.
template <class V>
__attribute__((always_inline)) inline void storeFirst(std::uint32_t* out, typename V::T v, int count)
{
    constexpr int N = V::N;
    if (count == N) {
        V::store(out, v);
    } else if constexpr (requires { V::partMask(1); }) {
        V::storePart(out, v, V::partMask(count));
    } else {
        alignas(64) std::uint32_t last[N];
        V::store(last, v);
        for (int k = 0; k < count; ++k)
            out[k] = last[k];
    }
}

// A walk's groups into out, the last one through storeFirst. (Inlined, so
// the walk stays in registers.)
template <class V, class Walk>
__attribute__((always_inline)) inline void writeWalk(Walk& walk, int n, std::uint32_t* out)
{
    constexpr int N = V::N;
    int i = 0;
    for (; i + N <= n; i += N)
        V::store(out + i, walk.next());
    if (i < n)
        storeFirst<V>(out + i, walk.next(), n - i);
}

template <class V>
void bilinearVector(const RasterTexture& tx, std::uint32_t s, std::uint32_t t, std::int32_t ds, std::int32_t dt, int n,
                    std::uint32_t* out)
{
    BilinearWalk<V> walk(tx, s, t, ds, dt);
    if (walk.turned || walk.alongRow) {
        writeWalk<V>(walk, n, out);
        return;
    }
    struct Fetched {
        BilinearWalk<V>& w;
        __attribute__((always_inline)) typename V::T next() { return w.template next<false>(); }
    } fetched{walk};
    writeWalk<V>(fetched, n, out);
}

// Two runs of one row, one after the other (the halves of a quad's row,
// each from its own start): n1 pixels from (s1, t1), then n2 from
// (s2, t2), both by (ds, dt), the pixels bilinearVector gives each run. The
// walk set up for the first run moves on to the second. The group where the
// runs meet takes each lane's position from the run it belongs to, and its
// texels by each lane's own index (the window walks follow one run).
template <class V, class Fetch>
__attribute__((always_inline)) inline void writeTwoRuns(BilinearWalk<V>& walk, Fetch& fetch, int n1, std::uint32_t s2,
                                                        std::uint32_t t2, int n2, std::uint32_t* out)
{
    constexpr int N = V::N;
    const int whole = n1 & ~(N - 1), m = n1 - whole;
    for (int i = 0; i < whole; i += N)
        V::store(out + i, fetch.next());
    if (m == 0) {
        walk.restart(s2, t2, 0);
        writeWalk<V>(fetch, n2, out + n1);
        return;
    }
    // Lanes from m on: the second run from its first pixel.
    walk.join(s2, t2, m);
    const typename V::T joined = walk.template next<false>();
    const int taken = n2 < N - m ? n2 : N - m;
    storeFirst<V>(out + whole, joined, m + taken);
    if (n2 > taken) {
        walk.restart(s2, t2, m - N);
        writeWalk<V>(fetch, n2 - taken, out + n1 + taken);
    }
}

template <class V>
void bilinearTwoVector(const RasterTexture& tx, std::uint32_t s1, std::uint32_t t1, int n1, std::uint32_t s2,
                       std::uint32_t t2, int n2, std::int32_t ds, std::int32_t dt, std::uint32_t* out)
{
    // (Both runs take the same walks: which ones depends on the steps and
    // the texture, not on where a run starts.)
    BilinearWalk<V> walk(tx, s1, t1, ds, dt);
    if (walk.turned || walk.alongRow) {
        writeTwoRuns<V>(walk, walk, n1, s2, t2, n2, out);
        return;
    }
    struct Fetched {
        BilinearWalk<V>& w;
        __attribute__((always_inline)) typename V::T next() { return w.template next<false>(); }
    } fetched{walk};
    writeTwoRuns<V>(walk, fetched, n1, s2, t2, n2, out);
}

template <class V>
void bilinearRowVector(const RasterTexture& tx, std::uint32_t s, std::uint32_t t, std::int32_t ds, int n,
                       std::uint32_t* out)
{
    BilinearWalk<V, true> walk(tx, s, t, ds, 0);
    writeWalk<V>(walk, n, out);
}

// The vertical pass in 16-bit lanes, as the walk's last mix (its one
// multiply a lane); the pixels past the last whole group through the plain
// form.
template <class V>
void lerpRowsVector(std::uint32_t* out, const std::uint32_t* a, const std::uint32_t* b, int n, std::uint32_t fy)
{
    using T = typename V::T;
    const T w2 = V::set32(2 * fy * 0x10001u);
    int i = 0;
    for (; i + V::N <= n; i += V::N) {
        const T x = V::load(a + i), y = V::load(b + i);
        const T l = BilinearWalk<V>::lerp(V::lo8(x), V::lo8(y), w2);
        const T h = BilinearWalk<V>::lerp(V::hi8(x), V::hi8(y), w2);
        V::store(out + i, V::packus16(l, h));
    }
    for (; i < n; ++i)
        out[i] = lerpRowsTexel(a[i], b[i], fy);
}

template <class V>
void gouraudVector(std::uint32_t* out, int n, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a,
                   std::int32_t dr, std::int32_t dg, std::int32_t db, std::int32_t da)
{
    GouraudWalk<V> walk(r, g, b, a, dr, dg, db, da);
    writeWalk<V>(walk, n, out);
}

// The vector write kernels of one instruction set, chosen by the span's
// needs; the generic blend always takes the plain form.
template <class V>
struct VectorKernels {
    template <RasterBlend B, AMode A, ZMode Z, bool ZW, bool M, bool CS>
    static void run(const KernelArgs& a)
    {
        writeVector<V, B, A, Z, ZW, M, CS>(a);
    }
    template <DepthKind DK, bool DW, bool MOD>
    static void plain(const KernelArgs& a)
    {
        writePlainAll(a, RasterBlend::Generic, DK, DW, MOD);
    }

    static WriteFn pick(RasterBlend blend, const AlphaRange& alpha, DepthKind depth, bool depthWrite, bool modulate,
                        bool constSource)
    {
        if (blend == RasterBlend::Generic)
            return pickPlain(depth, depthWrite, modulate);
        const AMode am = !alpha.on || constSource ? AMode::None
                         : (alpha.hi >= 255 && !alpha.invert && alpha.lo <= 255 && alpha.lo <= alpha.hi)
                             ? AMode::AtLeast
                             : AMode::Range;
        auto byCs = [&](auto b, auto at, auto z, auto zw, auto m) -> WriteFn {
            constexpr RasterBlend Bv = decltype(b)::value;
            constexpr AMode Av = decltype(at)::value;
            constexpr ZMode Zv = decltype(z)::value;
            constexpr bool ZWv = decltype(zw)::value;
            constexpr bool Mv = decltype(m)::value;
            if constexpr (Av == AMode::None && !Mv)
                if (constSource)
                    return run<Bv, AMode::None, Zv, ZWv, false, true>;
            return run<Bv, Av, Zv, ZWv, Mv, false>;
        };
        auto byMod = [&](auto b, auto at, auto z, auto zw) -> WriteFn {
            return modulate && !constSource ? byCs(b, at, z, zw, BoolTag<true>{})
                                            : byCs(b, at, z, zw, BoolTag<false>{});
        };
        auto byDepth = [&](auto b, auto at) -> WriteFn {
            switch (depth) {
            case DepthKind::None: return byMod(b, at, ZTag<ZMode::None>{}, BoolTag<false>{});
            case DepthKind::Const:
                return depthWrite ? byMod(b, at, ZTag<ZMode::Const>{}, BoolTag<true>{})
                                  : byMod(b, at, ZTag<ZMode::Const>{}, BoolTag<false>{});
            case DepthKind::Passes:
                return depthWrite ? byMod(b, at, ZTag<ZMode::Write>{}, BoolTag<true>{})
                                  : byMod(b, at, ZTag<ZMode::None>{}, BoolTag<false>{});
            case DepthKind::Array: break;
            }
            return depthWrite ? byMod(b, at, ZTag<ZMode::Array>{}, BoolTag<true>{})
                              : byMod(b, at, ZTag<ZMode::Array>{}, BoolTag<false>{});
        };
        auto byAlpha = [&](auto b) -> WriteFn {
            switch (am) {
            case AMode::None: return byDepth(b, ATag<AMode::None>{});
            case AMode::AtLeast: return byDepth(b, ATag<AMode::AtLeast>{});
            case AMode::Range: break;
            }
            return byDepth(b, ATag<AMode::Range>{});
        };
        switch (blend) {
        case RasterBlend::Off: return byAlpha(BlendTag<RasterBlend::Off>{});
        case RasterBlend::Alpha: return byAlpha(BlendTag<RasterBlend::Alpha>{});
        default: break;
        }
        return byAlpha(BlendTag<RasterBlend::Add>{});
    }

    static WriteFn pickPlain(DepthKind depth, bool depthWrite, bool modulate)
    {
        auto byMod = [&](auto dk, auto dw) -> WriteFn {
            constexpr DepthKind DKv = decltype(dk)::value;
            constexpr bool DWv = decltype(dw)::value;
            return modulate ? plain<DKv, DWv, true> : plain<DKv, DWv, false>;
        };
        switch (depth) {
        case DepthKind::None: return byMod(DepthTag<DepthKind::None>{}, BoolTag<false>{});
        case DepthKind::Passes: // tested all the same: the plain form is the reference
        case DepthKind::Const:
            return depthWrite ? byMod(DepthTag<DepthKind::Const>{}, BoolTag<true>{})
                              : byMod(DepthTag<DepthKind::Const>{}, BoolTag<false>{});
        case DepthKind::Array: break;
        }
        return depthWrite ? byMod(DepthTag<DepthKind::Array>{}, BoolTag<true>{})
                          : byMod(DepthTag<DepthKind::Array>{}, BoolTag<false>{});
    }

    template <DepthKind VK>
    struct DepthTag {
        static constexpr DepthKind value = VK;
    };
};

} // namespace
} // namespace softspan
