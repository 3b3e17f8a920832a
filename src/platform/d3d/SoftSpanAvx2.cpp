// The AVX2 forms of the span kernels: eight pixels at a time. Only this file
// is compiled for AVX2, and its kernels are only reached after the processor
// has been asked; the shared kernel code has internal linkage, so none of it
// leaks into the SSE2 or plain builds of the same templates.
#include "platform/d3d/SoftRaster.h"

#if defined(__x86_64__) && defined(__GNUC__)

#pragma GCC push_options
#pragma GCC target("avx2")
#include <immintrin.h>

#include "platform/d3d/SoftSpanKernel.h"

namespace softspan {
namespace {

struct VecAvx2 {
    using T = __m256i;
    static constexpr int N = 8;
    static T load(const std::uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void store(std::uint32_t* p, T v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static T set32(std::uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
    static T set16(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
    static T zero() { return _mm256_setzero_si256(); }
    static T and_(T a, T b) { return _mm256_and_si256(a, b); }
    static T or_(T a, T b) { return _mm256_or_si256(a, b); }
    static T xor_(T a, T b) { return _mm256_xor_si256(a, b); }
    static T andnot(T a, T b) { return _mm256_andnot_si256(a, b); }
    static T select(T m, T a, T b) { return _mm256_blendv_epi8(b, a, m); }
    static T cmpgt32(T a, T b) { return _mm256_cmpgt_epi32(a, b); }
    static T cmpeq32(T a, T b) { return _mm256_cmpeq_epi32(a, b); }
    static bool all(T m) { return _mm256_movemask_epi8(m) == -1; }
    static bool none(T m) { return _mm256_testz_si256(m, m) != 0; }
    static T shr24(T a) { return _mm256_srli_epi32(a, 24); }
    // Within each 128-bit half, as pack16 undoes it.
    static T lo8(T a) { return _mm256_unpacklo_epi8(a, _mm256_setzero_si256()); }
    static T hi8(T a) { return _mm256_unpackhi_epi8(a, _mm256_setzero_si256()); }
    static T pack16(T lo, T hi) { return _mm256_packus_epi16(lo, hi); }
    static T add16(T a, T b) { return _mm256_add_epi16(a, b); }
    static T sub16(T a, T b) { return _mm256_sub_epi16(a, b); }
    static T mullo16(T a, T b) { return _mm256_mullo_epi16(a, b); }
    static T shl8(T a) { return _mm256_slli_epi16(a, 8); }
    static T shr8(T a) { return _mm256_srli_epi16(a, 8); }
    static T addsat8(T a, T b) { return _mm256_adds_epu8(a, b); }
    static T alphaLanes(T a) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(a, 0xFF), 0xFF); }
    static T div255(T x)
    {
        return _mm256_mulhi_epu16(_mm256_add_epi16(x, _mm256_set1_epi16(128)), _mm256_set1_epi16(257));
    }
};

template <RasterBlend B, bool AT, ZMode Z, bool ZW, bool M>
struct Avx2Write {
    static void run(const KernelArgs& a) { writeVector<VecAvx2, B, AT, Z, ZW, M>(a); }
};

const KernelSet kAvx2 = {pickWrite<Avx2Write>, modulateConstVector<VecAvx2>, modulateVector<VecAvx2>};

} // namespace
} // namespace softspan

#pragma GCC pop_options

const softspan::KernelSet* softspan::avx2Kernels()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? &kAvx2 : nullptr;
}

#else

const softspan::KernelSet* softspan::avx2Kernels() { return nullptr; }

#endif
