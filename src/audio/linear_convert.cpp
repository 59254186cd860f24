// Linear PCM conversion: decimation by 2 behind the anti-alias filter for
// 8000 Hz, linear interpolation (no filter) for 11025 Hz, and the 8-bit
// unsigned form. Each output position lies at or before the input it is made
// from, so the block is rewritten in place front to back.
#include "audio/linear_convert.h"

#include "audio/antialias_filter.h"
#include "audio/sample_access.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vela {

namespace {

// 8-bit bytes of a chunk of filtered samples, at their output positions.
void Pcm8Chunk(void *context, const int16_t *values, size_t first, size_t n)
{
    Pcm8FromSamples(reinterpret_cast<const uint8_t *>(values), static_cast<uint8_t *>(context) + first, n);
}

uint32_t Linear8000(uint8_t *block, size_t n, int targetBits)
{
    const size_t m = n / 2;
    if (targetBits == 16) {
        AntiAliasDecimate(block, n, 2, 2, block, m);
        return static_cast<uint32_t>(2 * m);
    }
    AntiAliasDecimateInto(block, n, 2, 2, m, Pcm8Chunk, block);
    return static_cast<uint32_t>(m);
}

uint32_t Linear16000(uint8_t *block, size_t n, int targetBits)
{
    if (targetBits == 16) return static_cast<uint32_t>(2 * n);
    Pcm8FromSamples(block, block, n);
    return static_cast<uint32_t>(n);
}

// Output i lies at t = i * 16000 / 11025 input samples; it is the straight
// line between the two neighbours of t, truncated toward zero. The last
// output is the one whose right neighbour is still inside the block.
inline double Position11025(size_t i)
{
    return static_cast<double>(i) * 16000.0 / 11025.0;
}

inline int16_t Interpolate11025(const uint8_t *block, size_t i)
{
    const double t = Position11025(i);
    const size_t k = static_cast<size_t>(t);
    const double y = (static_cast<double>(k) + 1.0 - t) * LoadSample(block, k) +
                     (t - static_cast<double>(k)) * LoadSample(block, k + 1);
    return static_cast<int16_t>(static_cast<int>(y));
}

// Number of outputs from n samples: the first i whose right neighbour
// k + 1 lies outside the block. t grows with i (the division is correctly
// rounded), so the estimate from integer arithmetic is moved to the exact
// boundary of the double formula.
size_t OutputCount11025(size_t n)
{
    if (n <= 1) return 0;
    const auto inside = [n](size_t i) { return static_cast<size_t>(Position11025(i)) + 1 < n; };
    size_t count = (n - 1) / 16000 * 11025 + (n - 1) % 16000 * 11025 / 16000;
    while (count > 0 && !inside(count - 1)) --count;
    while (inside(count)) ++count;
    return count;
}

#if defined(__x86_64__)
// Eight outputs at a time from out = first on, until count: the positions by
// vector division (i * 16000 is exact and the quotient correctly rounded, so
// it matches the scalar formula bit for bit), both neighbours fetched by one
// 32-bit load per output (quicker than a gather here), the weights and the sum in the same order as the
// scalar form. All eight are loaded before any is stored; later outputs read
// from k >= 1.45 i, past what has been written. Returns the outputs done.
__attribute__((target("avx2"), always_inline))
inline __m128i Interpolate11025Four(const uint8_t *block, __m128i index)
{
    const __m256d t = _mm256_div_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(index), _mm256_set1_pd(16000.0)),
                                    _mm256_set1_pd(11025.0));
    const __m128i k = _mm256_cvttpd_epi32(t);
    const __m256d kd = _mm256_cvtepi32_pd(k);
    alignas(16) int32_t at[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(at), k);
    int32_t p[4];
    for (int j = 0; j < 4; ++j) std::memcpy(&p[j], block + 2 * static_cast<size_t>(at[j]), 4);
    const __m128i pairs = _mm_setr_epi32(p[0], p[1], p[2], p[3]);
    const __m256d left = _mm256_cvtepi32_pd(_mm_srai_epi32(_mm_slli_epi32(pairs, 16), 16));
    const __m256d right = _mm256_cvtepi32_pd(_mm_srai_epi32(pairs, 16));
    const __m256d y = _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(_mm256_add_pd(kd, _mm256_set1_pd(1.0)), t), left),
                                    _mm256_mul_pd(_mm256_sub_pd(t, kd), right));
    return _mm256_cvttpd_epi32(y);
}

__attribute__((target("avx2")))
size_t Linear11025Avx2(uint8_t *block, size_t count, int targetBits)
{
    const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3), offset = _mm_set1_epi16(128);
    size_t i = 0;
    for (; i + 8 <= count && i + 8 <= 0x7FFFFFFF; i += 8) {
        const __m128i base = _mm_add_epi32(_mm_set1_epi32(static_cast<int>(i)), lanes);
        const __m128i lo = Interpolate11025Four(block, base);
        const __m128i hi = Interpolate11025Four(block, _mm_add_epi32(base, _mm_set1_epi32(4)));
        const __m128i v = _mm_packs_epi32(lo, hi);  // each y lies between two 16-bit samples
        if (targetBits == 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(block + 2 * i), v);
        } else {
            const __m128i bias = _mm_srli_epi16(_mm_srai_epi16(v, 15), 8);
            const __m128i u = _mm_add_epi16(_mm_srai_epi16(_mm_add_epi16(v, bias), 8), offset);
            _mm_storel_epi64(reinterpret_cast<__m128i *>(block + i), _mm_packus_epi16(u, u));
        }
    }
    return i;
}

bool HaveAvx2()
{
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}
#endif

uint32_t Linear11025(uint8_t *block, size_t n, int targetBits)
{
    const size_t count = OutputCount11025(n);
    size_t out = 0;
#if defined(__x86_64__)
    if (HaveAvx2()) out = Linear11025Avx2(block, count, targetBits);
#endif
    for (; out < count; ++out) {
        const int16_t v = Interpolate11025(block, out);
        if (targetBits == 16)
            StoreSample(block, out, v);
        else
            block[out] = Pcm8FromSample(v);
    }
    return static_cast<uint32_t>(targetBits == 16 ? 2 * count : count);
}

}  // namespace

uint32_t ConvertLinear(uint8_t *block, size_t n, int targetRate, int targetBits)
{
    if (targetBits != 8 && targetBits != 16) return static_cast<uint32_t>(2 * n);
    switch (targetRate) {
    case 8000: return Linear8000(block, n, targetBits);
    case 11025: return Linear11025(block, n, targetBits);
    case 16000: return Linear16000(block, n, targetBits);
    default: return static_cast<uint32_t>(2 * n);
    }
}

}  // namespace vela
