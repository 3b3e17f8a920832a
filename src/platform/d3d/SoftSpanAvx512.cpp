// The AVX-512 forms of the span kernels: sixteen pixels at a time, with the
// byte and word instructions of AVX-512BW. Only this file is compiled for
// AVX-512, and its kernels are only reached after the processor (and the
// system, which must save the wider registers) has been asked; the shared
// kernel code has internal linkage, so none of it leaks into the other
// builds of the same templates.
#include "platform/d3d/SoftRaster.h"

#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)

#if defined(__clang__)
#include <immintrin.h>
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw")
#include <immintrin.h>
#endif

#include "platform/d3d/SoftSpanKernel.h"

namespace softspan {
namespace {

struct VecAvx512 {
    using T = __m512i;
    static constexpr int N = 16;
    static T load(const std::uint32_t* p) { return _mm512_loadu_si512(p); }
    static void store(std::uint32_t* p, T v) { _mm512_storeu_si512(p, v); }
    static T set32(std::uint32_t v) { return _mm512_set1_epi32(static_cast<int>(v)); }
    // The first m lanes (0 < m < N), and loads and stores of only those:
    // the lanes left out are neither read nor written.
    static __mmask16 partMask(int m) { return static_cast<__mmask16>((1u << m) - 1u); }
    static T loadPart(const std::uint32_t* p, __mmask16 m) { return _mm512_maskz_loadu_epi32(m, p); }
    static void storePart(std::uint32_t* p, T v, __mmask16 m) { _mm512_mask_storeu_epi32(p, m, v); }
    static T zero() { return _mm512_setzero_si512(); }
    static T and_(T a, T b) { return _mm512_and_si512(a, b); }
    static T or_(T a, T b) { return _mm512_or_si512(a, b); }
    static T xor_(T a, T b) { return _mm512_xor_si512(a, b); }
    // The intrinsics that start from an undefined register (andnot,
    // broadcast) draw a false "may be used uninitialized" from GCC 12 at every
    // inlined use; the vector operators and a set of constants say the same
    // without one, and give the same instructions.
    static T andnot(T a, T b) { return ~a & b; }
    // m ? a : b bit by bit, in one instruction.
    static T select(T m, T a, T b) { return _mm512_ternarylogic_epi32(m, a, b, 0xCA); }
    static T cmpgt32(T a, T b) { return _mm512_maskz_mov_epi32(_mm512_cmpgt_epi32_mask(a, b), _mm512_set1_epi32(-1)); }
    static T cmpeq32(T a, T b) { return _mm512_maskz_mov_epi32(_mm512_cmpeq_epi32_mask(a, b), _mm512_set1_epi32(-1)); }

