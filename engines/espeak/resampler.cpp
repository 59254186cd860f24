// Output sample j stands at input position j * 441 / 320: its integer part
// picks the input window, its fraction ((j * 441) mod 320) the phase. Each
// phase is a Kaiser-windowed sinc (cut-off 8 kHz, beta 4.6: about 50 dB of
// stop band from 9 kHz, so nothing folds into 0..7 kHz) over the 32 input
// samples around that position, scaled so that its taps sum to exactly
// 1.0 in Q15: silence stays silence and DC passes unchanged. The sum of
// |taps| stays below 1.5, so a 32-bit accumulator cannot overflow.
#include "resampler.h"

#include <algorithm>
#include <array>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vela_espeak {
namespace {

constexpr int kTaps = 32;
constexpr int kHalf = kTaps / 2;  // taps before the position, kHalf after
constexpr int kUp = 320, kDown = 441;
constexpr double kCutoffHz = 8000.0;
constexpr double kBeta = 4.6;
constexpr int kShift = 15;

using Phase = std::array<int16_t, kTaps>;

double BesselI0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

std::vector<Phase> MakeTable() {
    std::vector<Phase> table(kUp);
    const double pi = std::acos(-1.0);
    const double fc = kCutoffHz / Resampler::kInRate;  // cycles per input sample
    for (int p = 0; p < kUp; ++p) {
        const double frac = static_cast<double>(p) / kUp;
        double h[kTaps], sum = 0.0;
        for (int k = 0; k < kTaps; ++k) {
            // Tap k reads input sample (position - kHalf + 1 + k).
            const double t = (k - kHalf + 1) - frac;
            const double x = 2.0 * fc * t;
            const double sinc = t == 0.0 ? 1.0 : std::sin(pi * x) / (pi * x);
            const double r = t / kHalf;
            const double w = std::fabs(r) >= 1.0 ? 0.0 : BesselI0(kBeta * std::sqrt(1.0 - r * r)) / BesselI0(kBeta);
            h[k] = sinc * w;
            sum += h[k];
        }
        // Quantise, then put what rounding lost on the largest tap.
        int total = 0, largest = 0;
        for (int k = 0; k < kTaps; ++k) {
            table[p][k] = static_cast<int16_t>(std::lround(h[k] / sum * (1 << kShift)));
            total += table[p][k];
            if (table[p][k] > table[p][largest]) largest = k;
        }
        table[p][largest] = static_cast<int16_t>(table[p][largest] + ((1 << kShift) - total));
    }
    return table;
}

const std::vector<Phase> &Table() {
    static const std::vector<Phase> table = MakeTable();
    return table;
}

int16_t Dot(const int16_t *x, const int16_t *h) {
    int32_t acc;
#if defined(__SSE2__)
    __m128i sum = _mm_setzero_si128();
    for (int k = 0; k < kTaps; k += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x + k));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h + k));
        sum = _mm_add_epi32(sum, _mm_madd_epi16(a, b));
    }
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
    acc = _mm_cvtsi128_si32(sum);
#else
    acc = 0;
    for (int k = 0; k < kTaps; ++k) acc += static_cast<int32_t>(x[k]) * h[k];
#endif
    acc = (acc + (1 << (kShift - 1))) >> kShift;
    return static_cast<int16_t>(std::clamp(acc, -32768, 32767));
}

}  // namespace

uint64_t Resampler::OutputCount(uint64_t n) { return (n * kUp + kDown - 1) / kDown; }

// Output j needs input samples up to floor(j * 441 / 320) + kHalf.
void Resampler::Emit(uint64_t upTo, std::vector<int16_t> *out) {
    const std::vector<Phase> &table = Table();
    if (in_.empty()) in_.assign(kHalf - 1, 0);
    while (produced_ < upTo) {
        const uint64_t pos = produced_ * kDown / kUp;
        const int phase = static_cast<int>(produced_ * kDown % kUp);
        // The window starts at input pos - kHalf + 1, which is in_[pos - base_].
        const size_t at = static_cast<size_t>(pos - base_);
        if (at + kTaps > in_.size()) break;
        out->push_back(Dot(in_.data() + at, table[static_cast<size_t>(phase)].data()));
        ++produced_;
    }
    // Drop input no later window reads.
    const uint64_t next = produced_ * kDown / kUp;
    if (next > base_ + 4096) {
        const size_t drop = static_cast<size_t>(next - base_);
        in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(drop));
        base_ = next;
    }
}

void Resampler::Push(const int16_t *in, size_t count, std::vector<int16_t> *out) {
    if (in_.empty()) in_.assign(kHalf - 1, 0);
    in_.insert(in_.end(), in, in + count);
    received_ += count;
    Emit(OutputCount(received_), out);
}

void Resampler::Finish(std::vector<int16_t> *out) {
    if (in_.empty()) in_.assign(kHalf - 1, 0);
    in_.insert(in_.end(), kTaps, 0);
    Emit(OutputCount(received_), out);
    in_.clear();
    base_ = received_ = produced_ = 0;
}

}  // namespace vela_espeak
