// The facts of each audio format (FORMAT_*), in one table: sample size and
// rate, coding and WAVE tag, the header a file gets, the block converter,
// the room a block needs and whether insert-info offsets survive it.
#pragma once

#include <cstddef>
#include <cstdint>

#include <vela/vela.h>

namespace vela {

enum class Coding : uint8_t { Linear, G711, Adpcm };

// Converts n 16-bit samples at block (capacity bytes writable) in place and
// returns the new length in bytes.
using BlockConversion = uint32_t (*)(uint8_t *block, size_t n, size_t capacity);

struct AudioFormat {
    int32_t number;  // FORMAT_*
    int32_t bits;    // bits per sample
    int32_t rate;    // samples per second
    Coding coding;
    uint16_t waveTag;      // WAVE format tag (linear 1, A-law 6, mu-law 7; 0: none)
    uint32_t headerBytes;  // the WAVE header when the file has one (0: always raw)
    // Bytes a block must have free after the reserve: room for one sample
    // of the engine's audio (with less the engine can hand out nothing, and
    // the request would be repeated for ever); the ADPCM encoders append up
    // to 80 bytes of coded silence, so a short block near the end of the
    // buffer would grow past it.
    uint32_t minRoom;
    // Insert-info offsets stay meaningful only when the block keeps the
    // engine's sample layout.
    bool keepsInfoOffsets;
    BlockConversion convert;  // null: the block stays as the engine made it
};

// Whether nFormat is one of the format numbers.
constexpr bool IsAudioFormat(int32_t nFormat) { return nFormat >= 0 && nFormat < FORMAT_COUNT; }

// The facts of a format number; nFormat must pass IsAudioFormat.
const AudioFormat &AudioFormatOf(int32_t nFormat);

// Bytes of audio per second.
constexpr uint32_t BytesPerSecond(const AudioFormat &f) {
    return static_cast<uint32_t>(f.rate) * static_cast<uint32_t>(f.bits) / 8;
}

}  // namespace vela
