// Dialogic (OKI) 4-bit ADPCM: the step tables, the sample encoder and the
// block conversion from 16000 Hz 16-bit samples to 8000 or 6000 Hz codes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vela {

inline constexpr int kVoxStep[49] = {
    16,  17,  19,  21,  23,  25,  28,  31,  34,  37,  41,   45,   50,   55,   60,   66,  73,
    80,  88,  97,  107, 118, 130, 143, 157, 173, 190, 209,  230,  253,  279,  307,  337, 371,
    408, 449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552,
};
inline constexpr int kVoxAdjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
inline constexpr int kVoxMaxIndex = 48;

// Encoder state of one block: predicted value and step index.
struct VoxState {
    int predictor = 0;
    int index = 0;
};

// Difference that code stands for at the step index, and the index moved on
// by the code (kept within 0..48).
int VoxDecodeStep(int code, int &index);

// 4-bit code of one sample (clamped to -2047..2047); moves the state on.
int VoxEncodeSample(int sample, VoxState &state);

// 16-bit value times 3, saturated to -32768..32767 (6000 Hz chain gain).
int16_t TripleSaturated(int16_t v);

// Encodes the n samples at block in place at 8000 or 6000 Hz: m / 2 data
// bytes followed by rate / 100 bytes of encoded silence, of which only as
// many as fit in capacity bytes are written. Returns the bytes written, or 0
// when a working array cannot be allocated.
uint32_t ConvertVox(uint8_t *block, size_t n, int rate, size_t capacity);

}  // namespace vela
