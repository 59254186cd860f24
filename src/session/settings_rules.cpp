// What the catalogue, or in remote mode the server, says of a settings
// record's voice ID and domain value, for the settings rules.
#include "session/settings_rules.h"

#include <algorithm>

#include "base/guid.h"
#include "catalogue/catalogue.h"
#include "platform/probe.h"
#include "remote/remote_queries.h"
#include "runtime/runtime.h"

namespace vela {
namespace {

// True when the text is a GUID and (local mode) a catalogue voice has it or
// (remote mode) the server supports it.
bool IsVoiceIdSupported(const char *voiceId) {
    VelaGuid g;
    if (!ParseGuidText(voiceId, &g) || !IsInitialised()) return false;
    if (IsRemote()) return RemoteIsVoiceSupported(voiceId) == 1;
    return VoiceIndexByGuid(TheCatalogue(), g) >= 0;
}

// Domain values are 0..31: a listing longer than this only repeats values.
constexpr int32_t kMaxDomainValues = 32;

// True when value <= 31 and a domain has it: one of the catalogue's, or in
// remote mode one the server lists. The server's count is bounded before it
// is used: each listed domain costs a connection of its own.
bool IsDomainValueKnown(int32_t value) {
    if (value < 0 || value >= kMaxDomainValues) return false;
    if (!IsRemote()) return IsInitialised() && DomainIndexByValue(TheCatalogue(), value) >= 0;
    const int32_t count = std::min(IsInitialised() ? RemoteGetDomainCount() : 0, kMaxDomainValues);
    for (int32_t i = 0; i < count; ++i) {
        VelaDomainAttribute attr;
        if (RemoteGetDomainAttribute(i, &attr) == ERR_NONE && attr.nValue == value) return true;
    }
    return false;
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
