// Block conversions: bit-exact agreement with the reference implementation
// on random and full-scale input of many lengths, and the format edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "audio/antialias_filter.h"
#include "audio/convert.h"
#include "audio/dialogic_adpcm.h"
#include "audio/g711.h"
#include "audio_samples.h"
#include "reference_convert.h"
#include "vela/vela.h"

namespace {

// The longest tail these tests expect is 80 bytes, so this room does not cut one short.
constexpr uint32_t kRoom = 256;  // writable bytes past the block (silence tail)

// Runs ConvertAudioFormat on a copy of the samples (plus extra trailing
// bytes) with room to spare and returns the output bytes.
std::vector<uint8_t> Convert(int format, const std::vector<int16_t> &samples, size_t extraBytes = 0,
                             size_t offset = 0) {
    const size_t len = 2 * samples.size() + extraBytes;
    std::vector<uint8_t> buf(offset + len + kRoom, 0xEE);
    if (!samples.empty()) std::memcpy(buf.data() + offset, samples.data(), 2 * samples.size());
    // The conversion works in place and returns the number of output bytes. The capacity counts
    // from the start of the block and not from its end, hence len + kRoom.
    const uint32_t out = vela::ConvertAudioFormat(format, 16000, buf.data() + offset, static_cast<uint32_t>(len),
                                                  static_cast<uint32_t>(len + kRoom));
    EXPECT_LE(out, len + kRoom);
    return std::vector<uint8_t>(buf.begin() + offset, buf.begin() + offset + out);
}

// With an odd period the low half gets the extra sample: period 7 gives 3 high and 4 low. Period 2
// changes sign at every sample.
std::vector<int16_t> Square(size_t n, size_t period) {
    std::vector<int16_t> s(n);
    for (size_t i = 0; i < n; ++i) s[i] = (i % period) < period / 2 ? 32767 : -32768;
    return s;
}

// Extremes in a random order: every filter sum reaches far past the rails.
std::vector<int16_t> Extremes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<int16_t> s(n);
    for (int16_t &v : s) v = (rng() & 1) ? 32767 : -32768;
    return s;
}

