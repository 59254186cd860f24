// Dialogic ADPCM encoder and the two rate chains in front of it:
// 8000 Hz = anti-alias filter 2 and every 2nd sample; 6000 Hz = zero stuffing
// to 48000 Hz, filter 3, gain 3, filter 4 and every 4th sample (12000 Hz),
// filter 2 and every 2nd sample. Each block starts from a fresh encoder state
// and ends with encoded silence that continues that state.
#include "audio/dialogic_adpcm.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <vector>

#include "audio/antialias_filter.h"
#include "audio/sample_access.h"

namespace vela {

namespace {

constexpr int kVoxSampleLimit = 2047;
constexpr int kVoxInputScale = 12;

bool Allocate(std::vector<int16_t> &v, size_t count) {
    try {
        v.resize(count);
    } catch (const std::bad_alloc &) {
        return false;
    } catch (const std::length_error &) {
        return false;
    }
    return true;
}

// The samples to encode at 6000 Hz. Only the filter outputs that a later
// decimation keeps are computed.
bool Samples6000(const uint8_t *block, size_t n, std::vector<int16_t> &out) {
    if (n > SIZE_MAX / 3) return false;
    const size_t n48 = 3 * n;
    std::vector<int16_t> at48k;
    if (!Allocate(at48k, n48)) return false;
    AntiAliasUpsampled(block, n, 3, 3, at48k.data());
    for (int16_t &v : at48k) v = TripleSaturated(v);
    const size_t n12 = n48 / 4;
    if (!Allocate(out, n12)) return false;
    AntiAliasDecimate(at48k.data(), n48, 4, 4, out.data(), n12);
    at48k = std::vector<int16_t>();
    AntiAliasDecimate(out.data(), n12, 2, 2, out.data(), n12 / 2);
    out.resize(n12 / 2);
    return true;
}

}  // namespace

namespace {

// Per step index: the difference each 3-bit magnitude code stands for and
// the step index that follows it.
struct VoxStepTables {
    int diff[kVoxMaxIndex + 1][8];
    int next[kVoxMaxIndex + 1][8];
};

constexpr VoxStepTables MakeVoxStepTables() {
    VoxStepTables t{};
    for (int index = 0; index <= kVoxMaxIndex; ++index) {
        const int step = kVoxStep[index];
        for (int code = 0; code < 8; ++code) {
            t.diff[index][code] =
                step * ((code >> 2) & 1) + step / 2 * ((code >> 1) & 1) + step / 4 * (code & 1) + step / 8;
            t.next[index][code] = std::clamp(index + kVoxAdjust[code], 0, kVoxMaxIndex);
        }
    }
    return t;
}

constexpr VoxStepTables kVoxTables = MakeVoxStepTables();

// The encoder at one step index, in one 32-byte row: step and its half,
// quarter and eighth, and where the eight rows that may follow it start
// (one per magnitude code), so that the next row is found from the code
// without first looking up the next index.
struct alignas(32) VoxCodeRow {
    int32_t step;
    int32_t half;
    int32_t quarter;
    int32_t eighth;
    uint32_t successors;  // element of kVoxRows holding the row after magnitude code 0
    uint32_t index;
};
static_assert(sizeof(VoxCodeRow) == 32);

// Rows 0..48: the row of each step index; then, for each index i, the rows
// of the indices that follow it after magnitude codes 0..7.
constexpr size_t kVoxStartRows = kVoxMaxIndex + 1;
constexpr size_t kVoxRowCount = kVoxStartRows + 8 * kVoxStartRows;

constexpr VoxCodeRow MakeVoxCodeRow(int index) {
    const int step = kVoxStep[index];
    return VoxCodeRow{step,
                      step / 2,
                      step / 4,
                      step / 8,
                      static_cast<uint32_t>(kVoxStartRows + 8 * static_cast<size_t>(index)),
                      static_cast<uint32_t>(index)};
}

struct VoxCodeRows {
    VoxCodeRow row[kVoxRowCount];
};

constexpr VoxCodeRows MakeVoxCodeRows() {
    VoxCodeRows rows{};
    for (int index = 0; index <= kVoxMaxIndex; ++index) {
        rows.row[index] = MakeVoxCodeRow(index);
        for (int code = 0; code < 8; ++code)
            rows.row[kVoxStartRows + 8 * index + code] = MakeVoxCodeRow(kVoxTables.next[index][code]);
    }
    return rows;
}

constexpr VoxCodeRows kVoxRows = MakeVoxCodeRows();

// Encoder state while a block is encoded: the predictor and the row of the
// current step index.
struct VoxCursor {
    int predictor;
    const VoxCodeRow *row;

    explicit VoxCursor(const VoxState &s)
        : predictor(s.predictor), row(&kVoxRows.row[std::clamp(s.index, 0, kVoxMaxIndex)]) {}
    VoxState State() const { return VoxState{predictor, static_cast<int>(row->index)}; }

    int Encode(int sample) { return EncodeClamped(std::clamp(sample, -kVoxSampleLimit, kVoxSampleLimit)); }

    // Encodes a filtered sample: v / 12 clamped to -2047..2047. Clamping v
    // to +-24575 first gives the same value (24575 / 12 = 2047, and larger
    // quotients are clamped anyway) and lets the clamp be two conditional
    // moves instead of a branch around the division.
    int EncodeFiltered(int v) {
        constexpr int kLimit = kVoxSampleLimit * kVoxInputScale + kVoxInputScale - 1;
        return EncodeClamped(std::min(std::max(v, -kLimit), kLimit) / kVoxInputScale);
    }

