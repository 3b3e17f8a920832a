// Span kernels of the software rasteriser: combine, test and blend runs of
// pixels. The SSE2 forms work on four pixels at a time and compute exactly
// what the plain forms compute, so pictures do not depend on the path.
#include <algorithm>
#include <cstring>

#include "platform/d3d/SoftDevice.h"
#include "platform/d3d/SoftRaster.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define SOFT_HAVE_SSE2 1
#else
#define SOFT_HAVE_SSE2 0
#endif

namespace softspan {

namespace {

inline std::uint32_t chan(std::uint32_t c, int shift) { return (c >> shift) & 0xFFu; }

inline std::uint32_t modulatePixel(std::uint32_t t, std::uint32_t c)
{
    std::uint32_t out = 0;
    for (int sh = 0; sh < 32; sh += 8)
        out |= ((chan(t, sh) * (chan(c, sh) + 1)) >> 8) << sh;
    return out;
}

inline std::uint32_t factor(std::uint32_t f, std::uint32_t srcAlpha)
{
    switch (f) {
    case kSoftBlendZero: return 0;
    case kSoftBlendOne: return 255;
    case kSoftBlendSrcAlpha: return srcAlpha;
    case kSoftBlendInvSrcAlpha: return 255 - srcAlpha;
    default: return 0;
    }
}

inline std::uint32_t blendPixel(std::uint32_t s, std::uint32_t d, RasterBlend blend,
                                std::uint32_t srcFactor, std::uint32_t destFactor)
{
    const std::uint32_t a = s >> 24;
    switch (blend) {
    case RasterBlend::Off: return s;
    case RasterBlend::Alpha: {
        std::uint32_t out = 0;
        for (int sh = 0; sh < 32; sh += 8)
            out |= div255(chan(s, sh) * a + chan(d, sh) * (255 - a)) << sh;
        return out;
    }
    case RasterBlend::Add: {
        std::uint32_t out = 0;
        for (int sh = 0; sh < 32; sh += 8)
            out |= std::min<std::uint32_t>(255, chan(d, sh) + div255(chan(s, sh) * a)) << sh;
        return out;
    }
    case RasterBlend::Generic: {
        const std::uint32_t fs = factor(srcFactor, a), fd = factor(destFactor, a);
        std::uint32_t out = 0;
        for (int sh = 0; sh < 32; sh += 8)
            out |= std::min<std::uint32_t>(255, div255(chan(s, sh) * fs + chan(d, sh) * fd)) << sh;
        return out;
    }
    }
    return s;
}

#if SOFT_HAVE_SSE2

inline __m128i loadu(const std::uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void storeu(std::uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// (x + 128 + ((x + 128) >> 8)) >> 8 on 16-bit lanes holding 0..65025.
inline __m128i div255x8(__m128i x)
{
    x = _mm_add_epi16(x, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
}

// Each pixel's alpha in all four of its 16-bit lanes.
inline __m128i alphaLanes(__m128i px16) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(px16, 0xFF), 0xFF); }

inline __m128i modulate4(__m128i t, __m128i c)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi16(1);
    const __m128i tl = _mm_unpacklo_epi8(t, zero), th = _mm_unpackhi_epi8(t, zero);
    const __m128i cl = _mm_add_epi16(_mm_unpacklo_epi8(c, zero), one);
    const __m128i ch = _mm_add_epi16(_mm_unpackhi_epi8(c, zero), one);
    return _mm_packus_epi16(_mm_srli_epi16(_mm_mullo_epi16(tl, cl), 8),
                            _mm_srli_epi16(_mm_mullo_epi16(th, ch), 8));
}

inline __m128i blendAlpha4(__m128i s, __m128i d)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i c255 = _mm_set1_epi16(255);
    const __m128i sl = _mm_unpacklo_epi8(s, zero), sh = _mm_unpackhi_epi8(s, zero);
    const __m128i dl = _mm_unpacklo_epi8(d, zero), dh = _mm_unpackhi_epi8(d, zero);
    const __m128i al = alphaLanes(sl), ah = alphaLanes(sh);
    const __m128i xl = _mm_add_epi16(_mm_mullo_epi16(sl, al), _mm_mullo_epi16(dl, _mm_sub_epi16(c255, al)));
    const __m128i xh = _mm_add_epi16(_mm_mullo_epi16(sh, ah), _mm_mullo_epi16(dh, _mm_sub_epi16(c255, ah)));
    return _mm_packus_epi16(div255x8(xl), div255x8(xh));
}

inline __m128i blendAdd4(__m128i s, __m128i d)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i sl = _mm_unpacklo_epi8(s, zero), sh = _mm_unpackhi_epi8(s, zero);
    const __m128i xl = div255x8(_mm_mullo_epi16(sl, alphaLanes(sl)));
    const __m128i xh = div255x8(_mm_mullo_epi16(sh, alphaLanes(sh)));
    return _mm_adds_epu8(d, _mm_packus_epi16(xl, xh));
}