constexpr int kAllFormats[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
constexpr size_t kLengths[] = {0, 1, 2, 3, 5, 7, 16, 17, 31, 40, 41, 61, 81, 100, 160, 161, 999, 4099, 20000};

TEST(ConvertBitExact, RandomInputOfManyLengthsMatchesReference) {
    for (int format : kAllFormats)
        for (size_t n : kLengths) {
            // The format stays below 31, so each pair of length and format has its own seed, and a
            // failing pair gets the same noise on the next run.
            const auto samples = RandomSamples(n, static_cast<uint32_t>(n * 31 + format));
            EXPECT_EQ(Convert(format, samples), vela_ref::ReferenceConvert(format, samples))
                << "format " << format << ", " << n << " samples";
        }
}

TEST(ConvertBitExact, FullScaleInputMatchesReference) {
    struct Case {
        const char *name;
        std::vector<int16_t> samples;
    };
    const Case cases[] = {
        {"square period 2", Square(1001, 2)},
        {"square period 6", Square(3000, 6)},
        {"square period 7", Square(777, 7)},
        {"square period 64", Square(5000, 64)},
        {"square period 400", Square(4003, 400)},
        {"random extremes", Extremes(6001, 5)},
        {"constant max", std::vector<int16_t>(513, 32767)},
        {"constant min", std::vector<int16_t>(514, -32768)},
    };
    for (const Case &c : cases)
        for (int format : kAllFormats)
            EXPECT_EQ(Convert(format, c.samples), vela_ref::ReferenceConvert(format, c.samples))
                << c.name << ", format " << format;
}

TEST(ConvertBitExact, OddByteCountIgnoresLastByte) {
    // 333 samples and one extra byte make 667 bytes; the result must be that of the 666 bytes that
    // form whole samples.
    const auto samples = RandomSamples(333, 77);
    for (int format : kAllFormats)
        EXPECT_EQ(Convert(format, samples, 1), vela_ref::ReferenceConvert(format, samples)) << "format " << format;
}

// The block starts one byte into the buffer, so the conversion must not rely on int16_t alignment
// when it reads or writes samples.
TEST(ConvertBitExact, UnalignedBlockGivesSameResult) {
    const auto samples = RandomSamples(1234, 9);
    for (int format : kAllFormats)
        EXPECT_EQ(Convert(format, samples, 0, 1), vela_ref::ReferenceConvert(format, samples)) << "format " << format;
}

TEST(AntiAliasFilter, InPlaceFilterMatchesReference) {
    for (int factor : {2, 3, 4})
        for (size_t n : {size_t(0), size_t(1), size_t(39), size_t(40), size_t(41), size_t(82), size_t(3001)}) {
            for (const auto &input : {RandomSamples(n, static_cast<uint32_t>(n + factor)), Extremes(n, 3)}) {
                // Both filters overwrite their input, so each one needs its own copy.
                std::vector<int16_t> fast = input, ref = input;
                vela::AntiAliasFilter(fast.data(), n, factor);
                vela_ref::ReferenceAntiAliasFilter(ref.data(), n, factor);
                EXPECT_EQ(fast, ref) << "factor " << factor << ", " << n << " samples";
            }
        }
}

TEST(AntiAliasFilter, FactorWithoutFilterLeavesSamples) {
    const auto input = RandomSamples(100, 1);
    for (int factor : {0, 1, 5, -2}) {
        auto s = input;
        vela::AntiAliasFilter(s.data(), s.size(), factor);
        EXPECT_EQ(s, input) << "factor " << factor;
    }
}

TEST(ConvertEdges, TinyBlocksGiveOnlyTheSilenceTail) {
    struct Case {
        int format;
        uint32_t expected;
    };
    // Neither 0 nor 1 byte holds a whole sample, so no input is encoded. Formats 1 and 2 still
    // append their 60 and 80 bytes of silence, and the others return 0.
    constexpr Case cases[] = {{1, 60}, {2, 80}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {10, 0}};
    for (uint32_t len : {0u, 1u})
        for (const Case &c : cases) {
            std::vector<uint8_t> buf(kRoom, 0x55);
            EXPECT_EQ(vela::ConvertAudioFormat(c.format, 16000, buf.data(), len, kRoom), c.expected)
                << "format " << c.format << ", " << len << " bytes";
        }
}

TEST(ConvertEdges, UnconvertedFormatsReturnLengthAndKeepData) {
    const auto samples = RandomSamples(50, 4);
    for (int format : {0, -1, 11, 1000}) {
        auto copy = samples;
        EXPECT_EQ(vela::ConvertAudioFormat(format, 16000, copy.data(), 101), 101u) << "format " << format;
        EXPECT_EQ(copy, samples);
    }
    // Format 8 keeps the data and drops an odd last byte.
    auto copy = samples;
    EXPECT_EQ(vela::ConvertAudioFormat(FORMAT_PCM16_16K, 16000, copy.data(), 101), 100u);
    EXPECT_EQ(copy, samples);
}

TEST(ConvertEdges, NullDataConvertsToNothing) {
    // Without a capacity argument the length 0 is also the limit, so even the formats with a
    // silence tail return 0, unlike in the tiny-block test.
    for (int format : kAllFormats) EXPECT_EQ(vela::ConvertAudioFormat(format, 16000, nullptr, 0), 0u);
}

// Without a capacity the silence tail stops at the end of the block; the
// bytes behind it stay untouched.
TEST(ConvertEdges, SilenceTailNeverPassesTheBlockWithoutCapacity) {
    struct Case {
        int format;
        size_t samples;
        uint32_t expected;
    };
    // The result is data plus tail, cut at the block's length. For FORMAT_VOX_8K, 160 samples give
    // 40 + 80 = 120 bytes, and 10 samples give 2 data bytes with the tail cut at byte 20. For
    // FORMAT_VOX_6K, 40 samples give 40 * 3 / 4 / 2 = 15 codes, so 7 + 60 = 67 bytes.
    constexpr Case cases[] = {
        {FORMAT_VOX_8K, 0, 0}, {FORMAT_VOX_8K, 10, 20},  {FORMAT_VOX_8K, 160, 120},
        {FORMAT_VOX_6K, 3, 6}, {FORMAT_VOX_6K, 160, 90}, {FORMAT_VOX_6K, 40, 67},
    };
    for (const Case &c : cases) {
        const auto samples = RandomSamples(c.samples, 8);
        std::vector<uint8_t> buf(2 * c.samples + 100, 0xEE);
        if (c.samples) std::memcpy(buf.data(), samples.data(), 2 * c.samples);
        const uint32_t len = static_cast<uint32_t>(2 * c.samples);
        EXPECT_EQ(vela::ConvertAudioFormat(c.format, 16000, buf.data(), len), c.expected)
            << "format " << c.format << ", " << c.samples << " samples";
        EXPECT_TRUE(std::all_of(buf.begin() + len, buf.end(), [](uint8_t b) { return b == 0xEE; }));
        // What was written is the start of the full result.
        const auto full = vela_ref::ReferenceConvert(c.format, samples);
        EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + c.expected, full.begin()));
    }
}

