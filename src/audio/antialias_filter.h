// Anti-alias low-pass filters applied before decimation by 2, 3 or 4: their
// tap tables and the filtering calls. Filtering is done in double precision;
// each output sample is clamped to the 16-bit range and truncated toward zero.
//
// The filter of factor f has L = 2H + 1 taps h[0..L-1], symmetric around the
// centre h[H]. Filtered sample j of a block x[0..count-1] is
//     sum over k = 0..L-1 of h[k] * x[j + H - k]   (k ascending)
// with x taken as 0 outside the block. The calls below add only the terms
// whose tap and input are non-zero, in the same k order: such a term is +0.0
// or -0.0, adding it to a non-zero sum changes nothing and to a zero sum only
// flips the sign of zero, which disappears in the conversion to an integer.
// Results therefore equal the plain full sum bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vela {

// One filter: taps[d] is the weight at distance d from the centre, d = 0..half.
struct AntiAliasTaps {
    int factor;
    int half;  // H; the filter has 2H + 1 taps
    const double *taps;
};

inline constexpr double kAntiAliasTaps2[] = {
    0.5,    0.3165, 0,      -0.1009, 0,       0.0553, 0,      -0.0343, 0,       0.022, 0,
    -0.014, 0,      0.0086, 0,       -0.0049, 0,      0.0025, 0,       -0.0011, 0,
};
inline constexpr double kAntiAliasTaps3[] = {
    0.3333,  0.275,   0.1365, 0,      -0.0662, -0.0518, 0,       0.0348,  0.0293, 0,      -0.0214,
    -0.0184, 0,       0.0137, 0.0118, 0,       -0.0087, -0.0075, 0,       0.0054, 0.0045, 0,
    -0.0031, -0.0026, 0,      0.0016, 0.0013,  0,       -0.0007, -0.0005, 0,
};
inline constexpr double kAntiAliasTaps4[] = {
    0.25, 0.2248, 0.1583, 0.0741, 0, -0.0435, -0.0504, -0.03,   0, 0.0223, 0.0276, 0.0172, 0, -0.0136, -0.0172, -0.0108,
    0,    0.0087, 0.011,  0.007,  0, -0.0056, -0.007,  -0.0044, 0, 0.0034, 0.0043, 0.0026, 0, -0.002,  -0.0024, -0.0015,
    0,    0.0011, 0.0013, 0.0007, 0, -0.0005, -0.0005, -0.0003, 0,
};

inline constexpr AntiAliasTaps kAntiAliasFilters[] = {
    {2, 20, kAntiAliasTaps2},
    {3, 30, kAntiAliasTaps3},
    {4, 40, kAntiAliasTaps4},
};

static_assert(sizeof kAntiAliasTaps2 / sizeof(double) == 21);
static_assert(sizeof kAntiAliasTaps3 / sizeof(double) == 31);
static_assert(sizeof kAntiAliasTaps4 / sizeof(double) == 41);

// The filter for a decimation factor, or null for a factor without one.
const AntiAliasTaps *FindAntiAliasTaps(int factor);

// Tap h[k], k = 0..2H.
constexpr double AntiAliasTap(const AntiAliasTaps &f, int k) { return f.taps[k < f.half ? f.half - k : k - f.half]; }

// Clamps a filter sum to -32768..32767 and truncates it toward zero.
inline int16_t ClampToSample(double v) {
    if (v < -32768.0) v = -32768.0;
    if (v > 32767.0) v = 32767.0;
    return static_cast<int16_t>(v);
}

// Filters count samples in place. Other factors than 2, 3 and 4, or a failed
// allocation, leave the samples unchanged.
void AntiAliasFilter(int16_t *samples, size_t count, int factor);

// The two calls below take 16-bit samples at any byte address (blocks in a
// caller's buffer need not be aligned).
//
// Computes only the filtered samples at positions 0, step, 2 step, ...:
// out[m] = filtered sample m * step for m = 0..outCount-1 (outCount at most
// ceil(count / step)). out may be the same array as in. When the factor has
// no filter, out[m] = in[m * step] (the samples unfiltered) and the result
// is false.
bool AntiAliasDecimate(const void *in, size_t count, int factor, size_t step, void *out, size_t outCount);

// Receives filtered outputs first .. first + n - 1 as values[0 .. n - 1].
using FilteredSink = void (*)(void *context, const int16_t *values, size_t first, size_t n);

// As AntiAliasDecimate, handing the outputs to sink in consecutive chunks
// (a few hundred at a time, in order) instead of storing them, so that a
// codec can consume them while they are in cache. The input is read ahead
// of the outputs handed over: a sink may overwrite the input at or below
// sample position first + n - 1 (in place, one output per sample or less).
// Needs no memory beyond the stack; without a filter (or for step above 4)
// the sink gets the unfiltered samples and the result is false.
bool AntiAliasDecimateInto(const void *in, size_t count, int factor, size_t step, size_t outCount, FilteredSink sink,
                           void *context);

// Filters the zero-stuffed sequence u of up * count samples (u[up * i] =
// in[i], 0 elsewhere) without multiplying the stuffed zeros, writing all
// up * count filtered samples to out (which must not overlap in). When the
// factor has no filter or memory runs out, out holds u itself and the result
// is false.
bool AntiAliasUpsampled(const void *in, size_t count, int factor, size_t up, void *out);

}  // namespace vela
