// Linear PCM conversion: decimation by 2 behind the anti-alias filter for
// 8000 Hz, linear interpolation (no filter) for 11025 Hz, and the 8-bit
// unsigned form. Each output position lies at or before the input it is made
// from, so the block is rewritten in place front to back.
#include "audio/linear_convert.h"

#include "audio/antialias_filter.h"
#include "audio/interpolate_11025.h"
#include "audio/sample_access.h"

namespace vela {

namespace {

// 8-bit bytes of a chunk of filtered samples, at their output positions.
void Pcm8Chunk(void *context, const int16_t *values, size_t first, size_t n) {
    Pcm8FromSamples(reinterpret_cast<const uint8_t *>(values), static_cast<uint8_t *>(context) + first, n);
}

uint32_t Linear8000(uint8_t *block, size_t n, int targetBits) {
    const size_t m = n / 2;
    if (targetBits == 16) {
        AntiAliasDecimate(block, n, 2, 2, block, m);
        return static_cast<uint32_t>(2 * m);
    }
    AntiAliasDecimateInto(block, n, 2, 2, m, Pcm8Chunk, block);
    return static_cast<uint32_t>(m);
}

uint32_t Linear16000(uint8_t *block, size_t n, int targetBits) {
    if (targetBits == 16) return static_cast<uint32_t>(2 * n);
    Pcm8FromSamples(block, block, n);
    return static_cast<uint32_t>(n);
}

uint32_t Linear11025(uint8_t *block, size_t n, int targetBits) {
    const size_t count = Interpolate11025(block, n, targetBits);
    return static_cast<uint32_t>(targetBits == 16 ? 2 * count : count);
}

}  // namespace

uint32_t ConvertLinear(uint8_t *block, size_t n, int targetRate, int targetBits) {
    if (targetBits != 8 && targetBits != 16) return static_cast<uint32_t>(2 * n);
    switch (targetRate) {
    case 8000: return Linear8000(block, n, targetBits);
    case 11025: return Linear11025(block, n, targetBits);
    case 16000: return Linear16000(block, n, targetBits);
    default: return static_cast<uint32_t>(2 * n);
    }
}

}  // namespace vela
