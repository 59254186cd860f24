// The catalogue queries behind the exported calls: counts, attribute records
// by index, value or ID, voice support, Vela_FindVoice and Vela_PreLoad. In
// remote mode each query is answered by the server.
#include <cstring>

#include "api/inner.h"
#include "base/guid.h"
#include "catalogue/catalogue.h"
#include "engine/engine.h"
#include "remote/remote_queries.h"
#include "runtime/runtime.h"

namespace vela {
namespace {

// Copies a NUL-terminated text into a fixed field, cut to fit.
template <size_t N>
void CopyField(char (&dst)[N], const char *src) {
    size_t n = strnlen(src, N - 1);
    memcpy(dst, src, n);
    dst[n] = '\0';
}

void FillVoiceAttribute(const VoiceEntry &v, VelaVoiceAttribute *out) {
    VelaVoiceAttribute a;
    memset(&a, 0, sizeof a);
    CopyField(a.szName, v.szName);
    static_assert(sizeof a.szVoiceID >= kGuidTextLen + 1, "voice ID text fits");
    FormatGuidText(v.guid, a.szVoiceID);
    a.nVersion = static_cast<uint8_t>(v.wVersion & 0xFF);
    a.nGender = v.nGender;
    a.nAge = v.nAge;
    a.dwDomainMask = v.dwDomainMask;
    a.nLanguage = v.nLanguage;
    const auto &engines = TheCatalogue().engines;
    if (v.nEngineIndex >= 0 && static_cast<size_t>(v.nEngineIndex) < engines.size()) {
        const EngineEntry &e = engines[static_cast<size_t>(v.nEngineIndex)];
        CopyField(a.szVendor, e.szCompany);
        CopyField(a.szDLLName, e.szLibPath);
        a.dwVersionMS = e.dwVersionMS;
        a.dwVersionLS = e.dwVersionLS;
    }
    memcpy(out, &a, sizeof a);
}

void FillLanguageAttribute(const LanguageEntry &l, VelaLanguageAttribute *out) {
    VelaLanguageAttribute a;
    memset(&a, 0, sizeof a);
    a.nValue = l.nValue;
    CopyField(a.szName, l.szName);
    CopyField(a.szEnglishName, l.szEnglishName);
    CopyField(a.szXMLLang, l.szXMLLang);  // cut to 255 characters
    memcpy(out, &a, sizeof a);
}

void FillDomainAttribute(const DomainEntry &d, VelaDomainAttribute *out) {
    VelaDomainAttribute a;
    memset(&a, 0, sizeof a);
    a.nValue = d.nValue;
    CopyField(a.szName, d.szName);
    CopyField(a.szEnglishName, d.szEnglishName);
    memcpy(out, &a, sizeof a);
}

template <typename T>
bool InTable(int32_t index, const T &table) {
    return index >= 0 && static_cast<size_t>(index) < table.size();
}

}  // namespace

int32_t inner::GetVoiceCount() {
    if (!IsInitialised()) return 0;
    if (IsRemote()) return RemoteGetVoiceCount();
    return static_cast<int32_t>(TheCatalogue().voices.size());
}

int32_t inner::GetVoiceAttribute(int32_t nIndex, VelaVoiceAttribute *pAttribute) {
    if (!IsInitialised()) return ERR_NOTINIT;
    if (!pAttribute) return ERR_INVALIDPARAM;
    if (IsRemote()) return RemoteGetVoiceAttribute(nIndex, pAttribute);
    const auto &voices = TheCatalogue().voices;
    if (!InTable(nIndex, voices)) return ERR_INVALIDPARAM;
    FillVoiceAttribute(*voices[static_cast<size_t>(nIndex)], pAttribute);
    return ERR_NONE;
}

int32_t inner::GetVoiceAttributeByID(const char *pszVoiceID, VelaVoiceAttribute *pAttribute) {
    if (!IsInitialised()) return ERR_NOTINIT;
    if (!pszVoiceID || !pAttribute) return ERR_INVALIDPARAM;
    if (IsRemote()) return RemoteGetVoiceAttributeByID(pszVoiceID, pAttribute);
    VelaGuid g;
    if (!ParseGuidText(pszVoiceID, &g)) return ERR_INVALIDPARAM;
    int32_t i = VoiceIndexByGuid(g);
    if (i < 0) return ERR_INVALIDPARAM;
    FillVoiceAttribute(*TheCatalogue().voices[static_cast<size_t>(i)], pAttribute);
    return ERR_NONE;
}

int32_t inner::IsVoiceSupported(const char *pszVoiceID) {
    if (!IsInitialised() || !pszVoiceID) return 0;
    VelaGuid g;
    if (!ParseGuidText(pszVoiceID, &g)) return 0;
    if (IsRemote()) return RemoteIsVoiceSupported(pszVoiceID);
    return VoiceIndexByGuid(g) >= 0 ? 1 : 0;
}

int32_t inner::FindVoice(int32_t nLanguage, int32_t nGender, int32_t nAge, const char *szName, int32_t nDomain,
                         char *pszVoiceID, uint16_t *pwMatchFlag) {
    if (!IsInitialised()) return ERR_NOTINIT;
    if (!pszVoiceID) return ERR_INVALIDPARAM;
    if (IsRemote()) return RemoteFindVoice(nLanguage, nGender, nAge, szName, nDomain, pszVoiceID, pwMatchFlag);
    if (nLanguage != -1 && LanguageIndexByValue(nLanguage) < 0) return ERR_NOVOICE;
    if (nDomain != -1 && DomainIndexByValue(nDomain) < 0) return ERR_NOVOICE;
    if (nGender < -1 || nGender > 2 || nAge < -1 || nAge > 4) return ERR_NOVOICE;
    VelaGuid g;
    uint16_t level = 0;
    if (!SelectVoice(nLanguage, szName, 1252, nGender, nAge, nDomain, 0, &g, &level)) return ERR_NOVOICE;
    if (pwMatchFlag) *pwMatchFlag = level;
    if (szName && *szName && level < 3) return ERR_NOVOICE;
    FormatGuidText(g, pszVoiceID);
    return ERR_NONE;
}

int32_t inner::GetLangCount() {
    if (!IsInitialised()) return 0;
    if (IsRemote()) return RemoteGetLangCount();
    return static_cast<int32_t>(TheCatalogue().languages.size());
}

int32_t inner::GetLangAttribute(int32_t nIndex, VelaLanguageAttribute *pAttribute) {
    if (!IsInitialised()) return ERR_NOTINIT;
    if (!pAttribute) return ERR_INVALIDPARAM;
    if (IsRemote()) return RemoteGetLangAttribute(nIndex, pAttribute);
    const auto &langs = TheCatalogue().languages;
    if (!InTable(nIndex, langs)) return ERR_INVALIDPARAM;
    FillLanguageAttribute(langs[static_cast<size_t>(nIndex)], pAttribute);
    return ERR_NONE;
}

int32_t inner::GetLangAttributeByValue(int32_t nValue, VelaLanguageAttribute *pAttribute) {
    if (!IsInitialised()) return ERR_NOTINIT;
    if (!pAttribute) return ERR_INVALIDPARAM;
    if (IsRemote()) return RemoteGetLangAttributeByValue(nValue, pAttribute);
    int32_t i = LanguageIndexByValue(nValue);
    if (i < 0) return ERR_INVALIDPARAM;
    FillLanguageAttribute(TheCatalogue().languages[static_cast<size_t>(i)], pAttribute);
    return ERR_NONE;
}

int32_t inner::GetDomainCount() {
    if (!IsInitialised()) return 0;
    if (IsRemote()) return RemoteGetDomainCount();
    return static_cast<int32_t>(TheCatalogue().domains.size());
}

int32_t inner::GetDomainAttribute(int32_t nIndex, VelaDomainAttribute *pAttribute) {
    if (!IsInitialised()) return ERR_NOTINIT;
    if (!pAttribute) return ERR_INVALIDPARAM;
    if (IsRemote()) return RemoteGetDomainAttribute(nIndex, pAttribute);
    const auto &domains = TheCatalogue().domains;
    if (!InTable(nIndex, domains)) return ERR_INVALIDPARAM;
    FillDomainAttribute(domains[static_cast<size_t>(nIndex)], pAttribute);
    return ERR_NONE;
}

int32_t inner::GetDomainAttributeByValue(int32_t nValue, VelaDomainAttribute *pAttribute) {
    if (!IsInitialised()) return ERR_NOTINIT;
    if (!pAttribute) return ERR_INVALIDPARAM;
    if (IsRemote()) return RemoteGetDomainAttributeByValue(nValue, pAttribute);
    int32_t i = DomainIndexByValue(nValue);
    if (i < 0) return ERR_INVALIDPARAM;
    FillDomainAttribute(TheCatalogue().domains[static_cast<size_t>(i)], pAttribute);
    return ERR_NONE;
}

int32_t inner::PreLoad(const char *pszVoiceID) { return PreloadVoice(pszVoiceID); }

}  // namespace vela
