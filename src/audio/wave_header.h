// RIFF WAVE headers of the audio files the library writes: 44 bytes for
// linear PCM, 46 bytes (with an empty extra-format field) for G.711, none
// for Dialogic ADPCM or for headerless (raw) files.
#pragma once

#include <cstdint>

namespace vela {

constexpr uint32_t kMaxWaveHeaderBytes = 46;

// Size of the header a file of audio format nFormat (FORMAT_*) gets with
// file format nFileFormat (FILEFORMAT_*): 0 (no header), 44 or 46.
uint32_t WaveHeaderBytes(int32_t nFormat, uint32_t nFileFormat);

// Writes that header, describing dataBytes bytes of mono data at nBits bits
// per sample and nRate samples per second, into out; returns its size (0:
// none, out untouched).
uint32_t BuildWaveHeader(int32_t nFormat, uint32_t nFileFormat, uint32_t nBits, uint32_t nRate, uint32_t dataBytes,
                         uint8_t out[kMaxWaveHeaderBytes]);

}  // namespace vela
