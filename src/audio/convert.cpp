// Dispatch of ConvertAudioFormat: one table row per format number.
#include "audio/convert.h"

#include <cstddef>

#include "audio/dialogic_adpcm.h"
#include "audio/g711.h"
#include "audio/linear_convert.h"
#include "vela/vela.h"

namespace vela {

namespace {

// Converts n samples at block (capacity bytes writable) and returns bytes.
using BlockConversion = uint32_t (*)(uint8_t *block, size_t n, size_t capacity);

constexpr BlockConversion kConversions[FORMAT_COUNT] = {
    /* FORMAT_DEFAULT   */ nullptr,
    /* FORMAT_VOX_6K    */ [](uint8_t *b, size_t n, size_t cap) { return ConvertVox(b, n, 6000, cap); },
    /* FORMAT_VOX_8K    */ [](uint8_t *b, size_t n, size_t cap) { return ConvertVox(b, n, 8000, cap); },
    /* FORMAT_ALAW_8K   */ [](uint8_t *b, size_t n, size_t) { return ConvertG711(b, n, G711Law::Alaw); },
    /* FORMAT_ULAW_8K   */ [](uint8_t *b, size_t n, size_t) { return ConvertG711(b, n, G711Law::Ulaw); },
    /* FORMAT_PCM8_8K   */ [](uint8_t *b, size_t n, size_t) { return ConvertLinear(b, n, 8000, 8); },
    /* FORMAT_PCM16_8K  */ [](uint8_t *b, size_t n, size_t) { return ConvertLinear(b, n, 8000, 16); },
    /* FORMAT_PCM8_16K  */ [](uint8_t *b, size_t n, size_t) { return ConvertLinear(b, n, 16000, 8); },
    /* FORMAT_PCM16_16K */ [](uint8_t *b, size_t n, size_t) { return ConvertLinear(b, n, 16000, 16); },
    /* FORMAT_PCM8_11K  */ [](uint8_t *b, size_t n, size_t) { return ConvertLinear(b, n, 11025, 8); },
    /* FORMAT_PCM16_11K */ [](uint8_t *b, size_t n, size_t) { return ConvertLinear(b, n, 11025, 16); },
};

}  // namespace

uint32_t ConvertAudioFormat(int32_t nFormat, int32_t nSourceRate, void *data, uint32_t len) {
    return ConvertAudioFormat(nFormat, nSourceRate, data, len, len);
}

// The source is always 16000 Hz; nSourceRate is part of the call for the
// driver's sake and not examined.
uint32_t ConvertAudioFormat(int32_t nFormat, int32_t /*nSourceRate*/, void *data, uint32_t len, uint32_t capacity) {
    if (nFormat <= 0 || nFormat >= FORMAT_COUNT) return len;
    if (data == nullptr) return 0;
    const BlockConversion convert = kConversions[nFormat];
    return convert(static_cast<uint8_t *>(data), len / 2, capacity < len ? len : capacity);
}

}  // namespace vela
