// The engine's 22050 -> 16000 Hz filter: against a very-high-quality
// libsoxr resampling of the same espeak-ng speech, the difference stays at
// least 50 dB below the signal in 0..7 kHz; and its output depends on the
// clause's samples only, not on how they arrive.
#include <gtest/gtest.h>

#include <espeak-ng/speak_lib.h>
#include <soxr.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numeric>
#include <vector>

#include "resampler.h"

namespace vela_test {
namespace {

using vela_espeak::Resampler;

// Speak clears this buffer, Collect fills it during synthesis, and Speak returns a copy, so audio
// a test already holds is unaffected by the next call.
std::vector<int16_t> g_synth;

// espeak-ng delivers the audio in pieces and signals the end with a null wav, hence the test
// before the insert. Returning 0 lets synthesis continue; 1 would abort it.
int Collect(short *wav, int count, espeak_EVENT *) {
    if (wav && count > 0) g_synth.insert(g_synth.end(), wav, wav + count);
    return 0;
}

// espeak-ng's own 22050 Hz audio of a text (espeak-ng in this process).
std::vector<int16_t> Speak(const char *voice, const char *text) {
    // The static makes this run on the first call alone, since espeak-ng keeps one state per
    // process. The flag makes missing voice data return an error instead of ending the test
    // program.
    static const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 100, nullptr, espeakINITIALIZE_DONT_EXIT);
    // Failures return an empty vector, which the size and emptiness assertions in the tests turn
    // into a failure.
    if (rate != Resampler::kInRate) return {};
    espeak_SetSynthCallback(Collect);
    if (espeak_SetVoiceByName(voice) != EE_OK) return {};
    g_synth.clear();
    // The size counts the terminating zero. In synchronous mode the callbacks are done when this
    // returns, so g_synth is complete on the next line.
    espeak_Synth(text, strlen(text) + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8 | espeakENDPAUSE, nullptr, nullptr);
    return g_synth;
}

// chunk must be above 0, or the loop would not advance. The last piece may be shorter: 5000
// samples in chunks of 333 make 15 full pieces and one of 5. Finish then delivers the outputs
// still held back.
std::vector<int16_t> Resample(const std::vector<int16_t> &in, size_t chunk) {
    Resampler r;
    std::vector<int16_t> out;
    for (size_t at = 0; at < in.size(); at += chunk) r.Push(in.data() + at, std::min(chunk, in.size() - at), &out);
    r.Finish(&out);
    return out;
}

// In-place radix-2 transform; the size must be a power of two, which BandEnergy ensures by
// padding.
void Fft(std::vector<std::complex<double>> &a) {
    const size_t n = a.size();
    // Puts the elements in bit-reversed order, with j counting upwards from the top bit: for n = 8
    // it runs 0, 4, 2, 6. Swapping only when i < j keeps a pair from being swapped back.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    // Joins transforms of half the length into longer ones. Both inputs are read into u and v
    // first, because the two results overwrite them.
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2 * std::acos(-1.0) / static_cast<double>(len);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (size_t k = 0; k < len / 2; ++k, w *= step) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

// Energy of x (at 16 kHz) between 0 and 7 kHz.
double BandEnergy(const std::vector<double> &x) {
    size_t n = 1;
    while (n < x.size()) n <<= 1;
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < x.size(); ++i) a[i] = x[i];
    Fft(a);
    double sum = 0;
    // Bin k stands for k * 16000 / n Hz, so n = 65536 gives bin 28672 for 7 kHz. The sum is not
    // scaled by n, which cancels in the ratio of two signals of equal length.
    const size_t last = n * 7000 / 16000;
    for (size_t k = 0; k <= last; ++k) sum += std::norm(a[k]);
    return sum;
}

TEST(EspeakResampler, StaysFiftyDecibelsBelowTheSignalAgainstVeryHighQuality) {
    struct Case {
        const char *voice, *text;
    } cases[] = {
        {"en-us", "The quick brown fox jumps over the lazy dog. She sells sea shells by the sea shore."},
        {"en-us+f3", "Seventy seven thousand, six hundred and forty two; fizz, hiss and whistle."},
        {"cmn-latn-pinyin+f3", "jin1 tian1 tian1 qi4 hen3 hao3, wo3 men5 qu4 gong1 yuan2 san4 bu4."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.voice);
        const std::vector<int16_t> in = Speak(c.voice, c.text);
        ASSERT_GT(in.size(), 22050u);
        const std::vector<int16_t> ours = Resample(in, 2205);
        // The reference keeps the 16-bit scale in floating point, so it can be subtracted
        // directly. The 64 spare places leave room if soxr makes a few samples more than the
        // engine's filter.
        std::vector<float> inF(in.begin(), in.end()), ref(ours.size() + 64);
        size_t made = 0;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t q = soxr_quality_spec(SOXR_VHQ, 0);
        ASSERT_EQ(soxr_oneshot(Resampler::kInRate, Resampler::kOutRate, 1, inF.data(), inF.size(), nullptr, ref.data(),
                               ref.size(), &made, &io, &q, nullptr),
                  nullptr);
        // The two lengths may differ by rounding; the assertion lets the reference be at most 3
        // samples shorter, and the comparison covers the common part.
        const size_t n = std::min(made, ours.size());
        ASSERT_GT(n, ours.size() - 4);
        std::vector<double> signal(n), diff(n);
        for (size_t i = 0; i < n; ++i) {
            signal[i] = ref[i];
            diff[i] = ours[i] - ref[i];
        }
        // These are energies, so the factor is 10: 50 dB means the difference holds at most one
        // part in 100000 of the signal's energy.
        const double db = 10 * std::log10(BandEnergy(signal) / BandEnergy(diff));
        EXPECT_GE(db, 50.0);
    }
}

TEST(EspeakResampler, OutputDependsOnTheSamplesNotOnTheirChunks) {
    std::vector<int16_t> in = Speak("en-us", "Chunks of any size give the same samples.");
    ASSERT_FALSE(in.empty());
    const std::vector<int16_t> whole = Resample(in, in.size());
    EXPECT_EQ(whole.size(), Resampler::OutputCount(in.size()));
    // 16000 to 22050 reduces to 320 to 441, and adding 440 rounds up: 441 inputs give 320 outputs,
    // 442 give 321.
    EXPECT_EQ(whole.size(), (in.size() * 320 + 440) / 441);
    for (size_t chunk : {size_t{1}, size_t{7}, size_t{441}, size_t{2205}, size_t{10000}}) {
        SCOPED_TRACE(chunk);
        EXPECT_TRUE(Resample(in, chunk) == whole);
    }
    // One resampler, two clauses: the second starts afresh.
    Resampler r;
    std::vector<int16_t> twice;
    for (int k = 0; k < 2; ++k) {
        // Both calls append to the same vector. Leftover samples or a phase kept past Finish would
        // change the second half.
        r.Push(in.data(), in.size(), &twice);
        r.Finish(&twice);
    }
    std::vector<int16_t> expected = whole;
    expected.insert(expected.end(), whole.begin(), whole.end());
    EXPECT_TRUE(twice == expected);
    // Silence stays silence, a constant passes unchanged away from the edges.
    EXPECT_EQ(Resample(std::vector<int16_t>(5000, 0), 100), std::vector<int16_t>(Resampler::OutputCount(5000), 0));
    const std::vector<int16_t> dc = Resample(std::vector<int16_t>(5000, 12345), 333);
    // Near the ends the filter reaches beyond the input, so 40 outputs on each side are left out;
    // of 3629 outputs, 40 to 3588 are compared.
    for (size_t i = 40; i + 40 < dc.size(); ++i) ASSERT_EQ(dc[i], 12345) << i;
}

// The CPU's fast kernel and the portable one give the same samples, on
// speech, on full-scale noise that saturates, and on lengths that leave a
// remainder after the kernel's groups of outputs.
TEST(EspeakResampler, FastAndPortableKernelsAgree) {
    std::vector<int16_t> speech = Speak("en-us", "Both kernels give the same samples.");
    ASSERT_FALSE(speech.empty());
    std::vector<int16_t> noise(30011);
    uint32_t seed = 12345;
    for (int16_t &v : noise) {
        seed = seed * 1664525u + 1013904223u;
        // Takes the top bit of the generator, since the low bits of such a sequence repeat after
        // short periods.
        v = (seed >> 31) ? 32767 : -32768;
    }
    for (const std::vector<int16_t> *in : {&speech, &noise}) {
        for (size_t chunk : {size_t{1}, size_t{13}, size_t{2205}}) {
            SCOPED_TRACE(chunk);
            const std::vector<int16_t> fast = Resample(*in, chunk);
            // The switch is static and so applies to later resamplers too. It must be turned back
            // before the next round, or that round would compare the portable kernel with itself.
            Resampler::UsePortableKernel(true);
            const std::vector<int16_t> portable = Resample(*in, chunk);
            Resampler::UsePortableKernel(false);
            EXPECT_TRUE(fast == portable);
        }
    }
}

}  // namespace
}  // namespace vela_test
