// Anti-alias filtering: polyphase kernels that compute only the output
// samples a caller keeps, skip zero taps and never multiply stuffed zeros.
// Several output samples are computed at once, each in its own accumulator
// that adds its terms in ascending tap order, so results stay bit-exact.
#include "audio/antialias_filter.h"

#include "audio/sample_access.h"
#include "platform/cpu.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

namespace vela {

namespace {

// One term of a filter sum: tap times the source sequence, where src[m] is
// the input that the term takes for output m.
struct Term {
    double h;
    const double *src;
};

constexpr size_t kMaxTerms = 81;

typedef double Vec4 __attribute__((vector_size(32)));
typedef int32_t Int4 __attribute__((vector_size(16)));

// out[m * outStride] = clamp(sum over t of terms[t].h * terms[t].src[m]) for
// m < count. Thirty-two outputs share one pass over the terms (eight
// independent accumulators hide the latency of the additions); the tail is
// summed one output at a time in the same order. Compiled once for the
// baseline instruction set and once for AVX (RunTerms picks one); both add
// the same terms in the same order, so their results are the same.
__attribute__((always_inline)) inline void RunTermsBody(const Term *terms, size_t nTerms, size_t count, uint8_t *out,
                                                        size_t outStride) {
    constexpr size_t kBlock = 32;
    size_t m = 0;
    for (; m + kBlock <= count; m += kBlock) {
        Vec4 a0 = {0.0, 0.0, 0.0, 0.0};
        Vec4 a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0, a6 = a0, a7 = a0;
        for (size_t t = 0; t < nTerms; ++t) {
            const double h = terms[t].h;
            const double *p = terms[t].src + m;
            Vec4 x;
            std::memcpy(&x, p, sizeof x);
            a0 += h * x;
            std::memcpy(&x, p + 4, sizeof x);
            a1 += h * x;
            std::memcpy(&x, p + 8, sizeof x);
            a2 += h * x;
            std::memcpy(&x, p + 12, sizeof x);
            a3 += h * x;
            std::memcpy(&x, p + 16, sizeof x);
            a4 += h * x;
            std::memcpy(&x, p + 20, sizeof x);
            a5 += h * x;
            std::memcpy(&x, p + 24, sizeof x);
            a6 += h * x;
            std::memcpy(&x, p + 28, sizeof x);
            a7 += h * x;
        }
        // ClampToSample on whole vectors: the sums are never NaN, so the
        // two selections equal its two comparisons.
        const Vec4 low = {-32768.0, -32768.0, -32768.0, -32768.0}, high = {32767.0, 32767.0, 32767.0, 32767.0};
        Vec4 all[] = {a0, a1, a2, a3, a4, a5, a6, a7};
        Int4 ints[8];
        for (size_t j = 0; j < 8; ++j) {
            Vec4 v = all[j] < low ? low : all[j];
            v = v > high ? high : v;
            ints[j] = __builtin_convertvector(v, Int4);
        }
        int32_t values[kBlock];
        std::memcpy(values, ints, sizeof values);
        for (size_t b = 0; b < kBlock; ++b) StoreSample(out, (m + b) * outStride, static_cast<int16_t>(values[b]));
    }
    for (; m < count; ++m) {
        double sum = 0.0;
        for (size_t t = 0; t < nTerms; ++t) sum += terms[t].h * terms[t].src[m];
        StoreSample(out, m * outStride, ClampToSample(sum));
    }
}

void RunTermsBaseline(const Term *terms, size_t nTerms, size_t count, uint8_t *out, size_t outStride) {
    RunTermsBody(terms, nTerms, count, out, outStride);
}

// The choice is made at run time by a plain call, not by an ifunc resolver:
// a resolver runs while the library is relocated, before a sanitizer's
// run-time is ready.
#if defined(__x86_64__)
__attribute__((target("avx"))) void RunTermsAvx(const Term *terms, size_t nTerms, size_t count, uint8_t *out,
                                                size_t outStride) {
    RunTermsBody(terms, nTerms, count, out, outStride);
}
#endif

void RunTerms(const Term *terms, size_t nTerms, size_t count, uint8_t *out, size_t outStride) {
#if defined(__x86_64__)
    if (HaveAvx()) {
        RunTermsAvx(terms, nTerms, count, out, outStride);
        return;
    }
#endif
    RunTermsBaseline(terms, nTerms, count, out, outStride);
}

// Zero-filled doubles; false when memory runs out.
bool AllocateZeroed(std::vector<double> &v, size_t count) {
    try {
        v.assign(count, 0.0);
    } catch (const std::bad_alloc &) {
        return false;
    } catch (const std::length_error &) {
        return false;
    }
    return true;
}

}  // namespace

const AntiAliasTaps *FindAntiAliasTaps(int factor) {
    for (const AntiAliasTaps &f : kAntiAliasFilters)
        if (f.factor == factor) return &f;
    return nullptr;
}

void AntiAliasFilter(int16_t *samples, size_t count, int factor) {
    AntiAliasDecimate(samples, count, factor, 1, samples, count);
}

namespace {

// Outputs per chunk of AntiAliasDecimateInto: the polyphase windows of a
// chunk (at most 4 x 553 doubles) stay in the first-level cache.
constexpr size_t kChunk = 512;
constexpr size_t kMaxStep = 4;
constexpr size_t kMaxSpan = kMaxTerms;  // window elements beyond the chunk

#if defined(__x86_64__)
// Samples 2j and 2j + 1 at x, j = 0 .. n - 1, as doubles in even[j] and
// odd[j], eight pairs at a time; returns the pairs done.
__attribute__((target("avx2"))) size_t SplitPairsAvx2(const uint8_t *x, size_t n, double *even, double *odd) {
    size_t j = 0;
    for (; j + 8 <= n; j += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(x + 4 * j));
        const __m256i e = _mm256_srai_epi32(_mm256_slli_epi32(v, 16), 16);
        const __m256i o = _mm256_srai_epi32(v, 16);
        _mm256_storeu_pd(even + j, _mm256_cvtepi32_pd(_mm256_castsi256_si128(e)));
        _mm256_storeu_pd(even + j + 4, _mm256_cvtepi32_pd(_mm256_extracti128_si256(e, 1)));
        _mm256_storeu_pd(odd + j, _mm256_cvtepi32_pd(_mm256_castsi256_si128(o)));
        _mm256_storeu_pd(odd + j + 4, _mm256_cvtepi32_pd(_mm256_extracti128_si256(o, 1)));
    }
    return j;
}
#endif

void StoreChunk(void *context, const int16_t *values, size_t first, size_t n) {
    std::memcpy(static_cast<uint8_t *>(context) + 2 * first, values, 2 * n);
}

}  // namespace

