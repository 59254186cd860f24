// Dialogic ADPCM encoder and the two rate chains in front of it:
// 8000 Hz = anti-alias filter 2 and every 2nd sample; 6000 Hz = zero stuffing
// to 48000 Hz, filter 3, gain 3, filter 4 and every 4th sample (12000 Hz),
// filter 2 and every 2nd sample. Each block starts from a fresh encoder state
// and ends with encoded silence that continues that state.
#include "audio/dialogic_adpcm.h"

#include <algorithm>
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

bool Allocate(std::vector<int16_t> &v, size_t count)
{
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
bool Samples6000(const uint8_t *block, size_t n, std::vector<int16_t> &out)
{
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
    // The magnitude code of a difference d is the number of these it reaches:
    // step/4, step/2, step/2 + step/4, step, step + step/4, ... (ascending, as
    // step/2 + step/4 <= step), the same as the three subtractive tests.
    int threshold[kVoxMaxIndex + 1][7];
};

constexpr VoxStepTables MakeVoxStepTables()
{
    VoxStepTables t{};
    for (int index = 0; index <= kVoxMaxIndex; ++index) {
        const int step = kVoxStep[index];
        for (int code = 0; code < 8; ++code) {
            t.diff[index][code] = step * ((code >> 2) & 1) + step / 2 * ((code >> 1) & 1) + step / 4 * (code & 1) +
                                  step / 8;
            t.next[index][code] = std::clamp(index + kVoxAdjust[code], 0, kVoxMaxIndex);
            if (code > 0)
                t.threshold[index][code - 1] =
                    step * (code >> 2) + step / 2 * ((code >> 1) & 1) + step / 4 * (code & 1);
        }
    }
    return t;
}

constexpr VoxStepTables kVoxTables = MakeVoxStepTables();

// Encoder step written without data-dependent branches: the sample stream
// is noise-like, so branches on the difference would mispredict. The seven
// threshold tests are independent of each other, which keeps the serial
// chain from one sample to the next short.
inline int EncodeOne(int sample, VoxState &state)
{
    sample = std::clamp(sample, -kVoxSampleLimit, kVoxSampleLimit);
    int d = sample - state.predictor;
    const int negative = d < 0 ? 1 : 0;
    d = negative ? -d : d;
    const int *t = kVoxTables.threshold[state.index];
    const int magnitude = ((d >= t[0]) + (d >= t[1])) + ((d >= t[2]) + (d >= t[3])) +
                          ((d >= t[4]) + (d >= t[5])) + (d >= t[6]);
    const int diff = kVoxTables.diff[state.index][magnitude];
    state.predictor += negative ? -diff : diff;
    state.index = kVoxTables.next[state.index][magnitude];
    return negative << 3 | magnitude;
}

}  // namespace

int VoxDecodeStep(int code, int &index)
{
    const int diff = kVoxTables.diff[index][code & 7];
    index = kVoxTables.next[index][code & 7];
    return (code & 8) ? -diff : diff;
}

int VoxEncodeSample(int sample, VoxState &state)
{
    return EncodeOne(sample, state);
}

// The chain multiplies 16-bit samples by 3 to make up for the zero stuffing.
// Filtered input near full scale would leave the 16-bit range; saturating
// keeps such peaks at the rail instead of wrapping them to the opposite sign.
int16_t TripleSaturated(int16_t v)
{
    return static_cast<int16_t>(std::clamp(3 * static_cast<int>(v), -32768, 32767));
}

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
    void Put(const int16_t *values, size_t n)
    {
        VoxState s = state;
        uint8_t *o = out + bytes;
        size_t i = 0;
        if (odd && n > 0) {
            *o++ = static_cast<uint8_t>(high << 4 | EncodeOne(values[i++] / kVoxInputScale, s));
            odd = false;
        }
        for (; i + 2 <= n; i += 2) {
            const int hi = EncodeOne(values[i] / kVoxInputScale, s);
            const int lo = EncodeOne(values[i + 1] / kVoxInputScale, s);
            *o++ = static_cast<uint8_t>(hi << 4 | lo);
        }
        if (i < n) {
            high = EncodeOne(values[i] / kVoxInputScale, s);
            odd = true;
        }
        bytes = static_cast<size_t>(o - out);
        state = s;
    }
};

// Encodes a chunk of filtered samples; byte m / 2 of output m lies below the
// chunk's first input still needed (the filter reads ahead).
void EncodeChunk(void *context, const int16_t *values, size_t, size_t n)
{
    static_cast<VoxWriter *>(context)->Put(values, n);
}

}  // namespace

uint32_t ConvertVox(uint8_t *block, size_t n, int rate, size_t capacity)
{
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
    VoxState &state = w.state;
    const size_t tail = std::min<size_t>(static_cast<size_t>(rate / 100), capacity > bytes ? capacity - bytes : 0);
    for (size_t i = 0; i < tail; ++i) {
        const int hi = EncodeOne(0, state);
        const int lo = EncodeOne(0, state);
        block[bytes++] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return static_cast<uint32_t>(bytes);
}

}  // namespace vela
