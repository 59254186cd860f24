// Reading one sound file (WAVE, FLAC, Ogg through libsndfile) into 16-bit
// mono PCM at 16000 Hz: channels are averaged, other rates resampled with
// libsoxr.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vela_audio {

// False, with a reason in *error, when the file cannot be opened, is larger
// than maxBytes, or holds no samples.
bool ReadItemFile(const std::string &path, long long maxBytes, std::vector<int16_t> *out, std::string *error);

}  // namespace vela_audio