    // Within each 128-bit quarter, as packus undoes it.
    static T lo8(T a) { return _mm512_unpacklo_epi8(a, _mm512_setzero_si512()); }
    // What the bilinear walk needs besides. The shifts and unpacks by 32-bit
    // lanes take their masked forms with every lane set (the plain ones
    // start from an undefined register, as above).
    static T add32(T a, T b) { return _mm512_add_epi32(a, b); }
    static T sub32(T a, T b) { return _mm512_sub_epi32(a, b); }
    template <int K>
    static T srl32(T a)
    {
        return _mm512_mask_srli_epi32(a, 0xFFFF, a, K);
    }
    template <int K>
    static T sll32(T a)
    {
        return _mm512_mask_slli_epi32(a, 0xFFFF, a, K);
    }
    static T sll32(T a, int k) { return _mm512_mask_sll_epi32(a, 0xFFFF, a, _mm_cvtsi32_si128(k)); }
    template <int K>
    static T srl16(T a)
    {
        return _mm512_srli_epi16(a, K);
    }
    static T add16(T a, T b) { return _mm512_add_epi16(a, b); }
    static T sub16(T a, T b) { return _mm512_sub_epi16(a, b); }
    static T mul32(T a, T b) { return _mm512_mullo_epi32(a, b); }
    static T mul16(T a, T b) { return _mm512_mullo_epi16(a, b); }
    static T mulhi16(T a, T b) { return _mm512_mulhi_epi16(a, b); }
    template <int K>
    static T sll16(T a)
    {
        return _mm512_slli_epi16(a, K);
    }
    static T unpacklo32(T a, T b) { return _mm512_mask_unpacklo_epi32(a, 0xFFFF, a, b); }
    static T unpackhi32(T a, T b) { return _mm512_mask_unpackhi_epi32(a, 0xFFFF, a, b); }
    static T packus16(T a, T b) { return _mm512_packus_epi16(a, b); }
    // Sixteen loads: on the processors measured they beat the gather instruction.
    static T gather(const std::uint32_t* base, T index)
    {
        alignas(64) std::uint32_t k[16], v[16];
        store(k, index);
        for (int i = 0; i < 16; ++i)
            v[i] = base[k[i]];
        return load(v);
    }
    // The texel at each index and the one after it, with one 64-bit load
    // for each pixel; false when some index is the last of its row (x ==
    // wm), whose next texel wraps to the row's start, and nothing is loaded
    // then.
    static bool gatherPairs(const std::uint32_t* base, T row, T x, T wm, T& first, T& second)
    {
        if (_mm512_cmpeq_epi32_mask(x, wm) != 0)
            return false;
        alignas(64) std::uint32_t k[16];
        store(k, _mm512_add_epi32(row, x));
        auto pair = [base](std::uint32_t at) {
            long long v;
            std::memcpy(&v, base + at, sizeof v);
            return v;
        };
        // Per 128-bit part j: pixels 4j, 4j + 1 in a and 4j + 2, 4j + 3 in
        // b, so that each part picks its own four in order.
        const __m512 a = _mm512_castsi512_ps(_mm512_set_epi64(pair(k[13]), pair(k[12]), pair(k[9]), pair(k[8]),
                                                              pair(k[5]), pair(k[4]), pair(k[1]), pair(k[0])));
        const __m512 b = _mm512_castsi512_ps(_mm512_set_epi64(pair(k[15]), pair(k[14]), pair(k[11]), pair(k[10]),
                                                              pair(k[7]), pair(k[6]), pair(k[3]), pair(k[2])));
        first = _mm512_castps_si512(_mm512_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        second = _mm512_castps_si512(_mm512_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
        return true;
    }
    // Each pixel's four texels from the bilinear blocks, at the given byte
    // offsets: one 16-byte load a pixel, then a 4 x 4 transpose in each
    // 128-bit part (part j holds pixels 4j to 4j + 3).
    static void gatherBlocks(const std::uint32_t* blocks, T offsets, T& t00, T& t10, T& t01, T& t11)
    {
        alignas(64) std::uint32_t k[16];
        store(k, offsets);
        const char* base = reinterpret_cast<const char*>(blocks);
        auto q = [&](int i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + k[i])); };
        auto four = [&](int i) {
            const __m256i lo = _mm256_inserti128_si256(_mm256_castsi128_si256(q(i)), q(i + 4), 1);
            const __m256i hi = _mm256_inserti128_si256(_mm256_castsi128_si256(q(i + 8)), q(i + 12), 1);
            return _mm512_mask_inserti64x4(_mm512_castsi256_si512(lo), 0xFF, _mm512_castsi256_si512(lo), hi, 1);
        };
        // The masked forms with every lane set, for the reason andnot gives.
        const T a = four(0), b = four(1), c = four(2), d = four(3);
        const T ab0 = unpacklo32(a, b), cd0 = unpacklo32(c, d);
        const T ab1 = unpackhi32(a, b), cd1 = unpackhi32(c, d);
        t00 = _mm512_mask_unpacklo_epi64(ab0, 0xFF, ab0, cd0);
        t10 = _mm512_mask_unpackhi_epi64(ab0, 0xFF, ab0, cd0);
        t01 = _mm512_mask_unpacklo_epi64(ab1, 0xFF, ab1, cd1);
        t11 = _mm512_mask_unpackhi_epi64(ab1, 0xFF, ab1, cd1);
    }
    // Lane i takes a's lane k[i].
    static T permute(T a, T k) { return _mm512_mask_permutexvar_epi32(a, 0xFFFF, k, a); }
    // Texels k[i] and k[i] + 1 of a row from the 32 at p (k in 0..30): two
    // loads and two two-register permutes instead of sixteen pair loads.
    static constexpr int kWindow = 32;
    static void window(const std::uint32_t* p, T k, T& first, T& second)
    {
        const T a = load(p), b = load(p + 16);
        first = _mm512_permutex2var_epi32(a, k, b);
        second = _mm512_permutex2var_epi32(a, _mm512_add_epi32(k, _mm512_set1_epi32(1)), b);
    }
    static T hi8(T a) { return _mm512_unpackhi_epi8(a, _mm512_setzero_si512()); }
    static T div255(T x)
    {
        return _mm512_mulhi_epu16(_mm512_add_epi16(x, _mm512_set1_epi16(128)), _mm512_set1_epi16(257));
    }
    // Each pixel's alpha byte in every byte of its channels' places in the
    // low (pixels 0, 1) or high (pixels 2, 3) unpacked half of a quarter.
    static T alphaBytesLo(T s)
    {
        return _mm512_shuffle_epi8(s, _mm512_setr4_epi32(0x03030303, 0x03030303, 0x07070707, 0x07070707));
    }
    static T alphaBytesHi(T s)
    {
        return _mm512_shuffle_epi8(s, _mm512_setr4_epi32(0x0B0B0B0B, 0x0B0B0B0B, 0x0F0F0F0F, 0x0F0F0F0F));
    }