TEST(ConvertEdges, Pcm8At16kTruncatesTowardZero) {
    // Each result is sample / 256 + 128 with integer division: -255 gives 0 + 128 = 128 and -257
    // gives -1 + 128 = 127. An arithmetic right shift rounds down and would turn -1 into 127
    // instead of 128.
    const std::vector<int16_t> samples = {-1, -256, 256, 0, 255, -255, -257, 32767, -32768};
    const std::vector<uint8_t> expected = {128, 127, 129, 128, 128, 128, 127, 255, 0};
    EXPECT_EQ(Convert(FORMAT_PCM8_16K, samples), expected);
}

TEST(ConvertEdges, Pcm8At11kFromFourSamplesGivesThree) {
    // One output sample covers about 1.45 input samples, so four inputs at positions 0 to 3 give t
    // of about 0, 1.45 and 2.9; the next, 4.35, is past the end. With two inputs even 1.45 is past
    // the last position.
    EXPECT_EQ(Convert(FORMAT_PCM8_11K, {1000, 2000, 3000, 4000}).size(), 3u);
    EXPECT_EQ(Convert(FORMAT_PCM16_11K, {1000, 2000, 3000, 4000}).size(), 6u);
    EXPECT_EQ(Convert(FORMAT_PCM16_11K, {1000, 2000}).size(), 2u);  // t = 0 only
}

// A full-scale square overshoots in the filter; the overshoot is clamped to
// the rail instead of wrapping to the other sign.
TEST(ConvertEdges, FullScaleSquareAt8kIsClampedNotWrapped) {
    const size_t period = 200;
    const auto out = Convert(FORMAT_PCM16_8K, Square(2000, period));
    ASSERT_EQ(out.size(), 2000u);
    std::vector<int16_t> s(out.size() / 2);
    std::memcpy(s.data(), out.data(), out.size());
    bool railHit = false;
    for (size_t i = 0; i < s.size(); ++i) {
        // Output sample i lies at input sample 2 * i, so phase counts input samples. The 30 next
        // to each edge are left out, since the filter smears the transition there. Phases 30 to 69
        // must be positive and 130 to 169 negative.
        const size_t phase = (2 * i) % period;
        // Away from the edges each half period keeps its sign.
        if (phase >= 30 && phase < period / 2 - 30) {
            EXPECT_GT(s[i], 0) << i;
        }
        if (phase >= period / 2 + 30 && phase < period - 30) {
            EXPECT_LT(s[i], 0) << i;
        }
        // The sign checks would also pass for a signal that stays below full scale, and then no
        // clamping would have been tested.
        railHit = railHit || s[i] == 32767 || s[i] == -32768;
    }
    EXPECT_TRUE(railHit);
}

