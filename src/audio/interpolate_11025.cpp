// 11025 Hz linear interpolation from tabulated positions: per output two
// weight loads, one load of the neighbouring pair and the weighted sum, in
// the order and with the truncation of the direct formula. The tables are
// built once, on first use, from that formula itself.
#include "audio/interpolate_11025.h"

#include <array>
#include <cstring>

#include "audio/sample_access.h"
#include "platform/cpu.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vela {

namespace {

constexpr size_t kPeriod = 441;        // outputs per repeat: 11025 / 25
constexpr int32_t kPeriodInput = 640;  // input samples per repeat: 16000 / 25
constexpr int kFirstBinade = 10;       // t in [1024, 2048): the first binade holding a whole period
constexpr int kEndBinade = 23;         // tables cover t < 2^23
constexpr size_t kPad = 15;            // entries past a period: 16 lookups from any residue stay inside
constexpr size_t kBinadeEntries = kPeriod + kPad;
// Outputs with t < 2^kFirstBinade: i * 640 / 441 < 1024 gives i <= 705.
constexpr size_t kPrefixEntries = 712;

inline double Position(size_t i) { return static_cast<double>(i) * 16000.0 / 11025.0; }

// Entry r: k - base, w1, w2 (base = 640 * (i / 441) in a binade, 0 in the
// prefix, where entry r belongs to output r).
template <size_t N>
struct PointTable {
    int32_t k[N];
    double w1[N];
    double w2[N];
    // Steps of k from entry r to r + 1, r + 2 and r + 3 as bits 0..2 (bit
    // set for a step of 2), times 16: the byte offset of the shuffle that
    // picks the four pairs. Consecutive positions differ by 1.45125 within
    // a few ulp (at most 2^-30 here), so k always steps by 1 or 2.
    uint8_t shuffle[N];

    void SetShuffles(size_t count) {
        for (size_t r = 0; r + 3 < count; ++r) {
            int bits = 0;
            for (int j = 0; j < 3; ++j) bits |= (k[r + j + 1] - k[r + j] - 1) << j;
            shuffle[r] = static_cast<uint8_t>(bits);
        }
    }
};

struct Tables {
    size_t begin[kEndBinade + 1];  // first output of binade e, for e >= kFirstBinade
    size_t prefixCount;            // = begin[kFirstBinade]
    PointTable<kPrefixEntries> prefix;
    PointTable<kBinadeEntries> binade[kEndBinade - kFirstBinade];

    Tables() : begin{}, prefixCount(0), prefix{}, binade{} {
        for (int e = kFirstBinade; e <= kEndBinade; ++e) {
            const double low = static_cast<double>(size_t(1) << e);
            size_t i = (size_t(1) << e) * kPeriod / kPeriodInput;
            while (i > 0 && Position(i - 1) >= low) --i;
            while (Position(i) < low) ++i;
            begin[e] = i;
        }
        prefixCount = begin[kFirstBinade];
        if (prefixCount > kPrefixEntries) prefixCount = kPrefixEntries;  // not reached: 706 outputs
        for (size_t i = 0; i < prefixCount; ++i) {
            const InterpolationPoint p = DirectPoint11025(i);
            prefix.k[i] = static_cast<int32_t>(p.k);
            prefix.w1[i] = p.w1;
            prefix.w2[i] = p.w2;
        }
        prefix.SetShuffles(prefixCount);
        // A binade holds at least 705 outputs, so its first 441 give every
        // residue once.
        for (int e = kFirstBinade; e < kEndBinade; ++e) {
            PointTable<kBinadeEntries> &t = binade[e - kFirstBinade];
            for (size_t i = begin[e]; i < begin[e] + kPeriod; ++i) {
                const InterpolationPoint p = DirectPoint11025(i);
                const size_t r = i % kPeriod;
                t.k[r] = static_cast<int32_t>(p.k - kPeriodInput * (i / kPeriod));
                t.w1[r] = p.w1;
                t.w2[r] = p.w2;
            }
            for (size_t r = kPeriod; r < kBinadeEntries; ++r) {
                t.k[r] = t.k[r - kPeriod] + kPeriodInput;
                t.w1[r] = t.w1[r - kPeriod];
                t.w2[r] = t.w2[r - kPeriod];
            }
            t.SetShuffles(kBinadeEntries);
        }
    }
};

const Tables &GetTables() {
    static const Tables tables;
    return tables;
}

inline int16_t Weighted(const uint8_t *block, size_t k, double w1, double w2) {
    const double y = w1 * LoadSample(block, k) + w2 * LoadSample(block, k + 1);
    return static_cast<int16_t>(static_cast<int>(y));
}

inline void Put(uint8_t *block, size_t i, int16_t v, int targetBits) {
    if (targetBits == 16)
        StoreSample(block, i, v);
    else
        block[i] = Pcm8FromSample(v);
}

// A run of outputs from one table: entry r for the current output, base
// added to its k, r wrapping at period (each wrap moves base on by 640).
struct Run {
    const int32_t *k;
    const double *w1;
    const double *w2;
    const uint8_t *shuffle;
    size_t r;
    size_t period;
    size_t base;