bool AntiAliasDecimate(const void *in, size_t count, int factor, size_t step, void *out, size_t outCount) {
    return AntiAliasDecimateInto(in, count, factor, step, outCount, StoreChunk, out);
}

bool AntiAliasDecimateInto(const void *inSamples, size_t count, int factor, size_t step, size_t outCount,
                           FilteredSink sink, void *context) {
    const uint8_t *in = static_cast<const uint8_t *>(inSamples);
    const AntiAliasTaps *f = FindAntiAliasTaps(factor);
    step = std::max<size_t>(step, 1);
    outCount = std::min(outCount, (count + step - 1) / step);
    int16_t values[kChunk];
    if (!f || step > kMaxStep) {
        for (size_t m0 = 0; m0 < outCount; m0 += kChunk) {
            const size_t n = std::min(kChunk, outCount - m0);
            for (size_t b = 0; b < n; ++b) values[b] = LoadSample(in, (m0 + b) * step);
            sink(context, values, m0, n);
        }
        return false;
    }

    // Term k reads x[m * step + c] with c = H - k = a * step + r: element
    // m + a of phase r, the sequence x[q * step + r]. Each phase is kept as a
    // window of doubles over q = m0 + lo .. m0 + chunk - 1 + hi for the chunk
    // of outputs m0 ..; x outside the block is 0.
    const long long h = f->half;
    const long long s = static_cast<long long>(step);
    const long long lo = -((h + s - 1) / s), hi = h / s;
    const size_t span = static_cast<size_t>(hi - lo);
    const size_t width = kChunk + span;
    static_assert(kMaxSpan >= 81, "window margin too small for the longest filter");
    alignas(32) double windows[kMaxStep][kChunk + kMaxSpan];

    std::array<Term, kMaxTerms> terms;
    size_t nTerms = 0;
    for (int k = 0; k <= 2 * f->half; ++k) {
        const double tap = AntiAliasTap(*f, k);
        if (tap == 0.0) continue;
        const long long c = h - k;
        const long long r = ((c % s) + s) % s;
        const long long a = (c - r) / s;
        terms[nTerms++] = {tap, windows[r] + (a - lo)};
    }

    // Fills window elements j = from .. width - 1 for the chunk at m0. The
    // input read lies at or after m0 * step >= m0, which no output written
    // so far (positions below m0) has reached.
    const long long total = static_cast<long long>(count);
    const auto fill = [&](size_t m0, size_t from) {
        const long long q0 = static_cast<long long>(m0) + lo + static_cast<long long>(from);
        const long long q1 = static_cast<long long>(m0) + lo + static_cast<long long>(width);
        if (q0 >= 0 && q1 * s <= total) {
            const uint8_t *x = in + 2 * static_cast<size_t>(q0 * s);
            const size_t n = width - from;
            size_t done = 0;
#if defined(__x86_64__)
            if (step == 2 && HaveAvx2()) done = SplitPairsAvx2(x, n, windows[0] + from, windows[1] + from);
#endif
            for (size_t r = 0; r < step; ++r) {
                double *w = windows[r] + from;
                for (size_t j = done; j < n; ++j) w[j] = LoadSample(x, j * step + r);
            }
            return;
        }
        for (size_t j = from; j < width; ++j) {
            const long long q = static_cast<long long>(m0) + lo + static_cast<long long>(j);
            for (size_t r = 0; r < step; ++r) {
                const long long i = q * s + static_cast<long long>(r);
                windows[r][j] = i >= 0 && i < total ? LoadSample(in, static_cast<size_t>(i)) : 0.0;
            }
        }
    };

    for (size_t m0 = 0; m0 < outCount; m0 += kChunk) {
        if (m0 == 0) {
            fill(0, 0);
        } else {
            for (size_t r = 0; r < step; ++r) std::memmove(windows[r], windows[r] + kChunk, span * sizeof(double));
            fill(m0, span);
        }
        const size_t n = std::min(kChunk, outCount - m0);
        RunTerms(terms.data(), nTerms, n, reinterpret_cast<uint8_t *>(values), 1);
        sink(context, values, m0, n);
    }
    return true;
}

