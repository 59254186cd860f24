// vela.conf, the module configuration Speech Dispatcher names on the
// module's command line: "Key value" lines, values optionally in double
// quotes, "#" starting a comment line. Unknown keys are logged and skipped.
#pragma once

#include <string>

namespace sd_vela {

enum class AudioChoice { kServer, kDevice };

struct ModuleConfig {
    std::string libPath;                       // VelaLibPath: voice directory or a.b.c.d:port; empty: Vela.cfg's
    AudioChoice audio = AudioChoice::kServer;  // VelaAudioOutput "server" | "device"
    std::string defaultVoice;                  // VelaDefaultVoice: name or ID for unknown languages
    int messageTimeoutMs = 3000;               // VelaMessageTimeout: a message stalled this long is cut off
};

// Reads the file; a missing file gives the defaults. False, with a log line,
// when a value is bad (the defaults stand for it).
bool ReadModuleConfig(const std::string &path, ModuleConfig *config);

}  // namespace sd_vela