TEST(ConvertEdges, Vox8kBlockLengthAndSilence) {
    // Halving the rate leaves 80 codes, packed two to a byte into 40 bytes, and 80 bytes of
    // silence follow.
    EXPECT_EQ(Convert(FORMAT_VOX_8K, RandomSamples(160, 2)).size(), 40u + 80u);
    EXPECT_EQ(Convert(FORMAT_VOX_6K, RandomSamples(160, 2)).size(), 60u / 2 + 60u);  // m = (480 / 4) / 2

    // Zeros encode as alternating codes 0 and 8: the predictor steps 0, 2, 0, ...
    const auto zeros = Convert(FORMAT_VOX_8K, std::vector<int16_t>(320, 0));
    // The 160 codes fill 80 bytes and the tail adds 80 more. The first code of a pair goes into
    // the high half of its byte, so 0 followed by 8 gives 0x08, in the tail as well.
    ASSERT_EQ(zeros.size(), 160u);
    EXPECT_TRUE(std::all_of(zeros.begin(), zeros.end(), [](uint8_t b) { return b == 0x08; }));
}

TEST(ConvertEdges, VoxOddSampleCountDropsLastCodeButKeepsItsState) {
    // m = 5: two data bytes, then the tail continues after the fifth code.
    const std::vector<int16_t> samples = {0, 12000, 0, -12000, 0, 24000, 0, -24000, 0, 30000, 0};
    const auto out = Convert(FORMAT_VOX_8K, samples);
    ASSERT_EQ(out.size(), 2u + 80u);
    // The tail depends on the predictor and step index that the fifth code left, so comparing all
    // bytes shows whether that code was still encoded although it was not written.
    EXPECT_EQ(out, vela_ref::ReferenceConvert(FORMAT_VOX_8K, samples));
}

TEST(G711, KnownCodes) {
    struct Case {
        int16_t sample;
        uint8_t alaw;
        uint8_t ulaw;
    };
    // 1000 and -1000 differ only in the top bit of their codes, which is set for samples that are
    // not negative. A-law gives 8 the same code as 0 and changes at 16, while mu-law already tells
    // 0 and 8 apart.
    constexpr Case cases[] = {
        {0, 0xD5, 0xFF},     {-1, 0x55, 0x7E},     {1000, 0xFA, 0xCE}, {-1000, 0x7A, 0x4E},
        {32767, 0xAA, 0x80}, {-32768, 0x2A, 0x00}, {8, 0xD5, 0xFE},    {16, 0xD4, 0xFD},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(vela::AlawEncode(c.sample), c.alaw) << c.sample;
        EXPECT_EQ(vela::UlawEncode(c.sample), c.ulaw) << c.sample;
    }
}

TEST(G711, EveryInputMatchesReferenceEncoder) {
    // The counter is an int because an int16_t can never exceed 32767, so the loop would not end.
    for (int v = -32768; v <= 32767; ++v) {
        const auto s = static_cast<int16_t>(v);
        ASSERT_EQ(vela::AlawEncode(s), vela_ref::ReferenceAlaw(s)) << v;
        ASSERT_EQ(vela::UlawEncode(s), vela_ref::ReferenceUlaw(s)) << v;
    }
}

TEST(DialogicAdpcm, DecodeStepMovesIndexWithinTable) {
    struct Case {
        int code;
        int index;
        int diff;
        int nextIndex;
    };
    // The low three bits of a code give the size and bit 3 the sign. At index 0 the step is 16, so
    // code 7 gives 16 + 8 + 4 + 2 = 30 and code 15 gives -30. Sizes 0 to 3 lower the index by one,
    // 4 raises it by 2 and 7 by 8, within 0 and 48: code 7 at index 48 stays there.
    constexpr Case cases[] = {
        {0, 0, 2, 0},    {8, 0, -2, 0},     {7, 0, 30, 8},     {15, 0, -30, 8},
        {4, 10, 46, 12}, {3, 48, 1358, 47}, {7, 48, 2910, 48}, {9, 5, -9, 4},
    };
    for (const Case &c : cases) {
        int index = c.index;
        EXPECT_EQ(vela::VoxDecodeStep(c.code, index), c.diff) << "code " << c.code << " index " << c.index;
        EXPECT_EQ(index, c.nextIndex);
    }
}

