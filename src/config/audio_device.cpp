// Reads the AudioDevice key from Vela.cfg each time a player opens its
// default device, so that a changed file counts from the next playback.
#include "config/audio_device.h"

#include "config/param_source.h"
#include "config/vela_cfg.h"

namespace vela {

std::string ReadAudioDeviceKey() {
    char path[260];
    VelaCfgPath(path);
    ConfigParamSource *raw = nullptr;
    if (vOpenConfigParamSource(CONFIG_SOURCE_INI, path, CONFIG_MODE_READ, &raw, 0) != 0) return "";
    ConfigSourcePtr src(raw);
    char value[260] = {};
    int32_t size = sizeof value;
    if (vGetConfigParam(src.get(), "AudioDevice", CONFIG_PARAM_TEXT, value, &size, kVelaCfgGroup, 0) != 0) return "";
    return value;
}

}  // namespace vela
