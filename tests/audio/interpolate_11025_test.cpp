// 11025 Hz interpolation: the tabulated positions against the direct
// formula for every output of the longest block, and whole conversions at
// the lengths where the tables and the vector loads change over.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "audio/convert.h"
#include "audio/interpolate_11025.h"
#include "audio_samples.h"
#include "reference_convert.h"
#include "vela/vela.h"

namespace {

// Longest block a session converts: 8192 KiB of 16-bit samples.
constexpr size_t kMaxBlockSamples = 8192 * 1024 / 2;

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(Interpolate11025, TablesGiveTheDirectPointOfEveryOutput) {
    const size_t last = vela::OutputCount11025(kMaxBlockSamples);
    size_t i = 0;
    for (;; ++i) {
        vela::InterpolationPoint table;
        if (!vela::TabulatedPoint11025(i, table)) break;
        const vela::InterpolationPoint direct = vela::DirectPoint11025(i);
        ASSERT_EQ(table.k, direct.k) << "output " << i;
        ASSERT_TRUE(SameBits(table.w1, direct.w1)) << "output " << i;
        ASSERT_TRUE(SameBits(table.w2, direct.w2)) << "output " << i;
    }
    // The tables reach past the last output of the longest block.
    EXPECT_GT(i, last);
}

std::vector<uint8_t> Convert(int format, const std::vector<int16_t> &samples) {
    std::vector<uint8_t> buf(2 * samples.size());
    if (!samples.empty()) std::memcpy(buf.data(), samples.data(), buf.size());
    const uint32_t out = vela::ConvertAudioFormat(format, 16000, buf.data(), static_cast<uint32_t>(buf.size()));
    buf.resize(out);
    return buf;
}

// Lengths at the ends of binades of t (1024, 2048, ...), at the session's
// usual block, and the longest block; the block ends exactly where the
// conversion stops, so the last loads sit at its very end.
TEST(Interpolate11025, BlocksAroundTableEdgesMatchReference) {
    constexpr size_t kLengths[] = {
        8,    9,    10,   11,   12,   13,   14,   15,    1023,  1024,  1025,  1026,   1030,
        2047, 2048, 2049, 2050, 4095, 4097, 8193, 16383, 32769, 65536, 65537, 131071, kMaxBlockSamples};
    for (int format : {FORMAT_PCM8_11K, FORMAT_PCM16_11K})
        for (size_t n : kLengths) {
            const auto samples = RandomSamples(n, static_cast<uint32_t>(n ^ 0x5A5A));
            ASSERT_EQ(Convert(format, samples), vela_ref::ReferenceConvert(format, samples))
                << "format " << format << ", " << n << " samples";
        }
}

}  // namespace
