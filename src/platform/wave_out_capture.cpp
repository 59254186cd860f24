// The "capture:<file.wav>" backend: paced like "null", and every byte that
// is played is appended to a WAVE file (libsndfile), whose header is final
// when the device closes. A write that fails makes the device fail.
#include <sndfile.h>

#include <string>
#include <utility>

#include "platform/platform_log.h"
#include "platform/wave_out_paced.h"

namespace vela {
namespace {

class WaveFileSink : public PacedSink {
public:
    WaveFileSink(SNDFILE *file, std::string path) : file_(file), path_(std::move(path)) {}
    ~WaveFileSink() override { sf_close(file_); }
    // A short write (a full disk, a file size limit) loses audio: it is told
    // once, and nothing more is written, so the file never holds a gap.
    bool Played(const uint8_t *data, uint32_t length) override {
        if (failed_) return false;
        if (sf_write_raw(file_, data, length) == static_cast<sf_count_t>(length)) return true;
        failed_ = true;
        PlatformLog(1, "capture: cannot write %s: %s\n", path_.c_str(), sf_strerror(file_));
        return false;
    }

private:
    SNDFILE *file_;
    const std::string path_;
    bool failed_ = false;  // pacer thread only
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
    return std::make_unique<PacedWaveOut>(format, done, context, std::make_unique<WaveFileSink>(file, path));
}

}  // namespace vela