    void Advance(size_t by) {
        r += by;
        if (r >= period) {
            r -= period;
            base += kPeriodInput;
        }
    }
};

#if defined(__x86_64__)
// Byte shuffles that put the samples of four outputs, from the 16 bytes at
// sample k held in both halves of a vector, into the low 16 bits of four
// 64-bit lanes (the other bytes zero): left[bits] takes s[k + o] and
// right[bits] s[k + o + 1] for the offsets o = 0, o1, o2, o3 of each set of
// steps.
struct PairShuffles {
    alignas(32) uint8_t left[8][32];
    alignas(32) uint8_t right[8][32];
};

constexpr PairShuffles MakePairShuffles() {
    PairShuffles p{};
    for (int bits = 0; bits < 8; ++bits) {
        int o = 0;
        for (int j = 0; j < 4; ++j) {
            if (j > 0) o += 1 + ((bits >> (j - 1)) & 1);
            // Output j sits in half j / 2 at bytes 8 (j % 2) .. + 7.
            const int at = 16 * (j / 2) + 8 * (j % 2);
            for (int b = 0; b < 8; ++b) {
                p.left[bits][at + b] = static_cast<uint8_t>(b < 2 ? 2 * o + b : 0x80);
                p.right[bits][at + b] = static_cast<uint8_t>(b < 2 ? 2 * o + 2 + b : 0x80);
            }
        }
    }
    return p;
}

constexpr PairShuffles kPairShuffles = MakePairShuffles();

// Exact int16 to double without a conversion instruction: the 16-bit value
// with its sign bit flipped, under the exponent of 2^52, is 2^52 + 32768 + s.
__attribute__((target("avx2"), always_inline)) inline __m256d SamplesToDouble(__m256i lanes) {
    const __m256i bias = _mm256_set1_epi64x(0x4330000000008000LL);
    return _mm256_sub_pd(_mm256_castsi256_pd(_mm256_xor_si256(lanes, bias)), _mm256_set1_pd(4503599627403264.0));
}

// y = w1 * s[k] + w2 * s[k + 1] of four outputs from entry r on, in double as
// the direct formula; the four lie within k .. k + 6 of the first.
__attribute__((target("avx2"), always_inline)) inline __m256d Interpolate4(const uint8_t *block, const Run &run,
                                                                           size_t r) {
    const size_t k = run.base + static_cast<size_t>(run.k[r]);
    const __m256i v = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(block + 2 * k)));
    const size_t bits = run.shuffle[r];
    const __m256d left = SamplesToDouble(
        _mm256_shuffle_epi8(v, _mm256_load_si256(reinterpret_cast<const __m256i *>(kPairShuffles.left[bits]))));
    const __m256d right = SamplesToDouble(
        _mm256_shuffle_epi8(v, _mm256_load_si256(reinterpret_cast<const __m256i *>(kPairShuffles.right[bits]))));
    return _mm256_add_pd(_mm256_mul_pd(_mm256_loadu_pd(run.w1 + r), left),
                         _mm256_mul_pd(_mm256_loadu_pd(run.w2 + r), right));
}

struct EightOutputs {
    __m256d lo, hi;  // y of outputs 0..3 and 4..7
};

__attribute__((target("avx2"), always_inline)) inline EightOutputs Interpolate8(const uint8_t *block, const Run &run,
                                                                                size_t r) {
    return {Interpolate4(block, run, r), Interpolate4(block, run, r + 4)};
}

