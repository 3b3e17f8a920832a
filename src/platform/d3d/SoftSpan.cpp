// Span kernels of the software rasteriser: the plain and SSE2 forms, the
// choice of instruction set, and the small helpers around them.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/d3d/SoftDevice.h"
#include "platform/d3d/SoftRaster.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define SOFT_HAVE_SSE2 1
#else
#define SOFT_HAVE_SSE2 0
#endif

#include "platform/d3d/SoftSpanKernel.h"

// The kernel header carries its own copies of these values, so a change on either side stops the
// build here instead of blending or comparing with the wrong rule.
static_assert(softspan::kFactorZero == kSoftBlendZero && softspan::kFactorOne == kSoftBlendOne &&
                  softspan::kFactorSrcAlpha == kSoftBlendSrcAlpha &&
                  softspan::kFactorInvSrcAlpha == kSoftBlendInvSrcAlpha,
              "the kernels know the blend factor values");
static_assert(kSoftCmpNever == 1 && kSoftCmpLess == 2 && kSoftCmpEqual == 3 && kSoftCmpLessEqual == 4 &&
                  kSoftCmpGreater == 5 && kSoftCmpNotEqual == 6 && kSoftCmpGreaterEqual == 7 && kSoftCmpAlways == 8,
              "the kernels know the comparison values");

