// Sound file to 16 kHz mono: libsndfile decodes to float frames, the
// channels are averaged, libsoxr resamples, and the result is rounded and
// clamped to 16 bits.
#include "item_reader.h"

#include <sndfile.h>
#include <soxr.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace vela_audio {
namespace {

// A double, so that kRate / info.samplerate below is not cut to a whole number.
constexpr double kRate = 16000.0;

// NaN and infinite samples read as silence: they would spread through the
// resampler and have no 16-bit value.
float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

// Lets unique_ptr close the file on every early return; a null handle from a failed sf_open never
// reaches it.
struct SndFileCloser {
    void operator()(SNDFILE *f) const { sf_close(f); }
};

}  // namespace

bool ReadItemFile(const std::string &path, long long maxBytes, std::vector<int16_t> *out, std::string *error) {
    out->clear();
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = "not a file";
        return false;
    }
    if (st.st_size > maxBytes) {
        *error = "file too large";
        return false;
    }
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndFileCloser> file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file) {
        *error = sf_strerror(nullptr);
        return false;
    }
    if (info.channels < 1 || info.channels > 64 || info.samplerate < 1000 || info.samplerate > 384000) {
        *error = "unsupported channel count or rate";
        return false;
    }
    std::vector<float> mono;
    std::vector<float> frames(4096 * static_cast<size_t>(info.channels));
    for (;;) {
        sf_count_t got = sf_readf_float(file.get(), frames.data(), 4096);
        if (got <= 0) break;
        for (sf_count_t i = 0; i < got; ++i) {
            float sum = 0;
            for (int c = 0; c < info.channels; ++c) sum += Finite(frames[static_cast<size_t>(i * info.channels + c)]);
            mono.push_back(sum / static_cast<float>(info.channels));
        }
        // Compressed files can decode to far more than their size suggests.
        if (mono.size() > static_cast<size_t>(maxBytes)) {
            *error = "too many samples";
            return false;
        }
    }
    if (mono.empty()) {
        *error = "no samples";
        return false;
    }
    std::vector<float> resampled;
    if (info.samplerate == static_cast<int>(kRate)) {
        resampled.swap(mono);
    } else {
        const double ratio = kRate / info.samplerate;
        resampled.resize(static_cast<size_t>(std::ceil(static_cast<double>(mono.size()) * ratio)) + 16);
        size_t done = 0;
        soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
        soxr_error_t e = soxr_oneshot(info.samplerate, kRate, 1, mono.data(), mono.size(), nullptr, resampled.data(),
                                      resampled.size(), &done, &io, &q, nullptr);
        if (e) {
            *error = e;
            return false;
        }
        resampled.resize(done);
    }
    // A file of a few frames at a higher rate may resample to nothing.
    if (resampled.empty()) {
        *error = "no samples";
        return false;
    }
    out->resize(resampled.size());
    std::transform(resampled.begin(), resampled.end(), out->begin(), [](float v) {
        const float s = std::round(Finite(v) * 32767.0f);
        return static_cast<int16_t>(std::clamp(s, -32768.0f, 32767.0f));
    });
    return true;
}

}  // namespace vela_audio
