// The questions the settings rules (runtime/settings_record.h) need answered
// by the catalogue or, in remote mode, the server: is the voice ID
// supported, is the domain value known; and the whole-record check of
// session starts, which asks them.
#pragma once

#include <cstdint>

#include <vela/vela.h>

#include "runtime/settings_record.h"

namespace vela {

// The answers Vela_Set's store of newConfig needs (none when its version is
// wrong).
CatalogueAnswers AskCatalogue(const VelaConfig &newConfig);
// The answer Vela_SetParam's store of one field needs.
CatalogueAnswers AskCatalogue(int32_t nParam, uintptr_t dwValue);

// True when wVersion is 4, every ranged field is valid (no keep values;
// nIdleTime not checked), the voice and domain are known and the reserved
// words are 0.
bool CheckWholeConfig(const VelaConfig &config);

}  // namespace vela
