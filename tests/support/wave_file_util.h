// Reading back the sound files the capture backend writes (libsndfile; the
// tests that include this link it themselves).
#pragma once

#include <sndfile.h>

#include <string>

namespace vela_test {

// The 16-bit samples of a sound file as raw bytes, its format in *info;
// empty when the file cannot be opened.
inline std::string ReadWaveSamples(const std::string &path, SF_INFO *info) {
    SNDFILE *f = sf_open(path.c_str(), SFM_READ, info);
    if (!f) return "";
    std::string bytes(static_cast<size_t>(info->frames) * 2, '\0');
    sf_read_raw(f, bytes.data(), static_cast<sf_count_t>(bytes.size()));
    sf_close(f);
    return bytes;
}

}  // namespace vela_test
