// Opening a waveform output by name: the name picks the backend once, and
// everything after goes to that backend.
#include "platform/wave_out.h"

#include <cstdlib>

namespace vela {
namespace {

// Checks the format first, then tries the device forms in turn, and the first one that matches
// decides the backend. Prefix forms pass on only the text behind the prefix, and a numbered ALSA
// device is first resolved to a PCM name. A string that fits none of them ends in the error at the
// bottom.
bool StartsWith(const std::string &s, const char *prefix, std::string *rest) {
    const std::string p(prefix);
    if (s.compare(0, p.size(), p) != 0) return false;
    *rest = s.substr(p.size());
    return true;
}

// "<digits>" as a number; false for anything else.
bool ParseIndex(const std::string &text, uint32_t *n) {
    // Nine digits always fit in 32 bits; a ten-digit text such as 4294967296 would wrap to 0 and
    // select the first device.
    if (text.empty() || text.size() > 9) return false;
    uint32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint32_t>(c - '0');
    }
    *n = v;
    return true;
}

}  // namespace

std::unique_ptr<WaveOut> OpenWaveOut(const std::string &device, const WaveFormat &format, WaveDoneProc done,
                                     void *context, std::string *error) {
    if (!done || format.channels == 0 || format.samplesPerSec == 0 ||
        (format.bitsPerSample != 8 && format.bitsPerSample != 16)) {
        if (error) *error = "unsupported format";
        return nullptr;
    }
    std::string rest;
    if (device == "null") return OpenNullWaveOut(format, done, context, error);
    if (StartsWith(device, "capture:", &rest)) return OpenCaptureWaveOut(rest, format, done, context, error);
    if (StartsWith(device, "alsa:", &rest) && !rest.empty()) return OpenAlsaWaveOut(rest, format, done, context, error);
    uint32_t n = 0;
    // A malformed number such as "alsa#2x" fails here and is reported as an unknown device, not as
    // a missing output.
    if (StartsWith(device, "alsa#", &rest) && ParseIndex(rest, &n)) {
        std::string name;
        if (!AlsaOutputName(n, &name)) {
            if (error) *error = "no ALSA output number " + rest;
            return nullptr;
        }
        return OpenAlsaWaveOut(name, format, done, context, error);
    }
    if (error) *error = "unknown audio device \"" + device + "\"";
    return nullptr;
}

}  // namespace vela
