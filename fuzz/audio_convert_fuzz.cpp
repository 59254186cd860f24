// Audio conversion of one block at any length: format byte, source-rate
// byte, spare-capacity byte, then the block's bytes (16-bit samples, any
// length, odd ones included). The block sits in a buffer of exactly its
// capacity, so that AddressSanitizer sees any write past it.
#include <cstring>
#include <memory>

#include "audio/convert.h"
#include "fuzz_support.h"

using namespace vela;
using namespace vela_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in(data, size);
    const int32_t format = static_cast<int32_t>(in.Byte() % 13) - 1;
    static const int32_t kRates[] = {16000, 22050, 11025, 8000, 44100, 0};
    const int32_t rate = kRates[in.Byte() % (sizeof kRates / sizeof kRates[0])];
    const uint32_t spare = in.Byte();
    const std::string block = in.Rest();
    const uint32_t len = static_cast<uint32_t>(block.size());
    const uint32_t capacity = len + spare;
    std::unique_ptr<uint8_t[]> buf(new uint8_t[capacity ? capacity : 1]);
    memcpy(buf.get(), block.data(), len);
    const uint32_t out = ConvertAudioFormat(format, rate, buf.get(), len, capacity);
    FUZZ_CHECK(out <= capacity);
    // The short form never writes past the block.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[len ? len : 1]);
    memcpy(exact.get(), block.data(), len);
    FUZZ_CHECK(ConvertAudioFormat(format, rate, exact.get(), len) <= len);
    return 0;
}
