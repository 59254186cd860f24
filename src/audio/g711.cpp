// G.711 reference encoders (A-law on 13-bit, mu-law on 14-bit magnitudes) and
// the 8000 Hz block conversion behind the factor-2 anti-alias filter.
#include "audio/g711.h"

#include <algorithm>

#include "audio/antialias_filter.h"
#include "audio/sample_access.h"

namespace vela {

namespace {

// The segments of both curves double in width: A-law segment s > 0 holds
// 13-bit magnitudes of bit length s + 5 (segment 0 reaches 0x1F), mu-law
// segment s holds biased 14-bit magnitudes of bit length s + 6 (segment 0
// reaches 0x3F). The segment is therefore found from the bit length.
constexpr int kUlawClip = 8159;
constexpr int kUlawBias = 33;

// Bit length of a non-zero value.
inline int BitLength(unsigned v)
{
    return 32 - __builtin_clz(v);
}

}  // namespace

// Both encoders are written without branches on the sample: the sign of
// audio samples is unpredictable, and a mispredicted branch costs more than
// the whole encoding.
uint8_t AlawEncode(int16_t sample)
{
    int v = sample >> 3;
    const int sign = v >> 31;  // -1 for negative values
    const int mask = 0xD5 ^ (sign & 0x80);  // 0x55 for negative values
    v ^= sign;  // one's complement of negative values: -v - 1
    // v <= 0xFFF, so the segment is at most 7; v | 1 gives segment 0 for v = 0.
    const int seg = std::max(BitLength(static_cast<unsigned>(v | 1)) - 5, 0);
    const int mantissa = (v >> std::max(seg, 1)) & 0x0F;
    return static_cast<uint8_t>(((seg << 4) | mantissa) ^ mask);
}

uint8_t UlawEncode(int16_t sample)
{
    int v = sample >> 2;
    const int sign = v >> 31;
    const int mask = 0xFF ^ (sign & 0x80);  // 0x7F for negative values
    v = (v ^ sign) - sign;  // magnitude
    v = std::min(v, kUlawClip) + kUlawBias;
    // Beyond the last segment (v = 8192 after clipping and bias).
    const int seg = BitLength(static_cast<unsigned>(v)) - 6;
    if (seg >= 8) return static_cast<uint8_t>(0x7F ^ mask);
    const int mantissa = (v >> (seg + 1)) & 0x0F;
    return static_cast<uint8_t>(((seg << 4) | mantissa) ^ mask);
}

uint32_t ConvertG711(uint8_t *block, size_t n, G711Law law)
{
    const size_t m = n / 2;
    AntiAliasDecimate(block, n, 2, 2, block, m);
    // Byte i is written after sample i (bytes 2i, 2i + 1) has been read.
    if (law == G711Law::Alaw)
        for (size_t i = 0; i < m; ++i) block[i] = AlawEncode(LoadSample(block, i));
    else
        for (size_t i = 0; i < m; ++i) block[i] = UlawEncode(LoadSample(block, i));
    return static_cast<uint32_t>(m);
}

}  // namespace vela
