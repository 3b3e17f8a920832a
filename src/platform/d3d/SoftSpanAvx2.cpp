// The AVX2 forms of the span kernels: eight pixels at a time. Only this file
// is compiled for AVX2, and its kernels are only reached after the processor
// has been asked; the shared kernel code has internal linkage, so none of it
// leaks into the SSE2 or plain builds of the same templates.
#include "platform/d3d/SoftRaster.h"

#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)

// Every function from here to the end of the block is compiled for AVX2;
// each compiler has its own way of saying so (clang's intrinsics carry their
// own targets, so its header comes first).
#if defined(__clang__)
#include <immintrin.h>
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#include <immintrin.h>
#endif

#include "platform/d3d/SoftSpanKernel.h"

namespace softspan {
namespace {

struct VecAvx2 {
    using T = __m256i;
    static constexpr int N = 8;
    static T load(const std::uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void store(std::uint32_t* p, T v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static T set32(std::uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
    // The first m lanes (0 < m < N), and loads and stores of only those:
    // the lanes left out are neither read nor written.
    static T partMask(int m)
    {
        return _mm256_cmpgt_epi32(_mm256_set1_epi32(m), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    }
    static T loadPart(const std::uint32_t* p, T m) { return _mm256_maskload_epi32(reinterpret_cast<const int*>(p), m); }
    static void storePart(std::uint32_t* p, T v, T m) { _mm256_maskstore_epi32(reinterpret_cast<int*>(p), m, v); }
    static T zero() { return _mm256_setzero_si256(); }
    static T and_(T a, T b) { return _mm256_and_si256(a, b); }
    static T or_(T a, T b) { return _mm256_or_si256(a, b); }
    static T xor_(T a, T b) { return _mm256_xor_si256(a, b); }
    static T andnot(T a, T b) { return _mm256_andnot_si256(a, b); }
    static T select(T m, T a, T b) { return _mm256_blendv_epi8(b, a, m); }
    static T cmpgt32(T a, T b) { return _mm256_cmpgt_epi32(a, b); }
    static T cmpeq32(T a, T b) { return _mm256_cmpeq_epi32(a, b); }
    static bool allSet(T x, T m) { return _mm256_testc_si256(x, m) != 0; }
    static bool allZero(T x) { return _mm256_testz_si256(x, x) != 0; }

    // Within each 128-bit half, as packus undoes it.
    static T lo8(T a) { return _mm256_unpacklo_epi8(a, _mm256_setzero_si256()); }
    static T hi8(T a) { return _mm256_unpackhi_epi8(a, _mm256_setzero_si256()); }
    static T add32(T a, T b) { return _mm256_add_epi32(a, b); }
    static T sub32(T a, T b) { return _mm256_sub_epi32(a, b); }
    template <int K>
    static T srl32(T a)
    {
        return _mm256_srli_epi32(a, K);
    }
    template <int K>
    static T sra32(T a)
    {
        return _mm256_srai_epi32(a, K);
    }
    template <int K>
    static T sll32(T a)
    {
        return _mm256_slli_epi32(a, K);
    }
    static T sll32(T a, int k) { return _mm256_sll_epi32(a, _mm_cvtsi32_si128(k)); }
    template <int K>
    static T srl16(T a)
    {
        return _mm256_srli_epi16(a, K);
    }
    static T add16(T a, T b) { return _mm256_add_epi16(a, b); }
    static T sub16(T a, T b) { return _mm256_sub_epi16(a, b); }
    static T mul32(T a, T b) { return _mm256_mullo_epi32(a, b); }
    static T mul16(T a, T b) { return _mm256_mullo_epi16(a, b); }
    static T mulhi16(T a, T b) { return _mm256_mulhi_epi16(a, b); }
    template <int K>
    static T sll16(T a)
    {
        return _mm256_slli_epi16(a, K);
    }
    static T unpacklo32(T a, T b) { return _mm256_unpacklo_epi32(a, b); }
    static T unpackhi32(T a, T b) { return _mm256_unpackhi_epi32(a, b); }
    static T unpacklo8(T a, T b) { return _mm256_unpacklo_epi8(a, b); }
    static T unpacklo16(T a, T b) { return _mm256_unpacklo_epi16(a, b); }
    static T packs32(T a, T b) { return _mm256_packs_epi32(a, b); }
    static T packus16(T a, T b) { return _mm256_packus_epi16(a, b); }
    static T srlHalf(T a) { return _mm256_srli_si256(a, 8); } // within each 128-bit part
    // Eight loads: on the processors measured they beat the gather instruction.
    static T gather(const std::uint32_t* base, T index)
    {
        alignas(32) std::uint32_t k[8];
        store(k, index);
        return _mm256_setr_epi32(static_cast<int>(base[k[0]]), static_cast<int>(base[k[1]]),
                                 static_cast<int>(base[k[2]]), static_cast<int>(base[k[3]]),
                                 static_cast<int>(base[k[4]]), static_cast<int>(base[k[5]]),
                                 static_cast<int>(base[k[6]]), static_cast<int>(base[k[7]]));
    }
    // The texel at each index and the one after it, as two vectors, with
    // one 64-bit load for each pixel (half the loads of two gathers); false
    // when some index is the last of its row (x == wm), whose next texel
    // wraps to the row's start, and nothing is loaded then.
    static bool gatherPairs(const std::uint32_t* base, T row, T x, T wm, T& first, T& second)
    {
        if (!allZero(_mm256_cmpeq_epi32(x, wm)))
            return false;
        alignas(32) std::uint32_t k[8];
        store(k, _mm256_add_epi32(row, x));
        auto pair = [base](std::uint32_t at) {
            long long v;
            std::memcpy(&v, base + at, sizeof v);
            return v;
        };
        // Pixels 0, 1, 4, 5 and 2, 3, 6, 7: each 128-bit part then picks its
        // own four in order.
        const __m256 a = _mm256_castsi256_ps(_mm256_setr_epi64x(pair(k[0]), pair(k[1]), pair(k[4]), pair(k[5])));
        const __m256 b = _mm256_castsi256_ps(_mm256_setr_epi64x(pair(k[2]), pair(k[3]), pair(k[6]), pair(k[7])));
        first = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        second = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
        return true;
    }
    // Each pixel's four texels from the bilinear blocks, at the given byte
    // offsets: one 16-byte load a pixel, then a 4 x 4 transpose in each
    // 128-bit part (pixels 0 to 3 in the low part, 4 to 7 in the high).
    static void gatherBlocks(const std::uint32_t* blocks, T offsets, T& t00, T& t10, T& t01, T& t11)
    {
        alignas(32) std::uint32_t k[8];
        store(k, offsets);
        const char* base = reinterpret_cast<const char*>(blocks);
        auto two = [&](int lo, int hi) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + k[lo]));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + k[hi]));
            return _mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1);
        };
        const T a = two(0, 4), b = two(1, 5), c = two(2, 6), d = two(3, 7);
        const T ab0 = _mm256_unpacklo_epi32(a, b), cd0 = _mm256_unpacklo_epi32(c, d);
        const T ab1 = _mm256_unpackhi_epi32(a, b), cd1 = _mm256_unpackhi_epi32(c, d);
        t00 = _mm256_unpacklo_epi64(ab0, cd0);
        t10 = _mm256_unpackhi_epi64(ab0, cd0);
        t01 = _mm256_unpacklo_epi64(ab1, cd1);
        t11 = _mm256_unpackhi_epi64(ab1, cd1);
    }
    // Lane i takes a's lane k[i].
    static T permute(T a, T k) { return _mm256_permutevar8x32_epi32(a, k); }
    // Texels k[i] and k[i] + 1 of a row from the sixteen at p (k in 0..14):
    // two loads and four permutes instead of eight loads.
    static constexpr int kWindow = 16;
    static void window(const std::uint32_t* p, T k, T& first, T& second)
    {
        const T a = load(p), b = load(p + 8);
        const T seven = _mm256_set1_epi32(7), k1 = _mm256_add_epi32(k, _mm256_set1_epi32(1));
        const T hiA = _mm256_cmpgt_epi32(k, seven), hiB = _mm256_cmpgt_epi32(k1, seven);
        first = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(a, k), _mm256_permutevar8x32_epi32(b, k), hiA);
        second = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(a, k1), _mm256_permutevar8x32_epi32(b, k1), hiB);
    }
    static T div255(T x)
    {
        return _mm256_mulhi_epu16(_mm256_add_epi16(x, _mm256_set1_epi16(128)), _mm256_set1_epi16(257));
    }
    // Each pixel's alpha byte in every byte of its channels' places in the
    // low (pixels 0, 1) or high (pixels 2, 3) unpacked half of a lane.
    static T alphaBytesLo(T s)
    {
        const T m = _mm256_setr_epi8(3, 3, 3, 3, 3, 3, 3, 3, 7, 7, 7, 7, 7, 7, 7, 7, 3, 3, 3, 3, 3, 3, 3, 3, 7, 7, 7, 7,
                                     7, 7, 7, 7);
        return _mm256_shuffle_epi8(s, m);
    }
    static T alphaBytesHi(T s)
    {
        const T m = _mm256_setr_epi8(11, 11, 11, 11, 11, 11, 11, 11, 15, 15, 15, 15, 15, 15, 15, 15, 11, 11, 11, 11, 11,
                                     11, 11, 11, 15, 15, 15, 15, 15, 15, 15, 15);
        return _mm256_shuffle_epi8(s, m);
    }

    static T modulate(T t, T c)
    {
        const T one = _mm256_set1_epi16(1);
        const T l = _mm256_srli_epi16(_mm256_mullo_epi16(lo8(t), _mm256_add_epi16(lo8(c), one)), 8);
        const T h = _mm256_srli_epi16(_mm256_mullo_epi16(hi8(t), _mm256_add_epi16(hi8(c), one)), 8);
        return _mm256_packus_epi16(l, h);
    }
    // s a + d (255 - a) as one multiply-add of byte pairs: the colours
    // biased to signed bytes (c - 128), the weights (a, 255 - a) = (a, a ^ 255);
    // adding 255 x 128 back undoes the bias.
    static T blendAlpha(T s, T d)
    {
        const T b80 = _mm256_set1_epi8(static_cast<char>(0x80));
        const T sb = _mm256_xor_si256(s, b80), db = _mm256_xor_si256(d, b80);
        const T pl = _mm256_unpacklo_epi8(sb, db), ph = _mm256_unpackhi_epi8(sb, db);
        const T flip = _mm256_set1_epi16(static_cast<short>(0xFF00));
        const T wl = _mm256_xor_si256(alphaBytesLo(s), flip), wh = _mm256_xor_si256(alphaBytesHi(s), flip);
        const T back = _mm256_set1_epi16(static_cast<short>(255 * 128 + 128));
        const T k = _mm256_set1_epi16(257);
        const T xl = _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_maddubs_epi16(wl, pl), back), k);
        const T xh = _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_maddubs_epi16(wh, ph), back), k);
        return _mm256_packus_epi16(xl, xh);
    }
    static T blendAdd(T s, T d)
    {
        const T lowByte = _mm256_set1_epi16(0x00FF);
        const T al = _mm256_and_si256(alphaBytesLo(s), lowByte), ah = _mm256_and_si256(alphaBytesHi(s), lowByte);
        const T xl = div255(_mm256_mullo_epi16(lo8(s), al));
        const T xh = div255(_mm256_mullo_epi16(hi8(s), ah));
        return _mm256_adds_epu8(d, _mm256_packus_epi16(xl, xh));
    }
};

const KernelSet kAvx2 = {VectorKernels<VecAvx2>::pick, modulateConstVector<VecAvx2>, modulateVector<VecAvx2>,
                         bilinearVector<VecAvx2>,      gouraudVector<VecAvx2>,       bilinearRowVector<VecAvx2>,
                         lerpRowsVector<VecAvx2>,      bilinearTwoVector<VecAvx2>};

} // namespace
} // namespace softspan

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

const softspan::KernelSet* softspan::avx2Kernels()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? &kAvx2 : nullptr;
}

#else

const softspan::KernelSet* softspan::avx2Kernels() { return nullptr; }

#endif
