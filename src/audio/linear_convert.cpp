// Linear PCM conversion: decimation by 2 behind the anti-alias filter for
// 8000 Hz, linear interpolation (no filter) for 11025 Hz, and the 8-bit
// unsigned form. Each output position lies at or before the input it is made
// from, so the block is rewritten in place front to back.
#include "audio/linear_convert.h"

#include "audio/antialias_filter.h"
#include "audio/sample_access.h"

namespace vela {

namespace {

uint32_t Linear8000(uint8_t *block, size_t n, int targetBits)
{
    const size_t m = n / 2;
    AntiAliasDecimate(block, n, 2, 2, block, m);
    if (targetBits == 16) return static_cast<uint32_t>(2 * m);
    Pcm8FromSamples(block, block, m);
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
uint32_t Linear11025(uint8_t *block, size_t n, int targetBits)
{
    size_t out = 0;
    for (;; ++out) {
        const double t = static_cast<double>(out) * 16000.0 / 11025.0;
        const size_t k = static_cast<size_t>(t);
        if (k + 1 >= n) break;
        const double y = (static_cast<double>(k) + 1.0 - t) * LoadSample(block, k) +
                         (t - static_cast<double>(k)) * LoadSample(block, k + 1);
        const int16_t v = static_cast<int16_t>(static_cast<int>(y));
        if (targetBits == 16)
            StoreSample(block, out, v);
        else
            block[out] = Pcm8FromSample(v);
    }
    return static_cast<uint32_t>(targetBits == 16 ? 2 * out : out);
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
