#pragma once
// Platform-internal: the span kernels, written once over a vector type and
// compiled for each instruction set in its own file (SoftSpan.cpp for SSE2
// and plain C++, SoftSpanAvx2.cpp for AVX2). Everything here has internal
// linkage, so a copy built for one instruction set is never linked into
// another's callers. Include the intrinsics before this header.
//
// All forms compute exactly the same integers:
//   modulate  (t x (c + 1)) >> 8 per channel
//   alpha     round((s a + d (255 - a)) / 255), computed as
//             d 255 + (s - d) a, which needs one multiply and fits 16 bits
//   additive  min(255, d + round(s a / 255))
//   round(x / 255) = ((x + 128) x 257) >> 16 for 0 <= x <= 65025
#include <cstdint>

#include "platform/d3d/SoftRaster.h"

namespace softspan {
namespace {

// Values of the blend factors as the device stores them.
constexpr std::uint32_t kFactorZero = 1, kFactorOne = 2, kFactorSrcAlpha = 5, kFactorInvSrcAlpha = 6;

enum class ZMode { None, Const, Array };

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
    default: return 0;   // zero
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
            // Up to twice 255 x 255: round by hand instead of roundDiv255.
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
    case 1: return {0, 0, 0};   // never
    case 2: return {y, 0, 0};   // less
    case 3: return {0, y, 0};   // equal
    case 4: return {y, y, 0};   // less or equal
    case 5: return {0, 0, y};   // greater
    case 6: return {y, 0, y};   // not equal
    case 7: return {0, y, y};   // greater or equal
    default: return {y, y, y};
    }
}

// One pixel of the fused write: the plain form, and the tail of the vector one.
template <RasterBlend B, bool AT, ZMode Z, bool ZW>
inline void pixel(std::uint32_t* dst, std::uint32_t* depthRow, const std::uint32_t* zvals, std::uint32_t s,
                  const KernelArgs& a, const DepthMasks& dm, int i)
{
    if constexpr (AT) {
        const std::int32_t al = static_cast<std::int32_t>(s >> 24);
        if ((al >= a.alpha.lo && al <= a.alpha.hi) == a.alpha.invert)
            return;
    }
    if constexpr (Z != ZMode::None) {
        const std::uint32_t z = Z == ZMode::Array ? zvals[i] : a.z;
        const std::uint32_t old = depthRow[i];
        if (!(z < old ? dm.lt : (z > old ? dm.gt : dm.eq)))
            return;
        if constexpr (ZW)
            depthRow[i] = z;
    }
    dst[i] = blendPixel(s, dst[i], B, a.srcFactor, a.destFactor) | a.force;
}

template <RasterBlend B, bool AT, ZMode Z, bool ZW, bool M>
void writePlain(const KernelArgs& a)
{
    const DepthMasks dm = depthMasks(a.depthFunc);
    for (int r = 0; r < a.rows; ++r) {
        std::uint32_t* dst = a.dst + r * a.dstPitch;
        const std::uint32_t* src = a.src ? a.src + r * a.srcPitch : nullptr;
        std::uint32_t* depthRow = a.depthRow + r * a.depthPitch;
        for (int i = 0; i < a.n; ++i) {
            std::uint32_t s = src ? src[i] : a.constSrc;
            if constexpr (M)
                s = modulatePixel(s, a.modulate);
            pixel<B, AT, Z, ZW>(dst, depthRow, a.zvals, s, a, dm, i);
        }
    }
}

