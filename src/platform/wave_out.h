// Waveform audio output: one interface over the backends, chosen once when
// a device is opened by name:
//   "alsa:<pcm name>"    an ALSA PCM ("alsa:default" is the user's default
//                        output, which also reaches PulseAudio/PipeWire)
//   "alsa#<n>"           the n-th ALSA output device (0 first)
//   "null"               consumes audio at real-time pace, reports positions
//   "capture:<file.wav>" as null, and what is played lands in a WAVE file
// Buffers play in the order written; each buffer that finishes playing
// raises one completion on a thread of the backend. Reset and close drop
// what is still queued without completions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vela {

struct WaveFormat {
    uint32_t samplesPerSec = 16000;
    uint16_t bitsPerSample = 16;  // 8 (unsigned) or 16 (signed little-endian)
    uint16_t channels = 1;
    uint32_t BlockAlign() const { return channels * (bitsPerSample / 8u); }
    uint32_t BytesPerSec() const { return samplesPerSec * BlockAlign(); }
};

// A queued buffer. The memory it points to, and the header itself, stay
// untouched by the caller until its completion or a reset.
struct WaveHeader {
    const uint8_t *data = nullptr;
    uint32_t length = 0;
};

// Completion: called on a backend thread once per finished buffer. It must
// not call back into the device.
using WaveDoneProc = void (*)(void *context, WaveHeader *header);

class WaveOut {
public:
    virtual ~WaveOut() = default;
    // Queues a buffer; false when the device refuses it.
    virtual bool Write(WaveHeader *header) = 0;
    // Bytes played since the device was opened (or last reset); false when
    // the device cannot tell.
    virtual bool Position(uint64_t *bytes) = 0;
    virtual bool Pause() = 0;
    virtual bool Restart() = 0;
    // Stops at once and forgets queued buffers (no completions); when it
    // returns no completion is running or will come.
    virtual void Reset() = 0;
    // True once the device has lost audio it had taken (a capture file that
    // cannot be written, its disk full): known by the time the lost
    // buffer's completion runs. Later writes are refused.
    virtual bool Failed() { return false; }
};

// Opens the named device. Null when the name is unknown, the device does not
// exist or refuses the format; *error (when given) then says why.
std::unique_ptr<WaveOut> OpenWaveOut(const std::string &device, const WaveFormat &format, WaveDoneProc done,
                                     void *context, std::string *error = nullptr);

// Backends, one file each.
std::unique_ptr<WaveOut> OpenAlsaWaveOut(const std::string &pcmName, const WaveFormat &format, WaveDoneProc done,
                                         void *context, std::string *error);
std::unique_ptr<WaveOut> OpenNullWaveOut(const WaveFormat &format, WaveDoneProc done, void *context,
                                         std::string *error);
std::unique_ptr<WaveOut> OpenCaptureWaveOut(const std::string &path, const WaveFormat &format, WaveDoneProc done,
                                            void *context, std::string *error);
// The PCM name of the n-th ALSA output device; false when there is none.
bool AlsaOutputName(uint32_t n, std::string *name);

}  // namespace vela
