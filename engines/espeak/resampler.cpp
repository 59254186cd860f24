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
#include <atomic>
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

// The 320 outputs of one cycle of j * 441 / 320 (after them the input has
// moved on by exactly 441 samples and the phase is back): each output's
// window start within the cycle and its phase, and where each phase stands
// in the cycle. With these the windows of a run of outputs are found
// without a chain of dependent look-ups.
struct CycleEntry {
    uint16_t offset;
    uint16_t phase;
};

struct Cycle {
    std::array<CycleEntry, kUp> entries{};
    std::array<uint16_t, kUp> indexOfPhase{};
};

Cycle MakeCycle() {
    Cycle c;
    for (int m = 0; m < kUp; ++m) {
        const auto phase = static_cast<uint16_t>(m * kDown % kUp);
        c.entries[static_cast<size_t>(m)] = {static_cast<uint16_t>(m * kDown / kUp), phase};
        c.indexOfPhase[phase] = static_cast<uint16_t>(m);
    }
    return c;
}

const Cycle kCycle = MakeCycle();

// A walk over the outputs of a run, from the window start x and phase of
// its first output: where each output's window starts and which taps it
// takes.
class CycleWalk {
public:
    CycleWalk(const int16_t *x, int phase)
        : m_(kCycle.indexOfPhase[static_cast<size_t>(phase)]), cycleStart_(x - kCycle.entries[m_].offset) {}
    const int16_t *window() const { return cycleStart_ + kCycle.entries[m_].offset; }
    int phase() const { return kCycle.entries[m_].phase; }
    void Next() {
        if (++m_ == kUp) {
            m_ = 0;
            cycleStart_ += kDown;
        }
    }

private:
    size_t m_;
    const int16_t *cycleStart_;
};

// Outputs out[0..count) from the windows starting at x + (pos), pos and
// phase stepping by 441/320 input samples per output. Integer sums: every
// variant gives the same samples.
using Kernel = void (*)(const int16_t *x, int phase, size_t count, int16_t *out, const Phase *table);

void KernelPlain(const int16_t *x, int phase, size_t count, int16_t *out, const Phase *table) {
    for (CycleWalk w(x, phase); count > 0; --count, w.Next()) {
        const int16_t *in = w.window();
        const int16_t *h = table[w.phase()].data();
        int32_t acc = 0;
        for (int k = 0; k < kTaps; ++k) acc += static_cast<int32_t>(in[k]) * h[k];
        *out++ = Round(acc);
    }
}

#if defined(__x86_64__)
// The 32 products of one output, as eight partial sums.
__attribute__((target("avx2"))) inline __m256i Window(const int16_t *x, const int16_t *h) {
    const __m256i lo = _mm256_madd_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(x)),
                                         _mm256_loadu_si256(reinterpret_cast<const __m256i *>(h)));
    const __m256i hi = _mm256_madd_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(x + 16)),
                                         _mm256_loadu_si256(reinterpret_cast<const __m256i *>(h + 16)));
    return _mm256_add_epi32(lo, hi);
}

// The partial sums of the walk's output; moves on to the next.
__attribute__((target("avx2"))) inline __m256i NextWindow(CycleWalk &w, const Phase *table) {
    const __m256i sums = Window(w.window(), table[w.phase()].data());
    w.Next();
    return sums;
}

// Eight outputs per round: their partial sums are folded together, then
// rounded, shifted and saturated (the same as Round) side by side.
__attribute__((target("avx2"))) void KernelAvx2(const int16_t *x, int phase, size_t count, int16_t *out,
                                                const Phase *table) {
    size_t j = 0;
    CycleWalk w(x, phase);
    for (; j + 8 <= count; j += 8) {
        // Folded as they come, so that few registers stay live.
        __m256i t0 = NextWindow(w, table);
        t0 = _mm256_hadd_epi32(t0, NextWindow(w, table));
        __m256i t1 = NextWindow(w, table);
        t1 = _mm256_hadd_epi32(t1, NextWindow(w, table));
        const __m256i u0 = _mm256_hadd_epi32(t0, t1);
        __m256i t2 = NextWindow(w, table);
        t2 = _mm256_hadd_epi32(t2, NextWindow(w, table));
        __m256i t3 = NextWindow(w, table);
        t3 = _mm256_hadd_epi32(t3, NextWindow(w, table));
        const __m256i u1 = _mm256_hadd_epi32(t2, t3);
        // u0 holds outputs 0..3 in each half, u1 outputs 4..7.
        __m256i sum =
            _mm256_add_epi32(_mm256_permute2x128_si256(u0, u1, 0x20), _mm256_permute2x128_si256(u0, u1, 0x31));
        sum = _mm256_srai_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(1 << (kShift - 1))), kShift);
        const __m128i packed = _mm_packs_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + j), packed);
    }
    KernelPlain(w.window(), w.phase(), count - j, out + j, table);
}
#endif

std::atomic<bool> g_portable{false};

Kernel PickKernel() {
#if defined(__x86_64__)
    if (!g_portable.load(std::memory_order_relaxed) && __builtin_cpu_supports("avx2")) return KernelAvx2;
#endif
    return KernelPlain;
}

}  // namespace

void Resampler::UsePortableKernel(bool on) { g_portable.store(on); }

uint64_t Resampler::OutputCount(uint64_t n) { return (n * kUp + kDown - 1) / kDown; }

// Output j needs input samples up to floor(j * 441 / 320) + kHalf.
void Resampler::Emit(uint64_t upTo, std::vector<int16_t> *out) {
    const Kernel kernel = PickKernel();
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
