// Reference conversions: textbook loops over the stated formulas.
#include "reference_convert.h"

#include <cstring>

namespace vela_ref {

namespace {

// The three tables are symmetric about a middle tap of 1/factor, at index 20, 30 and 40. Each sums
// to about 1, so a steady level passes almost unchanged.
constexpr double kRefTaps2[41] = {
    0, -0.0011, 0, 0.0025,  0, -0.0049, 0,   0.0086,  0, -0.014,  0, 0.022,   0, -0.0343,
    0, 0.0553,  0, -0.1009, 0, 0.3165,  0.5, 0.3165,  0, -0.1009, 0, 0.0553,  0, -0.0343,
    0, 0.022,   0, -0.014,  0, 0.0086,  0,   -0.0049, 0, 0.0025,  0, -0.0011, 0,
};
constexpr double kRefTaps3[61] = {
    0,       -0.0005, -0.0007, 0,      0.0013, 0.0016, 0,       -0.0026, -0.0031, 0,       0.0045, 0.0054, 0,
    -0.0075, -0.0087, 0,       0.0118, 0.0137, 0,      -0.0184, -0.0214, 0,       0.0293,  0.0348, 0,      -0.0518,
    -0.0662, 0,       0.1365,  0.275,  0.3333, 0.275,  0.1365,  0,       -0.0662, -0.0518, 0,      0.0348, 0.0293,
    0,       -0.0214, -0.0184, 0,      0.0137, 0.0118, 0,       -0.0087, -0.0075, 0,       0.0054, 0.0045, 0,
    -0.0031, -0.0026, 0,       0.0016, 0.0013, 0,      -0.0007, -0.0005, 0,
};
constexpr double kRefTaps4[81] = {
    0, -0.0003, -0.0005, -0.0005, 0,    0.0007,  0.0013,  0.0011,  0, -0.0015, -0.0024, -0.002,
    0, 0.0026,  0.0043,  0.0034,  0,    -0.0044, -0.007,  -0.0056, 0, 0.007,   0.011,   0.0087,
    0, -0.0108, -0.0172, -0.0136, 0,    0.0172,  0.0276,  0.0223,  0, -0.03,   -0.0504, -0.0435,
    0, 0.0741,  0.1583,  0.2248,  0.25, 0.2248,  0.1583,  0.0741,  0, -0.0435, -0.0504, -0.03,
    0, 0.0223,  0.0276,  0.0172,  0,    -0.0136, -0.0172, -0.0108, 0, 0.0087,  0.011,   0.007,
    0, -0.0056, -0.007,  -0.0044, 0,    0.0034,  0.0043,  0.0026,  0, -0.002,  -0.0024, -0.0015,
    0, 0.0011,  0.0013,  0.0007,  0,    -0.0005, -0.0005, -0.0003, 0,
};

// Clamps before the cast, because converting an out-of-range double to int16_t is undefined. The
// cast drops the fraction toward zero: -1.9 gives -1.
int16_t ClampTrunc(double v) {
    if (v < -32768.0) v = -32768.0;
    if (v > 32767.0) v = 32767.0;
    return static_cast<int16_t>(v);
}

// Division truncates toward zero, so -255 to 255 all give 128; -32768 gives 0 and 32767 gives 255.
uint8_t ToPcm8(int16_t v) { return static_cast<uint8_t>(v / 256 + 128); }

}  // namespace

// Finds the segment, then packs it with four bits of v. For 1000, v is 125, segment 2, aval 0x2F,
// and the mask turns that into 0xFA.
uint8_t ReferenceAlaw(int16_t pcm) {
    static const int segEnd[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
    int v = pcm >> 3;
    int mask;
    if (v >= 0) {
        mask = 0xD5;
    } else {
        mask = 0x55;
        // The extra -1 maps -1 to 0 and -4096 to 4095, so both signs use the range 0 to 4095.
        v = -v - 1;
    }
    int seg = 0;
    for (seg = 0; seg < 8; ++seg)
        if (v <= segEnd[seg]) break;
    if (seg >= 8) return static_cast<uint8_t>(0x7F ^ mask);
    int aval = seg << 4;
    // Segments 0 and 1 share a step of 2; from segment 2 on the step doubles each time.
    if (seg < 2)
        aval |= (v >> 1) & 0xF;
    else
        aval |= (v >> seg) & 0xF;
    return static_cast<uint8_t>(aval ^ mask);
}

// For 1000, v becomes 250 + 33 = 283, segment 3, uval 0x31, and the result is 0xCE.
uint8_t ReferenceUlaw(int16_t pcm) {
    static const int segEnd[8] = {0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};
    int v = pcm >> 2;
    int mask;
    if (v < 0) {
        v = -v;
        mask = 0x7F;
    } else {
        mask = 0xFF;
    }
    // The largest v becomes 8192 after the bias, one past the last segment end, and so takes the
    // seg >= 8 return: 0x80 for positive input, 0x00 for negative.
    if (v > 8159) v = 8159;
    v += 33;
    int seg = 0;
    for (seg = 0; seg < 8; ++seg)
        if (v <= segEnd[seg]) break;
    if (seg >= 8) return static_cast<uint8_t>(0x7F ^ mask);
    int uval = (seg << 4) | ((v >> (seg + 1)) & 0xF);
    return static_cast<uint8_t>(uval ^ mask);
}

namespace {

const int kStep[49] = {16,  17,  19,  21,  23,  25,  28,  31,  34,  37,  41,   45,   50,   55,   60,  66,  73,
                       80,  88,  97,  107, 118, 130, 143, 157, 173, 190, 209,  230,  253,  279,  307, 337, 371,
                       408, 449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552};
const int kAdjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// Rebuilds the signed difference that a code stands for, then moves the index for the next sample.
// Each division truncates separately, so the terms must not be merged. At index 0, code 5 gives 16
// + 4 + 2 = 22 and moves the index to 4.
int DecodeStep(int code, int *index) {
    int step = kStep[*index];
    int diff = step * ((code >> 2) & 1) + step / 2 * ((code >> 1) & 1) + step / 4 * (code & 1) + step / 8;
    if (code & 8) diff = -diff;
    *index += kAdjust[code & 7];
    if (*index < 0) *index = 0;
    if (*index > 48) *index = 48;
    return diff;
}

// Quantises the distance to the predictor, then advances the predictor by the decoded difference,
// not the true one, so that it follows what a decoder rebuilds. From predictor 0 and index 0,
// sample 100 gives code 7, predictor 30 and index 8.
int EncodeSample(int s, int *predictor, int *index) {
    if (s > 2047) s = 2047;
    if (s < -2047) s = -2047;
    int d = s - *predictor;
    int code;
    if (d < 0) {
        code = 8;
        d = -d;
    } else {
        code = 0;
    }
    int step = kStep[*index];
    if (d >= step) {
        code += 4;
        d -= step;
    }
    if (d >= step / 2) {
        code += 2;
        d -= step / 2;
    }
    if (d >= step / 4) code += 1;
    *predictor += DecodeStep(code, index);
    return code;
}

// Resamples to the target rate, then packs two 4-bit codes per byte, the earlier one in the high
// half.
std::vector<uint8_t> Vox(const std::vector<int16_t> &in, int rate) {
    size_t n = in.size();
    std::vector<int16_t> enc;
    if (rate == 8000) {
        std::vector<int16_t> copy(in);
        ReferenceAntiAliasFilter(copy.data(), n, 2);
        for (size_t i = 0; i < n / 2; ++i) enc.push_back(copy[2 * i]);
    } else {
        // 6000 Hz is reached as 16000 * 3 / 4 / 2, with a low-pass filter at each stage.
        std::vector<int16_t> up(3 * n, 0);
        for (size_t i = 0; i < n; ++i) up[3 * i] = in[i];
        ReferenceAntiAliasFilter(up.data(), 3 * n, 3);
        for (size_t i = 0; i < 3 * n; ++i) {
            // Two of every three samples are zeros, which leaves the filtered level at about a
            // third; the product is held in an int so it can be clamped before narrowing.
            int v = up[i] * 3;
            if (v > 32767) v = 32767;
            if (v < -32768) v = -32768;
            up[i] = static_cast<int16_t>(v);
        }
        ReferenceAntiAliasFilter(up.data(), 3 * n, 4);
        // Rounds down, which keeps 4 * i inside up: 10 input samples give 30, then 7, then 3.
        std::vector<int16_t> quarter(3 * n / 4);
        for (size_t i = 0; i < quarter.size(); ++i) quarter[i] = up[4 * i];
        ReferenceAntiAliasFilter(quarter.data(), quarter.size(), 2);
        for (size_t i = 0; i < quarter.size() / 2; ++i) enc.push_back(quarter[2 * i]);
    }
    std::vector<uint8_t> out;
    int predictor = 0, index = 0, high = 0;
    for (size_t i = 0; i < enc.size(); ++i) {
        // Quotients beyond 2047, from magnitudes of 24576 up, are clipped in EncodeSample.
        int code = EncodeSample(enc[i] / 12, &predictor, &index);
        if (i % 2 == 0)
            high = code;
        else
            out.push_back(static_cast<uint8_t>((high << 4) | code));
    }
    // Appends 20 ms of silence (80 bytes at 8000 Hz, 60 at 6000 Hz), continuing from the current
    // predictor and index. Empty input yields just this tail.
    for (int i = 0; i < rate / 100; ++i) {
        int hi = EncodeSample(0, &predictor, &index);
        int lo = EncodeSample(0, &predictor, &index);
        out.push_back(static_cast<uint8_t>((hi << 4) | lo));
    }
    return out;
}

std::vector<uint8_t> Bytes(const std::vector<int16_t> &s) {
    std::vector<uint8_t> out(2 * s.size());
    // An empty vector may return a null data(), which memcpy must not be given.
    if (!s.empty()) std::memcpy(out.data(), s.data(), out.size());
    return out;
}

}  // namespace

int ReferenceVoxEncodeSample(int sample, int *predictor, int *index) { return EncodeSample(sample, predictor, index); }

void ReferenceAntiAliasFilter(int16_t *samples, size_t count, int factor) {
    const double *h;
    int L;
    if (factor == 2) {
        h = kRefTaps2;
        L = 41;
    } else if (factor == 3) {
        h = kRefTaps3;
        L = 61;
    } else if (factor == 4) {
        h = kRefTaps4;
        L = 81;
    } else {
        return;
    }
    // H is the filter's delay. Running H samples past the end and reading y[j + H] lines each
    // output up with its input sample; beyond both ends the input counts as zero.
    size_t H = L / 2;
    std::vector<double> x(count + H, 0.0), y(count + H, 0.0);
    for (size_t i = 0; i < count; ++i) x[i] = samples[i];
    for (size_t i = 0; i < count + H; ++i) {
        double sum = 0.0;
        // Keep the order of summation: another one may round differently, and truncation can turn
        // that into a difference of one.
        for (int k = 0; k < L; ++k) {
            // The signed cast matters, since i - k in size_t would wrap instead of going negative.
            if (static_cast<long long>(i) - k < 0) continue;
            sum += h[k] * x[i - k];
        }
        y[i] = sum;
    }
    for (size_t j = 0; j < count; ++j) samples[j] = ClampTrunc(y[j + H]);
}

std::vector<uint8_t> ReferenceConvert(int nFormat, const std::vector<int16_t> &in) {
    size_t n = in.size();
    std::vector<uint8_t> out;
    switch (nFormat) {
    case 1: return Vox(in, 6000);
    case 2: return Vox(in, 8000);
    case 3:
    case 4:
    case 5:
    case 6: {
        std::vector<int16_t> f(in);
        ReferenceAntiAliasFilter(f.data(), n, 2);
        std::vector<int16_t> half;
        // Keeps the even-numbered filtered samples; the last one of an odd count is dropped.
        for (size_t i = 0; i < n / 2; ++i) {
            int16_t v = f[2 * i];
            if (nFormat == 3) out.push_back(ReferenceAlaw(v));
            if (nFormat == 4) out.push_back(ReferenceUlaw(v));
            if (nFormat == 5) out.push_back(ToPcm8(v));
            if (nFormat == 6) half.push_back(v);
        }
        return nFormat == 6 ? Bytes(half) : out;
    }
    case 7:
        for (size_t i = 0; i < n; ++i) out.push_back(ToPcm8(in[i]));
        return out;
    case 9:
    case 10: {
        std::vector<int16_t> s16;
        for (size_t i = 0;; ++i) {
            // Computed afresh from i so that rounding errors do not build up. For i = 1, t is
            // about 1.451, mixing 0.549 of in[1] with 0.451 of in[2].
            double t = static_cast<double>(i) * 16000 / 11025;
            size_t k = static_cast<size_t>(t);
            // Interpolation needs in[k + 1], so fewer than two samples give no output. Written as
            // k + 1 >= n because n - 1 would wrap at zero.
            if (k + 1 >= n) break;
            double y = (k + 1 - t) * in[k] + (t - k) * in[k + 1];
            int v = static_cast<int>(y);
            if (nFormat == 10)
                s16.push_back(static_cast<int16_t>(v));
            else
                out.push_back(ToPcm8(static_cast<int16_t>(v)));
        }
        return nFormat == 10 ? Bytes(s16) : out;
    }
    default: return Bytes(in);
    }
}

}  // namespace vela_ref