bool AntiAliasUpsampled(const void *inSamples, size_t count, int factor, size_t up, void *outSamples) {
    const uint8_t *in = static_cast<const uint8_t *>(inSamples);
    uint8_t *out = static_cast<uint8_t *>(outSamples);
    const AntiAliasTaps *f = FindAntiAliasTaps(factor);
    up = std::max<size_t>(up, 1);
    if (count == 0) return f != nullptr;

    // The input with zeros before and after it; output up * m + phase takes
    // in[m + a] for the taps whose distance lands on a non-stuffed sample.
    std::vector<double> padded;
    const size_t half = f ? static_cast<size_t>(f->half) : 0;
    const size_t front = (half + up - 1) / up;
    const size_t width = front + count + front + 2;
    if (!f || !AllocateZeroed(padded, width)) {
        for (size_t i = 0; i < count; ++i) {
            StoreSample(out, i * up, LoadSample(in, i));
            for (size_t p = 1; p < up; ++p) StoreSample(out, i * up + p, 0);
        }
        return false;
    }
    for (size_t i = 0; i < count; ++i) padded[front + i] = LoadSample(in, i);

    const int h = f->half;
    const int u = static_cast<int>(up);
    for (int phase = 0; phase < u; ++phase) {
        std::array<Term, kMaxTerms> terms;
        size_t nTerms = 0;
        for (int k = 0; k <= 2 * h; ++k) {
            const double tap = AntiAliasTap(*f, k);
            const int c = phase + h - k;  // position in u of the input, relative to up * m
            if (tap == 0.0 || c % u != 0) continue;
            terms[nTerms++] = {tap, padded.data() + front + c / u};
        }
        RunTerms(terms.data(), nTerms, count, out + 2 * phase, up);
    }
    return true;
}

}  // namespace vela
