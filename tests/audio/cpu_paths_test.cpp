// The conversions give the same bytes with and without the AVX code paths:
// every format over block lengths around the kernels' group and chunk
// sizes, on noise and on full-scale squares, once as this processor allows
// and once with the baseline instructions only.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <vela/vela.h>

#include "audio/convert.h"
#include "audio_samples.h"
#include "platform/cpu.h"

namespace {

std::vector<uint8_t> Convert(int32_t format, const std::vector<int16_t> &samples) {
    std::vector<uint8_t> block(samples.size() * 2 + 256);
    std::memcpy(block.data(), samples.data(), samples.size() * 2);
    const uint32_t len = vela::ConvertAudioFormat(format, 16000, block.data(), static_cast<uint32_t>(samples.size() * 2),
                                                  static_cast<uint32_t>(block.size()));
    block.resize(len);
    return block;
}

struct BaselineOnly {
    BaselineOnly() { vela::UseBaselineInstructionsOnly(true); }
    ~BaselineOnly() { vela::UseBaselineInstructionsOnly(false); }
};

TEST(CpuPaths, EveryFormatGivesTheSameBytesWithoutAvx) {
    if (!vela::HaveAvx2()) std::cout << "this processor has no AVX2: both runs take the baseline paths\n";
    std::vector<std::vector<int16_t>> inputs;
    uint32_t seed = 1;
    for (size_t n : {1, 2, 3, 7, 31, 32, 33, 63, 64, 65, 160, 511, 512, 513, 1023, 1024, 1025, 1600, 4097, 16000}) {
        inputs.push_back(RandomSamples(n, seed++));
        std::vector<int16_t> square(n);
        for (size_t i = 0; i < n; ++i) square[i] = (i / 5) % 2 ? 32767 : -32768;
        inputs.push_back(square);
    }
    for (int32_t format = 0; format < FORMAT_COUNT; ++format) {
        for (const std::vector<int16_t> &in : inputs) {
            SCOPED_TRACE(testing::Message() << "format " << format << ", " << in.size() << " samples");
            const std::vector<uint8_t> fast = Convert(format, in);
            BaselineOnly baseline;
            EXPECT_FALSE(vela::HaveAvx());
            EXPECT_EQ(Convert(format, in), fast);
        }
    }
}

}  // namespace
