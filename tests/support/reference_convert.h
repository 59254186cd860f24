// Plain reference implementation of the block conversions, written straight
// from their formulas: full-length filters evaluated for every output sample,
// zero-stuffed samples multiplied like any other. It is the baseline of the
// conversion benchmark and the oracle of the bit-exactness tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vela_ref {

// Low-pass filter of factor 2, 3 or 4 over count samples, in place.
void ReferenceAntiAliasFilter(int16_t *samples, size_t count, int factor);

// G.711 reference encoders, one 16-bit sample to one code.
uint8_t ReferenceAlaw(int16_t sample);
uint8_t ReferenceUlaw(int16_t sample);

// Dialogic ADPCM encoder step: the 4-bit code of one sample, moving the
// predictor and step index on.
int ReferenceVoxEncodeSample(int sample, int *predictor, int *index);

// Converts 16000 Hz 16-bit samples to format nFormat (0..10) and returns the
// output bytes (the samples' own bytes for format 0, 8 and unknown formats).
std::vector<uint8_t> ReferenceConvert(int nFormat, const std::vector<int16_t> &samples);

}  // namespace vela_ref