// The vector form. V supplies N pixels per register and the operations.
template <class V, RasterBlend B, bool AT, ZMode Z, bool ZW, bool M>
void writeVector(const KernelArgs& a)
{
    if constexpr (B == RasterBlend::Generic) {
        writePlain<B, AT, Z, ZW, M>(a);
    } else {
        using T = typename V::T;
        const DepthMasks dm = depthMasks(a.depthFunc);
        const T forceV = V::set32(a.force);
        const T a255 = V::set32(0xFF000000u);
        const T zero = V::zero();
        const T ones = V::set32(~0u);
        const T loV = V::set32(static_cast<std::uint32_t>(a.alpha.lo - 1));
        const T hiV = V::set32(static_cast<std::uint32_t>(a.alpha.hi + 1));
        const T invV = V::set32(a.alpha.invert ? ~0u : 0u);
        const T ltV = V::set32(dm.lt), eqV = V::set32(dm.eq), gtV = V::set32(dm.gt);
        const T zc = V::set32(a.z);
        const T cs = V::set32(a.constSrc);
        const T one = V::set16(1);
        const T modV = V::set32(a.modulate);
        const T modLo = V::add16(V::lo8(modV), one), modHi = V::add16(V::hi8(modV), one);
        // Constant-source terms.
        const T csa = V::mullo16(V::lo8(cs), V::set16(static_cast<int>(a.constSrc >> 24)));
        const T cia = V::set16(static_cast<int>(255 - (a.constSrc >> 24)));
        const T cadd = V::pack16(V::div255(csa), V::div255(csa));
        const bool constSource = !a.src;
        // Locals, so stores through dst cannot make the compiler reload them.
        const int n = a.n, rows = a.rows;
        const std::ptrdiff_t dstPitch = a.dstPitch, srcPitch = a.srcPitch, depthPitch = a.depthPitch;
        std::uint32_t* const dst0 = a.dst;
        const std::uint32_t* const src0 = a.src;
        std::uint32_t* const depth0 = a.depthRow;
        const std::uint32_t* const zvals = a.zvals;
        // Without a depth test a failed alpha test can clear the source
        // instead: alpha 0 blends to exactly the old pixel.
        constexpr bool foldAlphaTest = AT && Z == ZMode::None && (B == RasterBlend::Alpha || B == RasterBlend::Add);
        // Rows of a small rectangle land anywhere in a target larger than the
        // caches: fetch a few rows ahead so their misses overlap.
        constexpr int kAhead = 4;
        const int rowBytes = n * 4;
        auto prefetch = [&](int r) {
            const char* p = reinterpret_cast<const char*>(dst0 + r * dstPitch);
            for (int off = 0; off < rowBytes + 63; off += 64)
                __builtin_prefetch(p + off, 1);
            if constexpr (Z != ZMode::None) {
                const char* q = reinterpret_cast<const char*>(depth0 + r * depthPitch);
                for (int off = 0; off < rowBytes + 63; off += 64)
                    __builtin_prefetch(q + off, 1);
            }
        };
        const bool ahead = rows > 1 && rowBytes <= 1024;
        if (ahead)
            for (int r = 1; r < rows && r <= kAhead; ++r)
                prefetch(r);
        for (int r = 0; r < rows; ++r) {
            std::uint32_t* dst = dst0 + r * dstPitch;
            const std::uint32_t* src = constSource ? nullptr : src0 + r * srcPitch;
            std::uint32_t* depthRow = depth0 + r * depthPitch;
            if (ahead && r + kAhead < rows)
                prefetch(r + kAhead);
            int i = 0;
            for (; i + V::N <= n; i += V::N) {
                const T d = V::load(dst + i);
                T s = constSource ? cs : V::load(src + i);
                if constexpr (M)
                    s = V::pack16(V::shr8(V::mullo16(V::lo8(s), modLo)), V::shr8(V::mullo16(V::hi8(s), modHi)));
                T pass = ones;
                if constexpr (AT) {
                    const T al = V::shr24(s);
                    pass = V::xor_(V::and_(V::cmpgt32(al, loV), V::cmpgt32(hiV, al)), invV);
                    if constexpr (foldAlphaTest)
                        s = V::and_(s, pass);
                }
                T z = zero, old = zero;
                if constexpr (Z != ZMode::None) {
                    old = V::load(depthRow + i);
                    if constexpr (Z == ZMode::Array)
                        z = V::load(zvals + i);
                    else
                        z = zc;
                    const T lt = V::cmpgt32(old, z), gt = V::cmpgt32(z, old);
                    const T eq = V::andnot(V::or_(lt, gt), ones);
                    pass = V::and_(pass, V::or_(V::or_(V::and_(lt, ltV), V::and_(gt, gtV)), V::and_(eq, eqV)));
                    if constexpr (ZW)
                        V::store(depthRow + i, V::select(pass, z, old));
                }
                T out;
                if constexpr (B == RasterBlend::Off) {
                    out = s;
                } else if constexpr (B == RasterBlend::Alpha) {
                    if (constSource && !M) {
                        const T xl = V::add16(csa, V::mullo16(V::lo8(d), cia));
                        const T xh = V::add16(csa, V::mullo16(V::hi8(d), cia));
                        out = V::pack16(V::div255(xl), V::div255(xh));
                    } else {
                        // Runs of fully opaque texels are common in sprites
                        // and give exactly what the formula gives.
                        if (V::all(V::cmpeq32(V::and_(s, a255), a255))) {
                            out = s;
                        } else {
                            const T sl = V::lo8(s), sh = V::hi8(s), dl = V::lo8(d), dh = V::hi8(d);
                            const T al = V::alphaLanes(sl), ah = V::alphaLanes(sh);
                            const T xl = V::add16(V::mullo16(V::sub16(sl, dl), al), V::sub16(V::shl8(dl), dl));
                            const T xh = V::add16(V::mullo16(V::sub16(sh, dh), ah), V::sub16(V::shl8(dh), dh));
                            out = V::pack16(V::div255(xl), V::div255(xh));
                        }
                    }
                } else {
                    if (constSource && !M) {
                        out = V::addsat8(d, cadd);
                    } else {
                        const T sl = V::lo8(s), sh = V::hi8(s);
                        const T xl = V::div255(V::mullo16(sl, V::alphaLanes(sl)));
                        const T xh = V::div255(V::mullo16(sh, V::alphaLanes(sh)));
                        out = V::addsat8(d, V::pack16(xl, xh));
                    }
                }
                out = V::or_(out, forceV);
                if constexpr ((AT && !foldAlphaTest) || Z != ZMode::None)
                    out = V::select(pass, out, d);
                V::store(dst + i, out);
            }
            for (; i < n; ++i) {
                std::uint32_t s = constSource ? a.constSrc : src[i];
                if constexpr (M)
                    s = modulatePixel(s, a.modulate);
                pixel<B, AT, Z, ZW>(dst, depthRow, zvals, s, a, dm, i);
            }
        }
    }
}