    // The three subtractive tests, each a subtraction and a conditional
    // move (no branches: the difference is noise-like and would
    // mispredict). The last test also subtracts its quarter step, so the
    // remainder tells the difference the code stands for:
    // diff = step b2 + step/2 b1 + step/4 b0 + step/8 = d - rest + step/8.
    // With d = |sample - predictor|, the new predictor predictor +- diff is
    // then sample - rest + step/8 (sample >= predictor) or sample + rest -
    // step/8, which leaves only an addition and a selection after the tests.
    __attribute__((always_inline)) int EncodeClamped(int sample) {
        int d = sample - predictor;
        const int negative = d < 0 ? 1 : 0;
        d = negative ? -d : d;
        const VoxCodeRow &r = *row;
        int rest = d;
        const int b2 = Subtract(rest, r.step);
        const int b1 = Subtract(rest, r.half);
        const int b0 = Subtract(rest, r.quarter);
        const int magnitude = b2 << 2 | b1 << 1 | b0;
        const int up = (sample + r.eighth) - rest, down = (sample - r.eighth) + rest;
        predictor = Choose(negative, down, up);
        row = &kVoxRows.row[r.successors + static_cast<uint32_t>(magnitude)];
        return negative << 3 | magnitude;
    }

    // x when flag is set, else y, by a conditional move (a compiler may
    // branch instead, and the sign of the difference is unpredictable).
    __attribute__((always_inline)) static int Choose(int flag, int x, int y) {
#if defined(__x86_64__)
        __asm__("testl %[f], %[f]\n\tcmovnel %[x], %[y]" : [y] "+r"(y) : [f] "r"(flag), [x] "rm"(x) : "cc");
        return y;
#else
        return flag ? x : y;
#endif
    }

    // rest -= part when rest >= part; returns whether it was. On x86-64 the
    // subtraction's own sign flag drives the move, two steps per test.
    __attribute__((always_inline)) static int Subtract(int &rest, int part) {
#if defined(__x86_64__)
        int t;
        __asm__("movl %[r], %[t]\n\tsubl %[p], %[t]\n\tcmovnsl %[t], %[r]"
                : [r] "+r"(rest), [t] "=&r"(t)
                : [p] "rm"(part)
                : "cc");
        return t >= 0;
#else
        const int t = rest - part;
        const int taken = t >= 0;
        rest = taken ? t : rest;
        return taken;
#endif
    }
};

inline int EncodeOne(int sample, VoxState &state) {
    VoxCursor c(state);
    const int code = c.Encode(sample);
    state = c.State();
    return code;
}

}  // namespace

int VoxDecodeStep(int code, int &index) {
    const int diff = kVoxTables.diff[index][code & 7];
    index = kVoxTables.next[index][code & 7];
    return (code & 8) ? -diff : diff;
}

int VoxEncodeSample(int sample, VoxState &state) { return EncodeOne(sample, state); }

// The chain multiplies 16-bit samples by 3 to make up for the zero stuffing.
// Filtered input near full scale would leave the 16-bit range; saturating
// keeps such peaks at the rail instead of wrapping them to the opposite sign.
int16_t TripleSaturated(int16_t v) { return static_cast<int16_t>(std::clamp(3 * static_cast<int>(v), -32768, 32767)); }

namespace {

// Packs codes two to a byte, the earlier in the high nibble, into out.
struct VoxWriter {
    uint8_t *out;
    VoxState state;
    size_t bytes = 0;
    bool odd = false;  // a high nibble is waiting in high
    int high = 0;

    // Encodes n samples. The state is worked on in locals: stores to the
    // output bytes could alias the members and would keep them in memory.
    void Put(const int16_t *values, size_t n) {
        VoxCursor s(state);
        uint8_t *o = out + bytes;
        size_t i = 0;
        if (odd && n > 0) {
            *o++ = static_cast<uint8_t>(high << 4 | s.EncodeFiltered(values[i++]));
            odd = false;
        }
        for (; i + 2 <= n; i += 2) {
            const int hi = s.EncodeFiltered(values[i]);
            const int lo = s.EncodeFiltered(values[i + 1]);
            *o++ = static_cast<uint8_t>(hi << 4 | lo);
        }
        if (i < n) {
            high = s.EncodeFiltered(values[i]);
            odd = true;
        }
        bytes = static_cast<size_t>(o - out);
        state = s.State();
    }
};

// Encodes a chunk of filtered samples; byte m / 2 of output m lies below the
// chunk's first input still needed (the filter reads ahead).
void EncodeChunk(void *context, const int16_t *values, size_t, size_t n) {
    static_cast<VoxWriter *>(context)->Put(values, n);
}

}  // namespace

uint32_t ConvertVox(uint8_t *block, size_t n, int rate, size_t capacity) {
    VoxWriter w{block, VoxState{}};
    if (rate == 6000) {
        std::vector<int16_t> samples;
        if (!Samples6000(block, n, samples)) return 0;
        w.Put(samples.data(), samples.size());
    } else {
        // 8000 Hz: filter 2 and every 2nd sample, encoded chunk by chunk.
        AntiAliasDecimateInto(block, n, 2, 2, n / 2, EncodeChunk, &w);
    }
    // The data bytes never exceed the input; the silence tail may, on short
    // blocks, so it stops at the room the caller has.
    size_t bytes = w.bytes;
    VoxCursor state(w.state);
    const size_t tail = std::min<size_t>(static_cast<size_t>(rate / 100), capacity > bytes ? capacity - bytes : 0);
    for (size_t i = 0; i < tail; ++i) {
        const int hi = state.Encode(0);
        const int lo = state.Encode(0);
        block[bytes++] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return static_cast<uint32_t>(bytes);
}

}  // namespace vela
