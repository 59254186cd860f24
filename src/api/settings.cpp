// The synthesis settings calls: Vela_Set, Vela_Get, Vela_SetParam and
// Vela_GetParam on the global settings record.
#include <cstring>

#include "api/inner.h"
#include "runtime/runtime.h"
#include "session/settings_rules.h"

namespace vela {

int32_t inner::Set(const VelaConfig *pConfig) {
    if (!pConfig) return ERR_INVALIDPARAM;
    return StoreSettings(*pConfig, G().config);
}

int32_t inner::Get(VelaConfig *pConfig) {
    if (!pConfig) return ERR_INVALIDPARAM;
    memcpy(pConfig, &G().config, sizeof *pConfig);
    return ERR_NONE;
}

int32_t inner::SetParam(int32_t nParam, uintptr_t dwValue) { return StoreSetting(nParam, dwValue, G().config); }

int32_t inner::GetParam(int32_t nParam, uint32_t *pdwValue) { return ReadSetting(nParam, G().config, pdwValue); }

}  // namespace vela
