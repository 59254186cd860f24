// Anti-alias filtering: polyphase kernels that compute only the output
// samples a caller keeps, skip zero taps and never multiply stuffed zeros.
// Several output samples are computed at once, each in its own accumulator
// that adds its terms in ascending tap order, so results stay bit-exact.
#include "audio/antialias_filter.h"

#include "audio/sample_access.h"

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

// out[m * outStride] = clamp(sum over t of terms[t].h * terms[t].src[m]) for
// m < count. Sixteen outputs share one pass over the terms; the tail is
// summed one output at a time in the same order.
__attribute__((target_clones("avx", "default")))
void RunTerms(const Term *terms, size_t nTerms, size_t count, uint8_t *out, size_t outStride)
{
    constexpr size_t kBlock = 16;
    size_t m = 0;
    for (; m + kBlock <= count; m += kBlock) {
        Vec4 a0 = {0.0, 0.0, 0.0, 0.0};
        Vec4 a1 = a0, a2 = a0, a3 = a0;
        for (size_t t = 0; t < nTerms; ++t) {
            const double h = terms[t].h;
            const double *p = terms[t].src + m;
            Vec4 x0, x1, x2, x3;
            std::memcpy(&x0, p, sizeof x0);
            std::memcpy(&x1, p + 4, sizeof x1);
            std::memcpy(&x2, p + 8, sizeof x2);
            std::memcpy(&x3, p + 12, sizeof x3);
            a0 += h * x0;
            a1 += h * x1;
            a2 += h * x2;
            a3 += h * x3;
        }
        double sums[kBlock];
        std::memcpy(sums, &a0, sizeof a0);
        std::memcpy(sums + 4, &a1, sizeof a1);
        std::memcpy(sums + 8, &a2, sizeof a2);
        std::memcpy(sums + 12, &a3, sizeof a3);
        for (size_t b = 0; b < kBlock; ++b) StoreSample(out, (m + b) * outStride, ClampToSample(sums[b]));
    }
    for (; m < count; ++m) {
        double sum = 0.0;
        for (size_t t = 0; t < nTerms; ++t) sum += terms[t].h * terms[t].src[m];
        StoreSample(out, m * outStride, ClampToSample(sum));
    }
}

// Zero-filled doubles; false when memory runs out.
bool AllocateZeroed(std::vector<double> &v, size_t count)
{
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

const AntiAliasTaps *FindAntiAliasTaps(int factor)
{
    for (const AntiAliasTaps &f : kAntiAliasFilters)
        if (f.factor == factor) return &f;
    return nullptr;
}

void AntiAliasFilter(int16_t *samples, size_t count, int factor)
{
    AntiAliasDecimate(samples, count, factor, 1, samples, count);
}

bool AntiAliasDecimate(const void *inSamples, size_t count, int factor, size_t step, void *outSamples,
                       size_t outCount)
{
    const uint8_t *in = static_cast<const uint8_t *>(inSamples);
    uint8_t *out = static_cast<uint8_t *>(outSamples);
    const AntiAliasTaps *f = FindAntiAliasTaps(factor);
    step = std::max<size_t>(step, 1);
    outCount = std::min(outCount, (count + step - 1) / step);
    if (outCount == 0) return f != nullptr;

    // Polyphase copy: phase r, element front + q holds x[q * step + r], with
    // zeros before and after the block.
    std::vector<double> phases;
    const size_t half = f ? static_cast<size_t>(f->half) : 0;
    const size_t front = (half + step - 1) / step;
    const size_t width = front + outCount + half / step + 1;
    if (!f || width > SIZE_MAX / step || !AllocateZeroed(phases, width * step)) {
        for (size_t m = 0; m < outCount; ++m) StoreSample(out, m, LoadSample(in, m * step));
        return false;
    }
    const size_t used = std::min(count, (outCount - 1) * step + half + 1);
    double *base = phases.data() + front;
    const size_t rows = used / step;
    for (size_t r = 0; r < step; ++r) {
        double *phase = base + r * width;
        for (size_t q = 0; q < rows; ++q) phase[q] = LoadSample(in, q * step + r);
    }
    for (size_t i = rows * step; i < used; ++i) base[(i - rows * step) * width + rows] = LoadSample(in, i);

    // Term k reads x[m * step + c] with c = H - k.
    std::array<Term, kMaxTerms> terms;
    size_t nTerms = 0;
    const int h = f->half;
    const int s = static_cast<int>(step);
    for (int k = 0; k <= 2 * h; ++k) {
        const double tap = AntiAliasTap(*f, k);
        if (tap == 0.0) continue;
        const int c = h - k;
        const int r = ((c % s) + s) % s;
        const int a = (c - r) / s;
        terms[nTerms++] = {tap, phases.data() + r * width + front + a};
    }
    RunTerms(terms.data(), nTerms, outCount, out, 1);
    return true;
}

bool AntiAliasUpsampled(const void *inSamples, size_t count, int factor, size_t up, void *outSamples)
{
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