// Lane masks of a func b for 32-bit lanes holding small non-negative values.
inline __m128i compare4(std::uint32_t func, __m128i a, __m128i b)
{
    const __m128i ones = _mm_set1_epi32(-1);
    switch (func) {
    case kSoftCmpNever: return _mm_setzero_si128();
    case kSoftCmpLess: return _mm_cmplt_epi32(a, b);
    case kSoftCmpEqual: return _mm_cmpeq_epi32(a, b);
    case kSoftCmpLessEqual: return _mm_xor_si128(_mm_cmpgt_epi32(a, b), ones);
    case kSoftCmpGreater: return _mm_cmpgt_epi32(a, b);
    case kSoftCmpNotEqual: return _mm_xor_si128(_mm_cmpeq_epi32(a, b), ones);
    case kSoftCmpGreaterEqual: return _mm_xor_si128(_mm_cmplt_epi32(a, b), ones);
    default: return ones;
    }
}

inline __m128i select4(__m128i m, __m128i a, __m128i b)
{
    return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b));
}

#endif

} // namespace

bool compare(std::uint32_t func, std::uint32_t a, std::uint32_t b)
{
    switch (func) {
    case kSoftCmpNever: return false;
    case kSoftCmpLess: return a < b;
    case kSoftCmpEqual: return a == b;
    case kSoftCmpLessEqual: return a <= b;
    case kSoftCmpGreater: return a > b;
    case kSoftCmpNotEqual: return a != b;
    case kSoftCmpGreaterEqual: return a >= b;
    default: return true;
    }
}

void modulateConst(std::uint32_t* out, const std::uint32_t* texels, int n, std::uint32_t colour, bool simd)
{
    int i = 0;
#if SOFT_HAVE_SSE2
    if (simd) {
        const __m128i c = _mm_set1_epi32(static_cast<int>(colour));
        for (; i + 4 <= n; i += 4)
            storeu(out + i, modulate4(loadu(texels + i), c));
    }
#else
    (void)simd;
#endif
    for (; i < n; ++i)
        out[i] = modulatePixel(texels[i], colour);
}

void modulate(std::uint32_t* out, const std::uint32_t* texels, const std::uint32_t* colours, int n, bool simd)
{
    int i = 0;
#if SOFT_HAVE_SSE2
    if (simd)
        for (; i + 4 <= n; i += 4)
            storeu(out + i, modulate4(loadu(texels + i), loadu(colours + i)));
#else
    (void)simd;
#endif
    for (; i < n; ++i)
        out[i] = modulatePixel(texels[i], colours[i]);
}

void orConst(std::uint32_t* out, const std::uint32_t* in, int n, std::uint32_t bits)
{
    for (int i = 0; i < n; ++i)
        out[i] = in[i] | bits;
}

void gouraud(std::uint32_t* out, int n, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a,
             std::int32_t dr, std::int32_t dg, std::int32_t db, std::int32_t da)
{
    auto clampChan = [](std::int32_t v) -> std::uint32_t {
        v >>= 16;
        return static_cast<std::uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    };
    for (int i = 0; i < n; ++i) {
        out[i] = (clampChan(a) << 24) | (clampChan(r) << 16) | (clampChan(g) << 8) | clampChan(b);
        r += dr;
        g += dg;
        b += db;
        a += da;
    }
}

int mask(std::uint32_t* m, const std::uint32_t* src, std::uint32_t constSrc, int n,
         bool alphaTest, std::uint32_t alphaFunc, std::uint32_t alphaRef,
         std::uint32_t* depthRow, const std::uint32_t* zvals, std::uint32_t zConst,
         std::uint32_t depthFunc, bool write, bool simd)
{
    int passed = 0;
    int i = 0;
#if SOFT_HAVE_SSE2
    if (simd) {
        const __m128i ref = _mm_set1_epi32(static_cast<int>(alphaRef));
        const __m128i zc = _mm_set1_epi32(static_cast<int>(zConst));
        const __m128i cs = _mm_set1_epi32(static_cast<int>(constSrc));
        for (; i + 4 <= n; i += 4) {
            __m128i pass = _mm_set1_epi32(-1);
            if (alphaTest) {
                const __m128i s = src ? loadu(src + i) : cs;
                pass = compare4(alphaFunc, _mm_srli_epi32(s, 24), ref);
            }
            if (depthRow) {
                const __m128i old = loadu(depthRow + i);
                const __m128i z = zvals ? loadu(zvals + i) : zc;
                pass = _mm_and_si128(pass, compare4(depthFunc, z, old));
                if (write)
                    storeu(depthRow + i, select4(pass, z, old));
            }
            storeu(m + i, pass);
            passed += __builtin_popcount(static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(pass))));
        }
    }
#else
    (void)simd;
