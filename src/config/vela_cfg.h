// Vela.cfg, the configuration file beside the library: the log set-up at
// library load, the log re-read of Vela_ReConfig and the reader used by the
// first Vela_Init.
#pragma once

#include <cstdint>

#include <vela/vela.h>

namespace vela {

// The group all library keys stand in.
constexpr const char *kVelaCfgGroup = "SOFTWARE\\Corvana\\Vela4_Professional";

// "<module directory>/Vela.cfg".
void VelaCfgPath(char out[VELA_PATH_LEN]);

// Log set-up run once when the library is loaded (also usable by tests).
void SetUpLogAtLoad();
// Re-reads the log settings; nothing changes when Vela.cfg cannot be opened.
void ReReadLogSettings();

// What Vela_Init reads from Vela.cfg. The caller starts it from the values
// in force: keys missing from the file leave their field as it was.
struct InitSettings {
    char szLibPath[VELA_PATH_LEN] = {};  // LibPath4, else the module directory
    VelaConfig config{};                 // the settings keys over the record in force
    int32_t nResourceLang = 2052;        // Lang, else 2052
};

// Reads Vela.cfg for Vela_Init into *settings. ERR_CONFIGFILE when the file
// cannot be opened (nothing is read then), else ERR_NONE.
int32_t ReadVelaCfgForInit(InitSettings *settings);
// The same read from a given file (the fallback library path is still the
// module directory).
int32_t ReadVelaCfgForInitFrom(const char *cfgPath, InitSettings *settings);

}  // namespace vela
