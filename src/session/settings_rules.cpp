// What the catalogue, or in remote mode the server, says of a settings
// record's voice ID and domain value, for the settings rules.
#include "session/settings_rules.h"

#include "base/guid.h"
#include "platform/probe.h"
#include "runtime/runtime.h"
#include "session/backend.h"

namespace vela {
namespace {

// True when the text is a GUID and the backend can speak with it: a
// catalogue voice has it, or the server supports it.
bool IsVoiceIdSupported(const char *voiceId) {
    VelaGuid g;
    if (!ParseGuidText(voiceId, &g) || !IsInitialised()) return false;
    return TheBackend().VoiceKnown(voiceId);
}

// True when value <= 31 and a domain has it: one of the catalogue's, or one
// the server lists.
bool IsDomainValueKnown(int32_t value) {
    if (value < 0 || value >= kMaxDomainValues) return false;
    return IsInitialised() && TheBackend().DomainKnown(value);
}

}  // namespace

CatalogueAnswers AskCatalogue(const VelaConfig &newConfig) {
    CatalogueAnswers known;
    if (newConfig.wVersion != VELA_CONFIG_VERSION) return known;
    // A keep value (-1) is no domain value: it asks nothing.
    known.domainKnown = IsDomainValueKnown(newConfig.nDomain);
    known.voiceSupported = IsVoiceIdSupported(newConfig.VoiceID);
    return known;
}

CatalogueAnswers AskCatalogue(int32_t nParam, uintptr_t dwValue) {
    CatalogueAnswers known;
    if (nParam == VELA_PARAM_VOICEID) {
        const char *text = reinterpret_cast<const char *>(dwValue);
        if (!text || ProbeString(text, sizeof VelaConfig::VoiceID)) known.voiceSupported = IsVoiceIdSupported(text);
    } else if (nParam == VELA_PARAM_DOMAIN) {
        const int64_t value = static_cast<int64_t>(static_cast<intptr_t>(dwValue));
        known.domainKnown = value >= 0 && value <= 31 && IsDomainValueKnown(static_cast<int32_t>(value));
    }
    return known;
}

bool CheckWholeConfig(const VelaConfig &config) {
    // The record's own faults are found without asking anything.
    if (!CheckWholeRecord(config, CatalogueAnswers{true, true})) return false;
    return CheckWholeRecord(config, AskCatalogue(config));
}

}  // namespace vela
