// The rules of the synthesis settings record: value ranges, the stores and
// the read of the settings calls, and the whole-record check of session
// starts. What the catalogue (or the server) says of the record's voice and
// domain comes in as answers asked beforehand (session/settings_rules.h).
#pragma once

#include <cstdint>

#include <vela/vela.h>

namespace vela {

// What the catalogue, or in remote mode the server, says of the voice ID and
// the domain value a store checks. Asked before the global record is locked
// for the store: in remote mode each answer is a round trip, whose retries
// are read from that record, and no other call should wait on the network.
struct CatalogueAnswers {
    bool voiceSupported = false;
    bool domainKnown = false;
};

// Vela_Set's store into g: the version, then field by field, each stored as
// it passes; ERR_VERSION or ERR_INVALIDSETTING at the first that fails.
int32_t StoreSettings(const VelaConfig &newConfig, const CatalogueAnswers &known, VelaConfig &g);
// Vela_SetParam's store of one field (index 1: dwValue is the address of a
// voice ID).
int32_t StoreSetting(int32_t nParam, uintptr_t dwValue, const CatalogueAnswers &known, VelaConfig &g);
// Vela_GetParam's read of one field (index 1: the 40-byte voice ID).
int32_t ReadSetting(int32_t nParam, const VelaConfig &g, uint32_t *pdwValue);

// True when wVersion is 4, every ranged field is valid (no keep values;
// nIdleTime not checked), the answers accept the voice and the domain and
// the reserved words are 0.
bool CheckWholeRecord(const VelaConfig &config, const CatalogueAnswers &known);

}  // namespace vela