#endif
    for (; i < n; ++i) {
        bool pass = true;
        if (alphaTest)
            pass = compare(alphaFunc, (src ? src[i] : constSrc) >> 24, alphaRef);
        if (depthRow) {
            const std::uint32_t z = zvals ? zvals[i] : zConst;
            pass = pass && compare(depthFunc, z, depthRow[i]);
            if (pass && write)
                depthRow[i] = z;
        }
        m[i] = pass ? ~0u : 0u;
        passed += pass ? 1 : 0;
    }
    return passed;
}

void write(std::uint32_t* dst, const std::uint32_t* src, const std::uint32_t* m, int n,
           RasterBlend blend, std::uint32_t srcFactor, std::uint32_t destFactor,
           std::uint32_t alphaForce, bool simd)
{
    int i = 0;
    if (blend == RasterBlend::Off && !m && !alphaForce) {
        std::memmove(dst, src, static_cast<std::size_t>(n) * 4);
        return;
    }
#if SOFT_HAVE_SSE2
    if (simd && blend != RasterBlend::Generic) {
        const __m128i force = _mm_set1_epi32(static_cast<int>(alphaForce));
        const __m128i a255 = _mm_set1_epi32(static_cast<int>(0xFF000000u));
        for (; i + 4 <= n; i += 4) {
            const __m128i s = loadu(src + i);
            const __m128i d = loadu(dst + i);
            __m128i out;
            if (blend == RasterBlend::Off) {
                out = s;
            } else {
                // Runs of fully opaque or fully clear texels are common in
                // sprites; both give exactly what the full formula gives.
                const __m128i a = _mm_and_si128(s, a255);
                const int opaque = _mm_movemask_epi8(_mm_cmpeq_epi32(a, a255));
                const int clear = _mm_movemask_epi8(_mm_cmpeq_epi32(a, _mm_setzero_si128()));
                if (blend == RasterBlend::Alpha) {
                    if (opaque == 0xFFFF)
                        out = s;
                    else if (clear == 0xFFFF)
                        out = d;
                    else
                        out = blendAlpha4(s, d);
                } else {
                    out = clear == 0xFFFF ? d : blendAdd4(s, d);
                }
            }
            out = _mm_or_si128(out, force);
            if (m)
                out = select4(loadu(m + i), out, d);
            storeu(dst + i, out);
        }
    }
#else
    (void)simd;
#endif
    for (; i < n; ++i) {
        if (m && !m[i])
            continue;
        dst[i] = blendPixel(src[i], dst[i], blend, srcFactor, destFactor) | alphaForce;
    }
}

void writeConst(std::uint32_t* dst, std::uint32_t colour, const std::uint32_t* m, int n,
                RasterBlend blend, std::uint32_t srcFactor, std::uint32_t destFactor,
                std::uint32_t alphaForce, bool simd)
{
    int i = 0;
    const std::uint32_t a = colour >> 24;
    if (blend == RasterBlend::Alpha && a == 255)
        blend = RasterBlend::Off;
    if ((blend == RasterBlend::Alpha || blend == RasterBlend::Add) && a == 0)
        return;
    if (blend == RasterBlend::Off && !m) {
        std::fill(dst, dst + n, colour | alphaForce);
        return;
    }
#if SOFT_HAVE_SSE2
    if (simd && blend != RasterBlend::Generic) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i force = _mm_set1_epi32(static_cast<int>(alphaForce));
        const __m128i s = _mm_set1_epi32(static_cast<int>(colour));
        const __m128i s16 = _mm_unpacklo_epi8(s, zero);
        const __m128i a16 = _mm_set1_epi16(static_cast<short>(a));
        const __m128i ia16 = _mm_set1_epi16(static_cast<short>(255 - a));
        const __m128i sa = _mm_mullo_epi16(s16, a16);   // colour x alpha, per lane
        const __m128i addend = _mm_packus_epi16(div255x8(sa), div255x8(sa));
        for (; i + 4 <= n; i += 4) {
            const __m128i d = loadu(dst + i);
            __m128i out;
            if (blend == RasterBlend::Off) {
                out = s;
            } else if (blend == RasterBlend::Alpha) {
                const __m128i xl = _mm_add_epi16(sa, _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), ia16));
                const __m128i xh = _mm_add_epi16(sa, _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), ia16));
                out = _mm_packus_epi16(div255x8(xl), div255x8(xh));
            } else {
                out = _mm_adds_epu8(d, addend);
            }
            out = _mm_or_si128(out, force);
            if (m)
                out = select4(loadu(m + i), out, d);
            storeu(dst + i, out);
        }
    }
#else
    (void)simd;
#endif
    for (; i < n; ++i) {
        if (m && !m[i])
            continue;
        dst[i] = blendPixel(colour, dst[i], blend, srcFactor, destFactor) | alphaForce;
    }
}

} // namespace softspan
