// The synthesis settings calls: Vela_Set, Vela_Get, Vela_SetParam and
// Vela_GetParam on the global settings record, each under the record's lock;
// a store asks the catalogue (or the server) what it needs first.
#include <cstring>
#include <mutex>

#include "api/inner.h"
#include "runtime/runtime.h"
#include "session/settings_rules.h"

namespace vela {

int32_t inner::Set(const VelaConfig *pConfig) {
    if (!pConfig) return ERR_INVALIDPARAM;
    const VelaConfig in = *pConfig;
    const CatalogueAnswers known = AskCatalogue(in);
    std::lock_guard<std::mutex> lock(G().configLock);
    return StoreSettings(in, known, G().config);
}

int32_t inner::Get(VelaConfig *pConfig) {
    if (!pConfig) return ERR_INVALIDPARAM;
    const VelaConfig global = GlobalConfig();
    memcpy(pConfig, &global, sizeof *pConfig);
    return ERR_NONE;
}

int32_t inner::SetParam(int32_t nParam, uintptr_t dwValue) {
    const CatalogueAnswers known = AskCatalogue(nParam, dwValue);
    std::lock_guard<std::mutex> lock(G().configLock);
    return StoreSetting(nParam, dwValue, known, G().config);
}

int32_t inner::GetParam(int32_t nParam, uint32_t *pdwValue) {
    const VelaConfig global = GlobalConfig();
    return ReadSetting(nParam, global, pdwValue);
}

}  // namespace vela
