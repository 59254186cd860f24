// The "capture:<file.wav>" backend: paced like "null", and every byte that
// is played is appended to a WAVE file (libsndfile), whose header is final
// when the device closes.
#include <sndfile.h>

#include "platform/wave_out_paced.h"

namespace vela {
namespace {

class WaveFileSink : public PacedSink {
public:
    explicit WaveFileSink(SNDFILE *file) : file_(file) {}
    ~WaveFileSink() override { sf_close(file_); }
    void Played(const uint8_t *data, uint32_t length) override { sf_write_raw(file_, data, length); }

private:
    SNDFILE *file_;
};

}  // namespace

std::unique_ptr<WaveOut> OpenCaptureWaveOut(const std::string &path, const WaveFormat &format, WaveDoneProc done,
                                            void *context, std::string *error) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(format.samplesPerSec);
    info.channels = format.channels;
    info.format = SF_FORMAT_WAV | (format.bitsPerSample == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
    if (format.bitsPerSample != 8 && format.bitsPerSample != 16) {
        if (error) *error = "capture: only 8- and 16-bit audio";
        return nullptr;
    }
    SNDFILE *file = path.empty() ? nullptr : sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        if (error) *error = std::string("capture: cannot create ") + path + ": " + sf_strerror(nullptr);
        return nullptr;
    }
    return std::make_unique<PacedWaveOut>(format, done, context, std::make_unique<WaveFileSink>(file));
}

}  // namespace vela
