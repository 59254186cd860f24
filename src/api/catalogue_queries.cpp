// The catalogue queries behind the exported calls: counts, attribute records
// by index, value or ID, voice support, Vela_FindVoice and Vela_PreLoad. Each
// query is answered by the backend (session/backend.h).
#include "api/inner.h"
#include "base/guid.h"
#include "runtime/runtime.h"
#include "session/backend.h"

namespace vela {
namespace {

// A count: 0 before Vela_Init, else the backend's.
int32_t Count(int32_t (Backend::*count)()) { return IsInitialised() ? (TheBackend().*count)() : 0; }

// The steps every attribute query shares: ERR_NOTINIT before Vela_Init,
// ERR_INVALIDPARAM without a record to fill, then the backend's answer.
template <typename Attr, typename Ask>
int32_t AttributeQuery(Attr *out, Ask ask) {
    if (!IsInitialised()) return ERR_NOTINIT;
    if (!out) return ERR_INVALIDPARAM;
    return ask(TheBackend());
}

}  // namespace

int32_t inner::GetVoiceCount() { return Count(&Backend::VoiceCount); }

int32_t inner::GetVoiceAttribute(int32_t nIndex, VelaVoiceAttribute *pAttribute) {
    return AttributeQuery(pAttribute, [&](Backend &b) { return b.VoiceAttribute(nIndex, pAttribute); });
}

int32_t inner::GetVoiceAttributeByID(const char *pszVoiceID, VelaVoiceAttribute *pAttribute) {
    if (!IsInitialised()) return ERR_NOTINIT;
    if (!pszVoiceID || !pAttribute) return ERR_INVALIDPARAM;
    return TheBackend().VoiceAttributeByID(pszVoiceID, pAttribute);
}

int32_t inner::IsVoiceSupported(const char *pszVoiceID) {
    if (!IsInitialised() || !pszVoiceID) return 0;
    VelaGuid g;
    if (!ParseGuidText(pszVoiceID, &g)) return 0;
    return TheBackend().IsVoiceSupported(pszVoiceID);
}

int32_t inner::FindVoice(int32_t nLanguage, int32_t nGender, int32_t nAge, const char *szName, int32_t nDomain,
                         char *pszVoiceID, uint16_t *pwMatchFlag) {
    if (!IsInitialised()) return ERR_NOTINIT;
    if (!pszVoiceID) return ERR_INVALIDPARAM;
    return TheBackend().FindVoice(nLanguage, nGender, nAge, szName, nDomain, pszVoiceID, pwMatchFlag);
}

int32_t inner::GetLangCount() { return Count(&Backend::LangCount); }

int32_t inner::GetLangAttribute(int32_t nIndex, VelaLanguageAttribute *pAttribute) {
    return AttributeQuery(pAttribute, [&](Backend &b) { return b.LangAttribute(nIndex, pAttribute); });
}

int32_t inner::GetLangAttributeByValue(int32_t nValue, VelaLanguageAttribute *pAttribute) {
    return AttributeQuery(pAttribute, [&](Backend &b) { return b.LangAttributeByValue(nValue, pAttribute); });
}

int32_t inner::GetDomainCount() { return Count(&Backend::DomainCount); }

int32_t inner::GetDomainAttribute(int32_t nIndex, VelaDomainAttribute *pAttribute) {
    return AttributeQuery(pAttribute, [&](Backend &b) { return b.DomainAttribute(nIndex, pAttribute); });
}

int32_t inner::GetDomainAttributeByValue(int32_t nValue, VelaDomainAttribute *pAttribute) {
    return AttributeQuery(pAttribute, [&](Backend &b) { return b.DomainAttributeByValue(nValue, pAttribute); });
}

int32_t inner::PreLoad(const char *pszVoiceID) {
    if (!IsInitialised()) return ERR_NOTINIT;
    return TheBackend().PreLoad(pszVoiceID);
}

}  // namespace vela
