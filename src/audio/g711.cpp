// G.711 encoders (A-law on 13-bit, mu-law on 14-bit magnitudes), tabulated
// for all 65536 sample values at compile time, and the 8000 Hz block
// conversion behind the factor-2 anti-alias filter.
#include "audio/g711.h"

#include <array>

#include "audio/antialias_filter.h"

namespace vela {

namespace {

// The segments of both curves double in width: A-law segment s > 0 holds
// 13-bit magnitudes of bit length s + 5 (segment 0 reaches 0x1F), mu-law
// segment s holds biased 14-bit magnitudes of bit length s + 6 (segment 0
// reaches 0x3F). The segment is therefore found from the bit length.
constexpr int kUlawClip = 8159;
constexpr int kUlawBias = 33;

// Bit length of a non-zero value.
constexpr int BitLength(unsigned v) {
    int n = 0;
    for (; v != 0; v >>= 1) ++n;
    return n;
}

constexpr uint8_t AlawCode(int sample) {
    int v = sample >> 3;
    int mask = 0xD5;
    if (v < 0) {
        mask = 0x55;
        v = -v - 1;
    }
    // v <= 0xFFF, so the segment is at most 7.
    const int seg = v <= 0x1F ? 0 : BitLength(static_cast<unsigned>(v)) - 5;
    const int mantissa = (v >> (seg < 1 ? 1 : seg)) & 0x0F;
    return static_cast<uint8_t>(((seg << 4) | mantissa) ^ mask);
}

constexpr uint8_t UlawCode(int sample) {
    int v = sample >> 2;
    int mask = 0xFF;
    if (v < 0) {
        mask = 0x7F;
        v = -v;
    }
    v = (v < kUlawClip ? v : kUlawClip) + kUlawBias;
    const int seg = BitLength(static_cast<unsigned>(v)) - 6;
    if (seg >= 8) return static_cast<uint8_t>(0x7F ^ mask);  // v = 8192
    const int mantissa = (v >> (seg + 1)) & 0x0F;
    return static_cast<uint8_t>(((seg << 4) | mantissa) ^ mask);
}

// Code of every 16-bit value, indexed by the value's bit pattern: one load
// replaces the encoder in the block loops.
using CodeTable = std::array<uint8_t, 65536>;

template <uint8_t (*Encode)(int)>
constexpr CodeTable MakeCodeTable() {
    CodeTable t{};
    for (int v = -32768; v <= 32767; ++v) t[static_cast<uint16_t>(v)] = Encode(v);
    return t;
}

constexpr CodeTable kAlawCodes = MakeCodeTable<AlawCode>();
constexpr CodeTable kUlawCodes = MakeCodeTable<UlawCode>();

static_assert(kAlawCodes[0] == 0xD5 && kAlawCodes[0xFFFF] == 0x55);
static_assert(kUlawCodes[0] == 0xFF && kUlawCodes[0x8000] == 0x00);

struct G711Writer {
    uint8_t *out;
    const CodeTable *codes;
};

// Encodes a chunk of filtered samples as they leave the filter; byte m lies
// below the filter's input still to be read.
void EncodeChunk(void *context, const int16_t *values, size_t first, size_t n) {
    const G711Writer &w = *static_cast<const G711Writer *>(context);
    const CodeTable &codes = *w.codes;
    uint8_t *out = w.out + first;
    for (size_t i = 0; i < n; ++i) out[i] = codes[static_cast<uint16_t>(values[i])];
}

}  // namespace

uint8_t AlawEncode(int16_t sample) { return kAlawCodes[static_cast<uint16_t>(sample)]; }

uint8_t UlawEncode(int16_t sample) { return kUlawCodes[static_cast<uint16_t>(sample)]; }

uint32_t ConvertG711(uint8_t *block, size_t n, G711Law law) {
    const size_t m = n / 2;
    G711Writer w{block, law == G711Law::Alaw ? &kAlawCodes : &kUlawCodes};
    AntiAliasDecimateInto(block, n, 2, 2, m, EncodeChunk, &w);
    return static_cast<uint32_t>(m);
}

}  // namespace vela