// Every sample value (and some beyond the clamp) from every step index and
// predictors on both sides: code, predictor and next index as the reference.
TEST(DialogicAdpcm, EncoderStepMatchesReferenceForEveryIndex) {
    // With predictor -4000 the difference reaches 2047 + 4000 = 6047, more than the 4094 that two
    // values within the clamp can give.
    constexpr int kPredictors[] = {-4000, -2047, -1, 0, 1, 2, 1500, 2047, 2911};
    for (int index = 0; index <= vela::kVoxMaxIndex; ++index)
        for (int predictor : kPredictors)
            for (int sample = -2100; sample <= 2100; ++sample) {
                // Encoding changes the state, so each sample starts from a fresh pair and an error
                // cannot carry over to the next sample.
                vela::VoxState fast{predictor, index};
                int refPredictor = predictor, refIndex = index;
                const int code = vela::VoxEncodeSample(sample, fast);
                ASSERT_EQ(code, vela_ref::ReferenceVoxEncodeSample(sample, &refPredictor, &refIndex))
                    << "index " << index << ", predictor " << predictor << ", sample " << sample;
                ASSERT_EQ(fast.predictor, refPredictor);
                ASSERT_EQ(fast.index, refIndex);
            }
}

TEST(DialogicAdpcm, EncoderClampsInputTo2047) {
    vela::VoxState a, b;
    // Both encoders keep their state over the 40 steps, so a difference that builds up only after
    // the first code would show as well.
    for (int i = 0; i < 40; ++i) EXPECT_EQ(vela::VoxEncodeSample(30000, a), vela::VoxEncodeSample(2047, b));
    EXPECT_EQ(a.predictor, b.predictor);
}

// The 6000 Hz chain triples 16-bit samples; values beyond a third of full
// scale saturate at the rails.
TEST(DialogicAdpcm, SixKiloHertzGainSaturates) {
    struct Case {
        int16_t in;
        int16_t out;
    };
    // 10922 * 3 = 32766 still fits; 10923 * 3 = 32769 is cut to 32767, and -32769 is cut to
    // -32768.
    constexpr Case cases[] = {{0, 0},           {10922, 32766},   {10923, 32767},   {11000, 32767},
                              {-10922, -32766}, {-10923, -32768}, {-32768, -32768}, {32767, 32767}};
    for (const Case &c : cases) EXPECT_EQ(vela::TripleSaturated(c.in), c.out) << c.in;

    // A full-scale square drives the first filter past a third of full
    // scale, so the chain's result depends on how the gain is limited.
    const auto square = Square(3000, 50);
    // Two zeros after each sample triple the rate but leave the filtered signal at about a third
    // of its level, which the gain of three makes up for.
    std::vector<int16_t> stuffed(3 * square.size(), 0);
    for (size_t i = 0; i < square.size(); ++i) stuffed[3 * i] = square[i];
    vela_ref::ReferenceAntiAliasFilter(stuffed.data(), stuffed.size(), 3);
    // This checks the test's own input: if no filtered value went beyond 10923 in size, the
    // comparison below could succeed without the gain ever saturating.
    EXPECT_TRUE(std::any_of(stuffed.begin(), stuffed.end(), [](int16_t v) { return v > 10923 || v < -10923; }));
    EXPECT_EQ(Convert(FORMAT_VOX_6K, square), vela_ref::ReferenceConvert(FORMAT_VOX_6K, square));
}

}  // namespace