// Sixteen outputs at a time from i until end (at most 16 before a wrap,
// which the padded entries allow), while the 16-byte loads stay inside the
// n samples. All sixteen are loaded before any is stored; later outputs read
// from k >= 1.45 i, past what has been written. Returns the next output.
//
// 8-bit output: trunc(trunc(y) / 256) = trunc(y / 256), and y * 2^-8 is
// exact (no y is small enough to lose bits), so the bytes come from one
// scaled truncation.
__attribute__((target("avx2"))) size_t RunAvx2(uint8_t *block, size_t n, size_t i, size_t end, Run &state,
                                               int targetBits) {
    // Group i .. i + 15 reads at most 8 samples from k of output i + 12; it
    // stays inside the block while k + 1 < n - 6 there.
    const size_t safe = n > 7 ? OutputCount11025(n - 6) : 0;
    if (safe < 13) return i;
    if (end > safe + 3) end = safe + 3;
    // The run is worked on in a local: stores to the block could alias it.
    Run run = state;
    const __m256d scale = _mm256_set1_pd(1.0 / 256.0);
    const __m128i offset = _mm_set1_epi16(128);
    for (; i + 16 <= end; i += 16) {
        const EightOutputs a = Interpolate8(block, run, run.r);
        const EightOutputs b = Interpolate8(block, run, run.r + 8);
        // Each y lies between two 16-bit samples, so packing never saturates.
        if (targetBits == 16) {
            const __m128i va = _mm_packs_epi32(_mm256_cvttpd_epi32(a.lo), _mm256_cvttpd_epi32(a.hi));
            const __m128i vb = _mm_packs_epi32(_mm256_cvttpd_epi32(b.lo), _mm256_cvttpd_epi32(b.hi));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(block + 2 * i), va);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(block + 2 * i + 16), vb);
        } else {
            const __m128i va = _mm_packs_epi32(_mm256_cvttpd_epi32(_mm256_mul_pd(a.lo, scale)),
                                               _mm256_cvttpd_epi32(_mm256_mul_pd(a.hi, scale)));
            const __m128i vb = _mm_packs_epi32(_mm256_cvttpd_epi32(_mm256_mul_pd(b.lo, scale)),
                                               _mm256_cvttpd_epi32(_mm256_mul_pd(b.hi, scale)));
            const __m128i u = _mm_packus_epi16(_mm_add_epi16(va, offset), _mm_add_epi16(vb, offset));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(block + i), u);
        }
        run.Advance(16);
    }
    state = run;
    return i;
}
#endif

// Outputs i .. end - 1 from run (of n samples); returns end.
size_t RunTable(uint8_t *block, size_t n, size_t i, size_t end, Run run, int targetBits) {
#if defined(__x86_64__)
    if (HaveAvx2()) i = RunAvx2(block, n, i, end, run, targetBits);
#endif
    for (; i < end; ++i) {
        const size_t k = run.base + static_cast<size_t>(run.k[run.r]);
        Put(block, i, Weighted(block, k, run.w1[run.r], run.w2[run.r]), targetBits);
        run.Advance(1);
    }
    return end;
}

// Size of a period that never wraps (the prefix table).
constexpr size_t kNoWrap = static_cast<size_t>(-1);

}  // namespace

InterpolationPoint DirectPoint11025(size_t i) {
    const double t = Position(i);
    const size_t k = static_cast<size_t>(t);
    const double kd = static_cast<double>(k);
    return {k, kd + 1.0 - t, t - kd};
}

bool TabulatedPoint11025(size_t i, InterpolationPoint &point) {
    const Tables &t = GetTables();
    if (i < t.prefixCount) {
        point = {static_cast<size_t>(t.prefix.k[i]), t.prefix.w1[i], t.prefix.w2[i]};
        return true;
    }
    for (int e = kFirstBinade; e < kEndBinade; ++e) {
        if (i < t.begin[e] || i >= t.begin[e + 1]) continue;
        const PointTable<kBinadeEntries> &b = t.binade[e - kFirstBinade];
        const size_t r = i % kPeriod;
        point = {kPeriodInput * (i / kPeriod) + static_cast<size_t>(b.k[r]), b.w1[r], b.w2[r]};
        return true;
    }
    return false;
}

// t grows with i (the division is correctly rounded), so the estimate from
// integer arithmetic is moved to the exact boundary of the double formula.
size_t OutputCount11025(size_t n) {
    if (n <= 1) return 0;
    const auto inside = [n](size_t i) { return static_cast<size_t>(Position(i)) + 1 < n; };
    size_t count = (n - 1) / 16000 * 11025 + (n - 1) % 16000 * 11025 / 16000;
    while (count > 0 && !inside(count - 1)) --count;
    while (inside(count)) ++count;
    return count;
}

size_t Interpolate11025(uint8_t *block, size_t n, int targetBits) {
    const size_t count = OutputCount11025(n);
    if (count == 0) return 0;
    const Tables &t = GetTables();
    const size_t prefixEnd = count < t.prefixCount ? count : t.prefixCount;
    const Run prefix{t.prefix.k, t.prefix.w1, t.prefix.w2, t.prefix.shuffle, 0, kNoWrap, 0};
    size_t i = RunTable(block, n, 0, prefixEnd, prefix, targetBits);
    for (int e = kFirstBinade; e < kEndBinade && i < count; ++e) {
        const size_t end = count < t.begin[e + 1] ? count : t.begin[e + 1];
        if (i >= end) continue;
        const PointTable<kBinadeEntries> &b = t.binade[e - kFirstBinade];
        const Run run{b.k, b.w1, b.w2, b.shuffle, i % kPeriod, kPeriod, kPeriodInput * (i / kPeriod)};
        i = RunTable(block, n, i, end, run, targetBits);
    }
    // Past the tables (blocks far longer than any session uses).
    for (; i < count; ++i) {
        const InterpolationPoint p = DirectPoint11025(i);
        Put(block, i, Weighted(block, p.k, p.w1, p.w2), targetBits);
    }
    return count;
}

}  // namespace vela
