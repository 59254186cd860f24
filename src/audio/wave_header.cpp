// RIFF WAVE header layout: which files get a header (the format table
// gives its size and tag), and the little-endian fields of the two header shapes.
#include "audio/wave_header.h"

#include <cstring>

#include <vela/vela.h>

#include "audio/audio_format.h"

namespace vela {
namespace {

constexpr uint32_t kG711HeaderBytes = 46;

void Put16(uint8_t *p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t *p, uint32_t v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

}  // namespace

uint32_t WaveHeaderBytes(int32_t nFormat, uint32_t nFileFormat) {
    if (!IsAudioFormat(nFormat)) return 0;
    const AudioFormat &f = AudioFormatOf(nFormat);
    // Linear PCM has its header unless the file is raw; G.711 only when
    // WAVE is asked for.
    const bool header =
        nFileFormat == FILEFORMAT_WAV || (nFileFormat == FILEFORMAT_DEFAULT && f.coding == Coding::Linear);
    return header ? f.headerBytes : 0;
}

uint32_t BuildWaveHeader(int32_t nFormat, uint32_t nFileFormat, uint32_t nBits, uint32_t nRate, uint32_t dataBytes,
                         uint8_t out[kMaxWaveHeaderBytes]) {
    const uint32_t size = WaveHeaderBytes(nFormat, nFileFormat);
    if (size == 0) return 0;
    // The G.711 header's format chunk is two bytes longer: an empty
    // extra-format size field.
    const uint32_t fmtBytes = size == kG711HeaderBytes ? 18 : 16;
    memcpy(out, "RIFF", 4);
    Put32(out + 4, dataBytes + size - 8);
    memcpy(out + 8, "WAVEfmt ", 8);
    Put32(out + 16, fmtBytes);
    Put16(out + 20, AudioFormatOf(nFormat).waveTag);
    Put16(out + 22, 1);  // mono
    Put32(out + 24, nRate);
    Put32(out + 28, nBits * nRate / 8);
    Put16(out + 32, nBits / 8);
    Put16(out + 34, nBits);
    uint8_t *data = out + 36;
    if (fmtBytes == 18) {
        Put16(data, 0);
        data += 2;
    }
    memcpy(data, "data", 4);
    Put32(data + 4, dataBytes);
    return size;
}

}  // namespace vela
