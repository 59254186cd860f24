// Vela_ReConfig: re-reads the log settings of Vela.cfg, initialised or not.
#include "api/globals.h"
#include "api/inner.h"
#include "config/vela_cfg.h"

namespace vela {

int32_t _Vela_ReConfig() {
    ReReadLogSettings();
    return IsInitialised() ? ERR_NONE : ERR_NOTINIT;
}

}  // namespace vela
