// Vela_ReConfig: re-reads the log settings of Vela.cfg, initialised or not.
#include "api/inner.h"
#include "config/vela_cfg.h"
#include "runtime/runtime.h"

namespace vela {

int32_t inner::ReConfig() {
    ReReadLogSettings();
    return IsInitialised() ? ERR_NONE : ERR_NOTINIT;
}

}  // namespace vela
