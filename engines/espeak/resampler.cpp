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

#if defined(__x86_64__)
#include <immintrin.h>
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
    const double i0Beta = BesselI0(kBeta);
    for (int p = 0; p < kUp; ++p) {
        const double frac = static_cast<double>(p) / kUp;
        double h[kTaps], sum = 0.0;
        for (int k = 0; k < kTaps; ++k) {
            // Tap k reads input sample (position - kHalf + 1 + k).
            const double t = (k - kHalf + 1) - frac;
            const double x = 2.0 * fc * t;
            const double sinc = t == 0.0 ? 1.0 : std::sin(pi * x) / (pi * x);
            const double r = t / kHalf;
            const double w = std::fabs(r) >= 1.0 ? 0.0 : BesselI0(kBeta * std::sqrt(1.0 - r * r)) / i0Beta;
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

inline int16_t Round(int32_t acc) {
    acc = (acc + (1 << (kShift - 1))) >> kShift;
    return static_cast<int16_t>(std::clamp(acc, -32768, 32767));
}

// Outputs out[0..count) from the windows starting at x + (pos), pos and
// phase stepping by 441/320 input samples per output. Integer sums: every
// variant gives the same samples.
using Kernel = void (*)(const int16_t *x, int phase, size_t count, int16_t *out, const Phase *table);

#if defined(__x86_64__)
__attribute__((target("avx2"))) void KernelAvx2(const int16_t *x, int phase, size_t count, int16_t *out,
                                                const Phase *table) {
    for (size_t j = 0; j < count; ++j) {
        const int16_t *h = table[phase].data();
        __m256i a = _mm256_madd_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(x)),
                                      _mm256_loadu_si256(reinterpret_cast<const __m256i *>(h)));
        a = _mm256_add_epi32(a, _mm256_madd_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(x + 16)),
                                                  _mm256_loadu_si256(reinterpret_cast<const __m256i *>(h + 16))));
        __m128i sum = _mm_add_epi32(_mm256_castsi256_si128(a), _mm256_extracti128_si256(a, 1));
        sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
        sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
        out[j] = Round(_mm_cvtsi128_si32(sum));
        phase += kDown;
        while (phase >= kUp) phase -= kUp, ++x;
    }
}

void KernelSse2(const int16_t *x, int phase, size_t count, int16_t *out, const Phase *table) {
    for (size_t j = 0; j < count; ++j) {
        const int16_t *h = table[phase].data();
        __m128i sum = _mm_setzero_si128();
        for (int k = 0; k < kTaps; k += 8)
            sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(x + k)),
                                                    _mm_loadu_si128(reinterpret_cast<const __m128i *>(h + k))));
        sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
        sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
        out[j] = Round(_mm_cvtsi128_si32(sum));
        phase += kDown;
        while (phase >= kUp) phase -= kUp, ++x;
    }
}
#else
void KernelPlain(const int16_t *x, int phase, size_t count, int16_t *out, const Phase *table) {
    for (size_t j = 0; j < count; ++j) {
        const int16_t *h = table[phase].data();
        int32_t acc = 0;
        for (int k = 0; k < kTaps; ++k) acc += static_cast<int32_t>(x[k]) * h[k];
        out[j] = Round(acc);
        phase += kDown;
        while (phase >= kUp) phase -= kUp, ++x;
    }
}
#endif

Kernel PickKernel() {
#if defined(__x86_64__)
    return __builtin_cpu_supports("avx2") ? KernelAvx2 : KernelSse2;
#else
    return KernelPlain;
#endif
}

}  // namespace

uint64_t Resampler::OutputCount(uint64_t n) { return (n * kUp + kDown - 1) / kDown; }

// Output j needs input samples up to floor(j * 441 / 320) + kHalf.
void Resampler::Emit(uint64_t upTo, std::vector<int16_t> *out) {
    static const Kernel kernel = PickKernel();
    const std::vector<Phase> &table = Table();
    if (in_.empty()) in_.assign(kHalf - 1, 0);
    // Outputs whose whole window is here: window start (j * 441 / 320 -
    // base_) + kTaps <= in_.size().
    if (in_.size() < kTaps) return;
    const uint64_t lastStart = base_ + (in_.size() - kTaps);  // latest window start in clause samples
    const uint64_t ready = std::min<uint64_t>(upTo, ((lastStart + 1) * kUp + kDown - 1) / kDown);
    if (ready > produced_) {
        const size_t count = static_cast<size_t>(ready - produced_);
        const size_t at = out->size();
        out->resize(at + count);
        const uint64_t pos = produced_ * kDown / kUp;
        const int phase = static_cast<int>(produced_ * kDown % kUp);
        kernel(in_.data() + (pos - base_), phase, count, out->data() + at, table.data());
        produced_ = ready;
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
