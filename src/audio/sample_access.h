// Loads and stores of 16-bit samples and bytes in a caller's block. The block
// may begin at any byte address (a caller's reserve can be odd), so samples
// are moved with memcpy, which compiles to plain loads and stores.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vela {

inline int16_t LoadSample(const uint8_t *block, size_t i) {
    int16_t v;
    std::memcpy(&v, block + 2 * i, sizeof v);
    return v;
}

inline void StoreSample(uint8_t *block, size_t i, int16_t v) { std::memcpy(block + 2 * i, &v, sizeof v); }

// 8-bit unsigned linear value of a 16-bit sample: the high byte, truncated
// toward zero, offset by 128 (so -1 gives 128, -256 gives 127).
inline uint8_t Pcm8FromSample(int16_t v) { return static_cast<uint8_t>(v / 256 + 128); }

// Pcm8FromSample over n samples at in, written as n bytes at out. out may be
// in itself (it never runs ahead of the samples read): each group of 16
// samples is loaded before its 16 bytes are stored.
inline void Pcm8FromSamples(const uint8_t *in, uint8_t *out, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    // Truncation toward zero: negative values get 255 added before the
    // arithmetic shift; packus brings the 0..255 results to bytes.
    const __m128i offset = _mm_set1_epi16(128);
    const auto convert = [&](__m128i v) {
        const __m128i bias = _mm_srli_epi16(_mm_srai_epi16(v, 15), 8);
        return _mm_add_epi16(_mm_srai_epi16(_mm_add_epi16(v, bias), 8), offset);
    };
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 2 * i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 2 * i + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_packus_epi16(convert(a), convert(b)));
    }
#endif
    for (; i < n; ++i) out[i] = Pcm8FromSample(LoadSample(in, i));
}

}  // namespace vela
