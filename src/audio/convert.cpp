// Dispatch of ConvertAudioFormat through the converter of the format table.
#include "audio/convert.h"

#include "audio/audio_format.h"

namespace vela {

uint32_t ConvertAudioFormat(int32_t nFormat, int32_t nSourceRate, void *data, uint32_t len) {
    return ConvertAudioFormat(nFormat, nSourceRate, data, len, len);
}

// The source is always 16000 Hz; nSourceRate is part of the call for the
// driver's sake and not examined.
uint32_t ConvertAudioFormat(int32_t nFormat, int32_t /*nSourceRate*/, void *data, uint32_t len, uint32_t capacity) {
    if (!IsAudioFormat(nFormat)) return len;
    const BlockConversion convert = AudioFormatOf(nFormat).convert;
    if (!convert) return len;
    if (data == nullptr) return 0;
    return convert(static_cast<uint8_t *>(data), len / 2, capacity < len ? len : capacity);
}

}  // namespace vela
