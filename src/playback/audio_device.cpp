// The player's sound device and its completion callback.
#include "playback/audio_device.h"

#include <cstdlib>
#include <mutex>

#include "config/audio_device.h"
#include "log/log_message.h"
#include "platform/platform_log.h"

namespace vela {
namespace {

// Picks a device name, opens it, and has its completions report back into the same PlayRecord. The
// record's address is the callback context, so the record must outlive the device's completions.
// The first open also routes platform log lines into the program's log.
void PlatformToLog(int32_t level, const char *text) { LogMessage(level, "%s", text); }

// Completion of a device buffer: marks it done and wakes the loop's wait.
void DeviceDone(void *context, WaveHeader *header) {
    auto *r = static_cast<PlayRecord *>(context);
    for (PlayBuffer &b : r->buffers)
        if (&b.header == header) b.done.store(true);
    LogMessage(kLogDetail, "Post Quit Message\n");
    if (MessageQueue *q = r->queue.get()) q->Wake();
}

}  // namespace

std::string AudioDeviceName(uint32_t uDeviceID) {
    if (uDeviceID != kWaveMapper) return "alsa#" + std::to_string(uDeviceID);
    const char *env = getenv("VELA_AUDIO_DEVICE");
    // A variable that is set but empty counts as unset, and the configuration key is tried next.
    if (env && *env) return env;
    const std::string key = ReadAudioDeviceKey();
    return key.empty() ? "alsa:default" : key;
}

std::shared_ptr<WaveOut> OpenPlayDevice(PlayRecord &r, int32_t nBits, int32_t nRate) {
    static std::once_flag routed;
    std::call_once(routed, [] { SetPlatformLogSink(PlatformToLog); });
    WaveFormat format;
    format.channels = 1;
    format.bitsPerSample = static_cast<uint16_t>(nBits);
    format.samplesPerSec = static_cast<uint32_t>(nRate);
    const std::string name = AudioDeviceName(r.uDeviceID.load());
    std::string error;
    std::shared_ptr<WaveOut> dev = OpenWaveOut(name, format, DeviceDone, &r, &error);
    if (!dev) LogMessage(kLogError, "OpenDevice: %s\n", error.c_str());
    return dev;
}

}  // namespace vela
