// Vela.cfg, the configuration file beside the library: the log set-up at
// library load, the log re-read of Vela_ReConfig and the reader used by the
// first Vela_Init.
#pragma once

#include <cstdint>

namespace vela {

// The group all library keys stand in.
constexpr const char *kVelaCfgGroup = "SOFTWARE\\Corvana\\Vela4_Professional";

// "<module directory>/Vela.cfg".
void VelaCfgPath(char out[260]);

// Log set-up run once when the library is loaded (also usable by tests).
void SetUpLogAtLoad();
// Re-reads the log settings; nothing changes when Vela.cfg cannot be opened.
void ReReadLogSettings();

// Reads Vela.cfg for Vela_Init: the library path into G().szLibPath, the
// settings keys into G().config, Lang into G().nResourceLang.
// ERR_CONFIGFILE when the file cannot be opened, else ERR_NONE.
int32_t ReadVelaCfgForInit();
// The same read from a given file (the fallback library path is still the
// module directory).
int32_t ReadVelaCfgForInitFrom(const char *cfgPath);

}  // namespace vela
