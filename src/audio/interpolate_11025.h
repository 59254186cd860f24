// 16000 Hz to 11025 Hz by linear interpolation, in place, and the tables of
// interpolation positions it runs from.
//
// Output i lies at t = i * 16000 / 11025 input samples (double division,
// correctly rounded), between samples k = trunc(t) and k + 1, and is
//     y = (k + 1 - t) * s[k] + (t - k) * s[k + 1]
// truncated toward zero. Within one binade of t ([2^e, 2^(e+1)), ulp <= 1)
// the position of output i + 441 is exactly t + 640, and for k >= 1 both
// weights are exact differences, so (k - 640 * (i / 441), w1, w2) depends
// only on i mod 441 there. Those triples are tabulated once per binade;
// outputs before the first tabulated binade are tabulated one by one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vela {

// Where output i is taken from: samples k and k + 1 with weights w1 and w2.
struct InterpolationPoint {
    size_t k;
    double w1;  // k + 1 - t
    double w2;  // t - k
};

// The point of output i computed from t directly.
InterpolationPoint DirectPoint11025(size_t i);

// The point of output i looked up in the tables; false for outputs past the
// last tabulated binade (t at or beyond 2^23, far above the longest block).
bool TabulatedPoint11025(size_t i, InterpolationPoint &point);

// Number of outputs from n samples: those whose k + 1 lies inside the block.
size_t OutputCount11025(size_t n);

// Interpolates the n samples at block in place to 16-bit samples or 8-bit
// unsigned bytes (targetBits 16 or 8); returns the number of outputs.
size_t Interpolate11025(uint8_t *block, size_t n, int targetBits);

}  // namespace vela
