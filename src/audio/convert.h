// Audio format conversion of one block, in place: 16-bit PCM at 16000 Hz to
// the session's format (FORMAT_*). Blocks are converted independently.
#pragma once

#include <cstdint>

namespace vela {

// Converts len bytes at data (16-bit samples) and returns the new length in
// bytes. Format 0 and values outside 1..10 leave the data unchanged. Output
// is never written past data + len: the Dialogic formats append rate / 100
// bytes of encoded silence, which on very short blocks (below about 90
// bytes) is cut to what fits; use the form with a capacity to allow more.
uint32_t ConvertAudioFormat(int32_t nFormat, int32_t nSourceRate, void *data, uint32_t len);

// As above, with capacity the number of bytes writable at data (at least
// len; the room left in the session buffer after the block's start).
uint32_t ConvertAudioFormat(int32_t nFormat, int32_t nSourceRate, void *data, uint32_t len, uint32_t capacity);

}  // namespace vela
