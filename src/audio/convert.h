// Audio format conversion of one block, in place: 16-bit PCM at 16000 Hz to
// the session's format (FORMAT_*). Blocks are converted independently.
#pragma once

#include <cstdint>

namespace vela {

// Converts len bytes at data (16-bit samples) and returns the new length in
// bytes. Format 0 and values outside 1..10 leave the data unchanged.
uint32_t ConvertAudioFormat(int32_t nFormat, int32_t nSourceRate, void *data, uint32_t len);

}  // namespace vela