template <class V>
void modulateConstVector(std::uint32_t* out, const std::uint32_t* texels, int n, std::uint32_t colour)
{
    using T = typename V::T;
    const T c = V::set32(colour);
    const T one = V::set16(1);
    const T cl = V::add16(V::lo8(c), one), ch = V::add16(V::hi8(c), one);
    int i = 0;
    for (; i + V::N <= n; i += V::N) {
        const T t = V::load(texels + i);
        V::store(out + i, V::pack16(V::shr8(V::mullo16(V::lo8(t), cl)), V::shr8(V::mullo16(V::hi8(t), ch))));
    }
    for (; i < n; ++i)
        out[i] = modulatePixel(texels[i], colour);
}

template <class V>
void modulateVector(std::uint32_t* out, const std::uint32_t* texels, const std::uint32_t* colours, int n)
{
    using T = typename V::T;
    const T one = V::set16(1);
    int i = 0;
    for (; i + V::N <= n; i += V::N) {
        const T t = V::load(texels + i), c = V::load(colours + i);
        const T lo = V::shr8(V::mullo16(V::lo8(t), V::add16(V::lo8(c), one)));
        const T hi = V::shr8(V::mullo16(V::hi8(t), V::add16(V::hi8(c), one)));
        V::store(out + i, V::pack16(lo, hi));
    }
    for (; i < n; ++i)
        out[i] = modulatePixel(texels[i], colours[i]);
}

// The write kernels of one instruction set, chosen by the span's needs. K
// wraps a kernel template as K<...>::run.
template <template <RasterBlend, bool, ZMode, bool, bool> class K>
WriteFn pickWrite(RasterBlend blend, bool alphaTest, DepthKind depth, bool depthWrite, bool modulate)
{
    auto byMod = [modulate](auto b, auto at, auto z, auto zw) -> WriteFn {
        constexpr RasterBlend Bv = decltype(b)::value;
        constexpr bool ATv = decltype(at)::value;
        constexpr ZMode Zv = decltype(z)::value;
        constexpr bool ZWv = decltype(zw)::value;
        return modulate ? K<Bv, ATv, Zv, ZWv, true>::run : K<Bv, ATv, Zv, ZWv, false>::run;
    };
    auto byDepth = [&](auto b, auto at) -> WriteFn {
        switch (depth) {
        case DepthKind::None: return byMod(b, at, ZTag<ZMode::None>{}, BoolTag<false>{});
        case DepthKind::Const:
            return depthWrite ? byMod(b, at, ZTag<ZMode::Const>{}, BoolTag<true>{})
                              : byMod(b, at, ZTag<ZMode::Const>{}, BoolTag<false>{});
        case DepthKind::Array: break;
        }
        return depthWrite ? byMod(b, at, ZTag<ZMode::Array>{}, BoolTag<true>{})
                          : byMod(b, at, ZTag<ZMode::Array>{}, BoolTag<false>{});
    };
    auto byAlpha = [&](auto b) -> WriteFn {
        return alphaTest ? byDepth(b, BoolTag<true>{}) : byDepth(b, BoolTag<false>{});
    };
    switch (blend) {
    case RasterBlend::Off: return byAlpha(BlendTag<RasterBlend::Off>{});
    case RasterBlend::Alpha: return byAlpha(BlendTag<RasterBlend::Alpha>{});
    case RasterBlend::Add: return byAlpha(BlendTag<RasterBlend::Add>{});
    case RasterBlend::Generic: break;
    }
    return byAlpha(BlendTag<RasterBlend::Generic>{});
}

} // namespace
} // namespace softspan