    static T modulate(T t, T c)
    {
        const T one = _mm512_set1_epi16(1);
        const T l = _mm512_srli_epi16(_mm512_mullo_epi16(lo8(t), _mm512_add_epi16(lo8(c), one)), 8);
        const T h = _mm512_srli_epi16(_mm512_mullo_epi16(hi8(t), _mm512_add_epi16(hi8(c), one)), 8);
        return _mm512_packus_epi16(l, h);
    }
    // s a + d (255 - a) as one multiply-add of byte pairs, as the AVX2 form
    // does it: colours biased to signed bytes, weights (a, a ^ 255), and
    // 255 x 128 added back.
    static T blendAlpha(T s, T d)
    {
        const T b80 = _mm512_set1_epi8(static_cast<char>(0x80));
        const T sb = _mm512_xor_si512(s, b80), db = _mm512_xor_si512(d, b80);
        const T pl = _mm512_unpacklo_epi8(sb, db), ph = _mm512_unpackhi_epi8(sb, db);
        const T flip = _mm512_set1_epi16(static_cast<short>(0xFF00));
        const T wl = _mm512_xor_si512(alphaBytesLo(s), flip), wh = _mm512_xor_si512(alphaBytesHi(s), flip);
        const T back = _mm512_set1_epi16(static_cast<short>(255 * 128 + 128));
        const T k = _mm512_set1_epi16(257);
        const T xl = _mm512_mulhi_epu16(_mm512_add_epi16(_mm512_maddubs_epi16(wl, pl), back), k);
        const T xh = _mm512_mulhi_epu16(_mm512_add_epi16(_mm512_maddubs_epi16(wh, ph), back), k);
        return _mm512_packus_epi16(xl, xh);
    }
    static T blendAdd(T s, T d)
    {
        const T lowByte = _mm512_set1_epi16(0x00FF);
        const T al = _mm512_and_si512(alphaBytesLo(s), lowByte), ah = _mm512_and_si512(alphaBytesHi(s), lowByte);
        const T xl = div255(_mm512_mullo_epi16(lo8(s), al));
        const T xh = div255(_mm512_mullo_epi16(hi8(s), ah));
        return _mm512_adds_epu8(d, _mm512_packus_epi16(xl, xh));
    }
};

// The colour steps are the AVX2 set's (filled in when the set is first
// asked for).
KernelSet kAvx512 = {VectorKernels<VecAvx512>::pick,
                     modulateConstVector<VecAvx512>,
                     modulateVector<VecAvx512>,
                     bilinearVector<VecAvx512>,
                     nullptr,
                     bilinearRowVector<VecAvx512>,
                     lerpRowsVector<VecAvx512>,
                     bilinearTwoVector<VecAvx512>};

} // namespace
} // namespace softspan

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

const softspan::KernelSet* softspan::avx512Kernels()
{
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx512f") || !__builtin_cpu_supports("avx512bw"))
        return nullptr;
    static const KernelSet* set = [] {
        const KernelSet* avx2 = avx2Kernels();
        if (!avx2)
            return static_cast<const KernelSet*>(nullptr);
        kAvx512.gouraud = avx2->gouraud;
        return static_cast<const KernelSet*>(&kAvx512);
    }();
    return set;
}

#else

const softspan::KernelSet* softspan::avx512Kernels() { return nullptr; }

#endif
