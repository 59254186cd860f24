// G.711 encoders (A-law on 13-bit, mu-law on 14-bit magnitudes), tabulated
// at compile time for every sample prefix they look at, and the 8000 Hz block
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

// Bit length of a non-zero value. One builtin instead of a loop keeps the
// tables below within the compilers' default constant-evaluation limits.
constexpr int BitLength(unsigned v) { return 32 - __builtin_clz(v); }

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

// An A-law code depends only on a sample's top 13 bits, a mu-law code on its
// top 14: each table holds the code of every such prefix, indexed by the
// sample's bit pattern shifted right, so one load replaces the encoder in the
// block loops. (A table of all 65536 values would exceed the compilers'
// default constant-evaluation limits.)
constexpr int kAlawShift = 3;
constexpr int kUlawShift = 2;

template <int Shift>
using CodeTable = std::array<uint8_t, (65536 >> Shift)>;

template <int Shift, uint8_t (*Encode)(int)>
constexpr CodeTable<Shift> MakeCodeTable() {
    CodeTable<Shift> t{};
    constexpr int n = 65536 >> Shift;
    for (int i = 0; i < n; ++i) t[i] = Encode((i < n / 2 ? i : i - n) * (1 << Shift));
    return t;
}

constexpr CodeTable<kAlawShift> kAlawCodes = MakeCodeTable<kAlawShift, AlawCode>();
constexpr CodeTable<kUlawShift> kUlawCodes = MakeCodeTable<kUlawShift, UlawCode>();

static_assert(kAlawCodes[0] == 0xD5 && kAlawCodes[0xFFFF >> kAlawShift] == 0x55);
static_assert(kUlawCodes[0] == 0xFF && kUlawCodes[0x8000 >> kUlawShift] == 0x00);

inline uint8_t AlawOf(int16_t sample) { return kAlawCodes[static_cast<uint16_t>(sample) >> kAlawShift]; }
inline uint8_t UlawOf(int16_t sample) { return kUlawCodes[static_cast<uint16_t>(sample) >> kUlawShift]; }

struct G711Writer {
    uint8_t *out;
};

// Encodes a chunk of filtered samples as they leave the filter; byte m lies
// below the filter's input still to be read.
template <uint8_t (*Code)(int16_t)>
void EncodeChunk(void *context, const int16_t *values, size_t first, size_t n) {
    uint8_t *out = static_cast<const G711Writer *>(context)->out + first;
    for (size_t i = 0; i < n; ++i) out[i] = Code(values[i]);
}

}  // namespace

uint8_t AlawEncode(int16_t sample) { return AlawOf(sample); }

uint8_t UlawEncode(int16_t sample) { return UlawOf(sample); }

uint32_t ConvertG711(uint8_t *block, size_t n, G711Law law) {
    const size_t m = n / 2;
    G711Writer w{block};
    AntiAliasDecimateInto(block, n, 2, 2, m, law == G711Law::Alaw ? EncodeChunk<AlawOf> : EncodeChunk<UlawOf>, &w);
    return static_cast<uint32_t>(m);
}

}  // namespace vela
