// Opening a player's sound device: the device number to a backend name
// (0xFFFFFFFF: VELA_AUDIO_DEVICE, else the AudioDevice key of Vela.cfg, else
// ALSA's default output; n: the n-th ALSA output), the device format of
// the session's audio, and the completion that wakes the playback loop.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "playback/play_record.h"

namespace vela {

constexpr uint32_t kWaveMapper = 0xFFFFFFFFu;

std::string AudioDeviceName(uint32_t uDeviceID);

// Opens the record's device for mono linear PCM of these bits and rate;
// null on failure (logged).
std::shared_ptr<WaveOut> OpenPlayDevice(PlayRecord &r, int32_t nBits, int32_t nRate);

}  // namespace vela