namespace softspan {

namespace {

// Each instantiation fixes the depth kind, depth write and modulation at compile time, yet all
// share one signature, so plainPick can return any of them as a WriteFn. The blend stays a
// run-time value read from the arguments.
template <DepthKind DK, bool DW, bool MOD>
void plainKernel(const KernelArgs& a)
{
    writePlainAll(a, a.blend, DK, DW, MOD);
}

// The unnamed parameters do not affect the choice: blend and alpha range are left to the kernel at
// run time. That leaves ten kernels: two without depth, four for a constant depth and four for a
// depth array.
WriteFn plainPick(RasterBlend, const AlphaRange&, DepthKind depth, bool depthWrite, bool modulate, bool)
{
    switch (depth) {
    case DepthKind::None:
        // depthWrite is ignored here, since without a depth buffer there is nothing to write.
        return modulate ? plainKernel<DepthKind::None, false, true> : plainKernel<DepthKind::None, false, false>;
    case DepthKind::Passes: // tested all the same: the plain form is the reference
    case DepthKind::Const:
        if (depthWrite)
            return modulate ? plainKernel<DepthKind::Const, true, true> : plainKernel<DepthKind::Const, true, false>;
        return modulate ? plainKernel<DepthKind::Const, false, true> : plainKernel<DepthKind::Const, false, false>;
    // Leaves the switch for the returns below, so the array form is also what a value outside the
    // enum would get.
    case DepthKind::Array: break;
    }
    if (depthWrite)
        return modulate ? plainKernel<DepthKind::Array, true, true> : plainKernel<DepthKind::Array, true, false>;
    return modulate ? plainKernel<DepthKind::Array, false, true> : plainKernel<DepthKind::Array, false, false>;
}

void plainModulateConst(std::uint32_t* out, const std::uint32_t* texels, int n, std::uint32_t colour)
{
    for (int i = 0; i < n; ++i)
        out[i] = modulatePixel(texels[i], colour);
}

void plainModulate(std::uint32_t* out, const std::uint32_t* texels, const std::uint32_t* colours, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = modulatePixel(texels[i], colours[i]);
}

// Walks two runs with the same steps and packs their results back to back, so out needs room for
// n1 + n2 pixels. With n1 = 5 and n2 = 3, the first run fills out[0] to out[4] and the second
// out[5] to out[7].
void bilinearTwoPlain(const RasterTexture& tx, std::uint32_t s1, std::uint32_t t1, int n1, std::uint32_t s2,
                      std::uint32_t t2, int n2, std::int32_t ds, std::int32_t dt, std::uint32_t* out)
{
    bilinearPlain(tx, s1, t1, ds, dt, n1, out);
    bilinearPlain(tx, s2, t2, ds, dt, n2, out + n1);
}

// The initialiser is positional: the entries must stay in the member order of KernelSet, here and
// in the set of each instruction level.
const KernelSet kPlain = {plainPick,    plainModulateConst, plainModulate, bilinearPlain,
                          gouraudPlain, bilinearRowPlain,   lerpRowsPlain, bilinearTwoPlain};

#if SOFT_HAVE_SSE2

// The operations the shared kernel templates are built from, for four 32-bit pixels at a time. It
// holds no state; a type for another width offers the same names, so the templates need no change.
struct VecSse2 {
    using T = __m128i;
    static constexpr int N = 4;
    // The unaligned forms are used because a span may start at any pixel, not just on a 16-byte
    // boundary.
    static T load(const std::uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(std::uint32_t* p, T v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static T set32(std::uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
    static T zero() { return _mm_setzero_si128(); }
    static T and_(T a, T b) { return _mm_and_si128(a, b); }
    static T or_(T a, T b) { return _mm_or_si128(a, b); }
    static T xor_(T a, T b) { return _mm_xor_si128(a, b); }
    // The complement is taken of the first operand: ~a & b.
    static T andnot(T a, T b) { return _mm_andnot_si128(a, b); }
    // Picks bit by bit, so a mask lane must be all ones or all zeros to choose a whole pixel, as
    // cmpgt32 produces.
    static T select(T m, T a, T b) { return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b)); }
    // The comparison is signed: a lane with its top bit set counts as negative.
    static T cmpgt32(T a, T b) { return _mm_cmpgt_epi32(a, b); }
    // Tests for equality, so a bit set in x outside m also makes it false. The byte mask has 16
    // bits, hence 0xFFFF for four matching lanes.
    static bool allSet(T x, T m) { return _mm_movemask_epi8(_mm_cmpeq_epi32(x, m)) == 0xFFFF; }
    static bool allZero(T x) { return _mm_movemask_epi8(_mm_cmpeq_epi32(x, _mm_setzero_si128())) == 0xFFFF; }

    // Widens the bytes of pixels 0 and 1 to 16 bits, leaving room for products; hi8 does pixels 2
    // and 3, and packus16 puts the two halves back in order.
    static T lo8(T a) { return _mm_unpacklo_epi8(a, _mm_setzero_si128()); }
    static T hi8(T a) { return _mm_unpackhi_epi8(a, _mm_setzero_si128()); }
    static T add32(T a, T b) { return _mm_add_epi32(a, b); }
    static T sub32(T a, T b) { return _mm_sub_epi32(a, b); }
    template <int K>
    static T srl32(T a)
    {
        return _mm_srli_epi32(a, K);
    }
    template <int K>
    static T sra32(T a)
    {
        return _mm_srai_epi32(a, K);
    }
    template <int K>
    static T sll32(T a)
    {
        return _mm_slli_epi32(a, K);
    }
    // For a shift known only at run time; a count above 31 gives zero in each lane.
    static T sll32(T a, int k) { return _mm_sll_epi32(a, _mm_cvtsi32_si128(k)); }
    template <int K>
    static T srl16(T a)
    {
        return _mm_srli_epi16(a, K);
    }
    static T add16(T a, T b) { return _mm_add_epi16(a, b); }
    static T sub16(T a, T b) { return _mm_sub_epi16(a, b); }
    static T mul16(T a, T b) { return _mm_mullo_epi16(a, b); }
    static T mulhi16(T a, T b) { return _mm_mulhi_epi16(a, b); }
    template <int K>
    static T sll16(T a)
    {
        return _mm_slli_epi16(a, K);
    }
    static T unpacklo32(T a, T b) { return _mm_unpacklo_epi32(a, b); }
    static T unpackhi32(T a, T b) { return _mm_unpackhi_epi32(a, b); }
    static T unpacklo8(T a, T b) { return _mm_unpacklo_epi8(a, b); }
    static T unpacklo16(T a, T b) { return _mm_unpacklo_epi16(a, b); }
    static T packs32(T a, T b) { return _mm_packs_epi32(a, b); }
    // Reads its input as signed words and clamps to 0..255, so a word of 0x8000 or more would
    // become 0, not 255.
    static T packus16(T a, T b) { return _mm_packus_epi16(a, b); }
    static T srlHalf(T a) { return _mm_srli_si128(a, 8); } // the high eight bytes down
    // SSE2 has no gather: the four texels one by one.
    static T gather(const std::uint32_t* base, T index)
    {
        // All four lanes are read, so each index must lie within the texels, even for a pixel the
        // caller later discards.
        alignas(16) std::uint32_t k[4];
        store(k, index);
        return _mm_setr_epi32(static_cast<int>(base[k[0]]), static_cast<int>(base[k[1]]), static_cast<int>(base[k[2]]),
                              static_cast<int>(base[k[3]]));
    }
    // Expects pixels already widened by lo8 or hi8: alpha is then the fourth word of each, and
    // 0xFF copies it over all four words.
    static T alphaLanes(T a) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, 0xFF), 0xFF); }
    // Rounded x / 255 for x up to 255 x 255, without a division: 127 gives 255 x 257 >> 16 = 0,
    // and 128 gives 256 x 257 >> 16 = 1. The high multiply must be unsigned, as x can pass 32767.
    static T div255(T x) { return _mm_mulhi_epu16(_mm_add_epi16(x, _mm_set1_epi16(128)), _mm_set1_epi16(257)); }

