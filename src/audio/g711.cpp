// G.711 reference encoders (A-law on 13-bit, mu-law on 14-bit magnitudes) and
// the 8000 Hz block conversion behind the factor-2 anti-alias filter.
#include "audio/g711.h"

#include "audio/antialias_filter.h"
#include "audio/sample_access.h"

namespace vela {

namespace {

// Upper end of each segment of the 8-segment companding curves.
constexpr int kAlawSegmentEnd[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
constexpr int kUlawSegmentEnd[8] = {0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};
constexpr int kUlawClip = 8159;
constexpr int kUlawBias = 33;

int Segment(int value, const int (&ends)[8])
{
    int seg = 0;
    while (seg < 8 && value > ends[seg]) ++seg;
    return seg;
}

}  // namespace

uint8_t AlawEncode(int16_t sample)
{
    int v = sample >> 3;
    int mask = 0xD5;
    if (v < 0) {
        mask = 0x55;
        v = -v - 1;
    }
    const int seg = Segment(v, kAlawSegmentEnd);
    if (seg >= 8) return static_cast<uint8_t>(0x7F ^ mask);
    const int mantissa = (v >> (seg < 2 ? 1 : seg)) & 0x0F;
    return static_cast<uint8_t>(((seg << 4) | mantissa) ^ mask);
}

uint8_t UlawEncode(int16_t sample)
{
    int v = sample >> 2;
    int mask = 0xFF;
    if (v < 0) {
        mask = 0x7F;
        v = -v;
    }
    if (v > kUlawClip) v = kUlawClip;
    v += kUlawBias;
    const int seg = Segment(v, kUlawSegmentEnd);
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