    // Computes t (c + 1) >> 8 per channel, so c = 255 returns t unchanged and c = 0 gives 0; t =
    // 200 with c = 127 gives 200 x 128 >> 8 = 100. The largest product, 255 x 256, still fits an
    // unsigned word, which is why the shift is logical.
    static T modulate(T t, T c)
    {
        const T one = _mm_set1_epi16(1);
        const T l = _mm_srli_epi16(_mm_mullo_epi16(lo8(t), _mm_add_epi16(lo8(c), one)), 8);
        const T h = _mm_srli_epi16(_mm_mullo_epi16(hi8(t), _mm_add_epi16(hi8(c), one)), 8);
        return _mm_packus_epi16(l, h);
    }
    // d 255 + (s - d) a: one multiply, and the sum fits 16 bits.
    static T blendAlpha(T s, T d)
    {
        const T sl = lo8(s), sh = hi8(s), dl = lo8(d), dh = hi8(d);
        const T al = alphaLanes(sl), ah = alphaLanes(sh);
        // s - d may be negative and the product may wrap, but the wraps cancel in the final sum.
        // For s = 0, d = 200, a = 128: -25600 + 51000 = 25400, which div255 rounds to 100. (d <<
        // 8) - d is 255 d without a second multiply.
        const T xl =
            _mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(sl, dl), al), _mm_sub_epi16(_mm_slli_epi16(dl, 8), dl));
        const T xh =
            _mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(sh, dh), ah), _mm_sub_epi16(_mm_slli_epi16(dh, 8), dh));
        return _mm_packus_epi16(div255(xl), div255(xh));
    }
    static T blendAdd(T s, T d)
    {
        const T sl = lo8(s), sh = hi8(s);
        const T xl = div255(_mm_mullo_epi16(sl, alphaLanes(sl)));
        const T xh = div255(_mm_mullo_epi16(sh, alphaLanes(sh)));
        // The saturating add clamps each channel: s = 255 at alpha 128 contributes 128, and on d =
        // 200 the result is 255 instead of wrapping to 72.
        return _mm_adds_epu8(d, _mm_packus_epi16(xl, xh));
    }
};

const KernelSet kSse2 = {VectorKernels<VecSse2>::pick, modulateConstVector<VecSse2>, modulateVector<VecSse2>,
                         bilinearVector<VecSse2>,      gouraudVector<VecSse2>,       bilinearRowVector<VecSse2>,
                         lerpRowsVector<VecSse2>,      bilinearTwoVector<VecSse2>};

#endif

// The set forceKernels put in the best one's place; null: none.
std::atomic<const KernelSet*> forced{nullptr};

} // namespace

// Only the pointer is kept, so the set must outlive its use; null returns to the chosen set.
// Relaxed order is enough to swap the pointer, but it does not publish other data written before
// the call.
void forceKernels(const KernelSet* set) { forced.store(set, std::memory_order_relaxed); }

namespace {

// The best set this processor runs, or the one PELNORA_SOFT_KERNELS names
// (plain, sse2, avx2 or avx512) when the processor runs it: figures of a
// processor without the best set's instructions, taken on one with them.
const NamedKernels& chosenKernels()
{
    // Runs once, on the first call, even with several threads, so later changes to the environment
    // variable have no effect. The entry is returned by value because the vector it comes from
    // ends with the lambda.
    static const NamedKernels chosen = [] {
        const std::vector<NamedKernels> sets = availableKernels();
        if (const char* named = std::getenv("PELNORA_SOFT_KERNELS")) {
            for (const NamedKernels& k : sets)
                if (std::strcmp(k.name, named) == 0)
                    return k;
            std::fprintf(stderr, "PELNORA_SOFT_KERNELS: no kernel set %s on this processor; %s taken\n", named,
                         sets.back().name);
        }
        // Relies on availableKernels listing the sets from weakest to strongest; the plain set is
        // always there, so the list is not empty.
        return sets.back();
    }();
    return chosen;
}

} // namespace

const KernelSet& kernels(bool simd)
{
    // Comes first so that a request for the plain form overrides both a forced set and the
    // environment variable.
    if (!simd)
        return kPlain;
    if (const KernelSet* f = forced.load(std::memory_order_relaxed))
        return *f;
    return *chosenKernels().set;
}

const char* kernelsName()
{
    // Finds the name by the set's address, forced sets included; one that is not in the list comes
    // out as unknown.
    const KernelSet* set = &kernels(true);
    for (const NamedKernels& k : availableKernels())
        if (k.set == set)
            return k.name;
    return "unknown";
}

std::vector<NamedKernels> availableKernels()
{
    std::vector<NamedKernels> sets{{"plain", &kPlain}};
#if SOFT_HAVE_SSE2
    // Needs no run-time question: this branch exists only when the build itself already targets
    // SSE2.
    sets.push_back({"sse2", &kSse2});
#endif
    if (const KernelSet* k = avx2Kernels())
        sets.push_back({"avx2", k});
    if (const KernelSet* k = avx512Kernels())
        sets.push_back({"avx512", k});
    return sets;
}

void modulateConst(std::uint32_t* out, const std::uint32_t* texels, int n, std::uint32_t colour, bool simd)
{
    kernels(simd).modulateConst(out, texels, n, colour);
}

void modulate(std::uint32_t* out, const std::uint32_t* texels, const std::uint32_t* colours, int n, bool simd)
{
    kernels(simd).modulate(out, texels, colours, n);
}

// Has no vector form to choose, hence no simd flag. Each element is read before it is written, so
// out and in may be the same array.
void orConst(std::uint32_t* out, const std::uint32_t* in, int n, std::uint32_t bits)
{
    for (int i = 0; i < n; ++i)
        out[i] = in[i] | bits;
}

void gouraud(std::uint32_t* out, int n, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a, std::int32_t dr,
             std::int32_t dg, std::int32_t db, std::int32_t da, bool simd)
{
    kernels(simd).gouraud(out, n, r, g, b, a, dr, dg, db, da);
}

void bilinear(const RasterTexture& tx, std::uint32_t s, std::uint32_t t, std::int32_t ds, std::int32_t dt, int n,
              std::uint32_t* out, bool simd)
{
    kernels(simd).bilinear(tx, s, t, ds, dt, n, out);
}

// Turns a comparison into one inclusive interval lo..hi, with invert for the one case an interval
// cannot express, so a kernel need not switch on the function for each pixel.
AlphaRange alphaRange(bool enabled, std::uint32_t func, std::uint32_t ref)
{
    AlphaRange r;
    if (!enabled || func == kSoftCmpAlways)
        return r;
    r.on = true;
    // Only the low eight bits count, so 0x180 acts as 128. The value is signed so that v - 1 below
    // can reach -1.
    const std::int32_t v = static_cast<std::int32_t>(ref & 0xFF);
    switch (func) {
    case kSoftCmpNever:
        // An interval with lo above hi is empty, so no alpha passes.
        r.lo = 1;
        r.hi = 0;
        break;
    case kSoftCmpLess:
        r.lo = 0;
        // A reference of 0 gives 0..-1, which is empty: no alpha is less than 0.
        r.hi = v - 1;
        break;
    case kSoftCmpEqual:
        r.lo = v;
        r.hi = v;
        break;
    case kSoftCmpLessEqual:
        r.lo = 0;
        r.hi = v;
        break;
    case kSoftCmpGreater:
        // A reference of 255 gives 256..255, again empty.
        r.lo = v + 1;
        r.hi = 255;
        break;
    case kSoftCmpNotEqual:
        r.lo = v;
        r.hi = v;
        r.invert = true;
        break;
    case kSoftCmpGreaterEqual:
        r.lo = v;
        r.hi = 255;
        break;
    // An unknown function leaves the test off, as if it were disabled.
    default: r.on = false; break;
    }
    return r;
}

} // namespace softspan

const char* softKernelsName() { return softspan::kernelsName(); }

// Stores each texel with its right, lower and diagonal neighbours, so a bilinear sample can fetch
// all four with one 16-byte load. out needs 4 x width x height entries, and both sizes must be
// powers of two for the wrapping masks to work.
void rasterBilinearBlocks(const std::uint32_t* texels, int width, int height, std::uint32_t* out)
{
    for (int y = 0; y < height; ++y) {
        // The cast comes before the multiplication, so the offset is computed in size_t and not in
        // int.
        const std::uint32_t* r0 = texels + static_cast<std::size_t>(y) * width;
        const std::uint32_t* r1 = texels + static_cast<std::size_t>((y + 1) & (height - 1)) * width;
        for (int x = 0; x < width; ++x) {
            // The last column wraps to the first: at width 4, x = 3 gives 4 & 3 = 0. At width 1 a
            // texel is its own neighbour.
            const int x1 = (x + 1) & (width - 1);
            out[0] = r0[x];
            out[1] = r0[x1];
            out[2] = r1[x];
            out[3] = r1[x1];
            out += 4;
        }
    }
}
