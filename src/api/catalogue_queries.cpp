// The catalogue queries behind the exported calls: counts, attribute records
// by index, value or ID, voice support, Vela_FindVoice and Vela_PreLoad. In
// remote mode each query is answered by the server.
#include <cstring>
#include <memory>

#include "api/inner.h"
#include "base/bounded_copy.h"
#include "base/guid.h"
#include "catalogue/catalogue.h"
#include "engine/engine.h"
#include "remote/remote_queries.h"
#include "runtime/runtime.h"

namespace vela {
namespace {

// Answers catalogue queries by copying table entries into the caller's fixed-size records, or by
// handing the question to the server in remote mode. A query first tests that the library is
// initialised, then its pointers, and only then chooses between remote and local. Local look-ups
// by value or ID first become a table index, and FillFrom turns a bad index into ERR_INVALIDPARAM
// before the Fill overload for that entry type runs. The Fill overloads build a zeroed local
// record and copy it out whole, so unset fields and padding reach the caller as zero.
void Fill(const VoiceEntry &v, VelaVoiceAttribute *out) {
    VelaVoiceAttribute a;
    memset(&a, 0, sizeof a);
    CopyBounded(a.szName, v.szName);
    static_assert(sizeof a.szVoiceID >= kGuidTextLen + 1, "voice ID text fits");
    FormatGuidText(v.guid, a.szVoiceID);
    // Just the low byte of wVersion fits here: 0x0102 is reported as 2.
    a.nVersion = static_cast<uint8_t>(v.wVersion & 0xFF);
    a.nGender = v.nGender;
    a.nAge = v.nAge;
    a.dwDomainMask = v.dwDomainMask;
    a.nLanguage = v.nLanguage;
    const auto &engines = TheCatalogue().engines;
    // A voice without a valid engine index is still reported. Its vendor, library name and version
    // fields then keep the zeros set by memset.
    if (v.nEngineIndex >= 0 && static_cast<size_t>(v.nEngineIndex) < engines.size()) {
        const EngineEntry &e = engines[static_cast<size_t>(v.nEngineIndex)];
        CopyBounded(a.szVendor, e.szCompany);
        CopyBounded(a.szDLLName, e.szLibPath);
        a.dwVersionMS = e.dwVersionMS;
        a.dwVersionLS = e.dwVersionLS;
    }
    memcpy(out, &a, sizeof a);
}

void Fill(const LanguageEntry &l, VelaLanguageAttribute *out) {
    VelaLanguageAttribute a;
    memset(&a, 0, sizeof a);
    a.nValue = l.nValue;
    CopyBounded(a.szName, l.szName);
    CopyBounded(a.szEnglishName, l.szEnglishName);
    CopyBounded(a.szXMLLang, l.szXMLLang);  // cut to 255 characters
    memcpy(out, &a, sizeof a);
}

void Fill(const DomainEntry &d, VelaDomainAttribute *out) {
    VelaDomainAttribute a;
    memset(&a, 0, sizeof a);
    a.nValue = d.nValue;
    CopyBounded(a.szName, d.szName);
    CopyBounded(a.szEnglishName, d.szEnglishName);
    memcpy(out, &a, sizeof a);
}

// The voice table holds pointers where the other tables hold entries. This overload lets FillFrom
// treat them alike; the pointer must not be null.
void Fill(const std::unique_ptr<VoiceEntry> &v, VelaVoiceAttribute *out) { Fill(*v, out); }

// Fills *out from the table entry at index; ERR_INVALIDPARAM when there is
// none (-1 from a look-up, or past the end).
template <typename Table, typename Attr>
int32_t FillFrom(const Table &table, int32_t index, Attr *out) {
    if (index < 0 || static_cast<size_t>(index) >= table.size()) return ERR_INVALIDPARAM;
    Fill(table[static_cast<size_t>(index)], out);
    return ERR_NONE;
}

// A count: 0 before Vela_Init, the server's in remote mode, else the table's.
template <typename Table>
int32_t Count(const Table &table, int32_t (*remote)()) {
    // This test comes before the remote one, so no request goes to a server before initialisation.
    if (!IsInitialised()) return 0;
    if (IsRemote()) return remote();
    return static_cast<int32_t>(table.size());
}

// The steps every attribute query shares: ERR_NOTINIT before Vela_Init,
// ERR_INVALIDPARAM without a record to fill, then the server's answer in
// remote mode, else the local one.
template <typename Attr, typename Remote, typename Local>
int32_t AttributeQuery(Attr *out, Remote remote, Local local) {
    if (!IsInitialised()) return ERR_NOTINIT;
    if (!out) return ERR_INVALIDPARAM;
    // Just one of the two callables runs, so the catalogue is not touched by the local lambda in
    // remote mode.
    return IsRemote() ? remote() : local();
}

}  // namespace

// TheCatalogue() is evaluated as an argument, before Count tests for initialisation, so it has to
// be callable at that point too.
int32_t inner::GetVoiceCount() { return Count(TheCatalogue().voices, RemoteGetVoiceCount); }

int32_t inner::GetVoiceAttribute(int32_t nIndex, VelaVoiceAttribute *pAttribute) {
    return AttributeQuery(
        pAttribute, [&] { return RemoteGetVoiceAttribute(nIndex, pAttribute); },
        [&] { return FillFrom(TheCatalogue().voices, nIndex, pAttribute); });
}

int32_t inner::GetVoiceAttributeByID(const char *pszVoiceID, VelaVoiceAttribute *pAttribute) {
    if (!IsInitialised()) return ERR_NOTINIT;
    if (!pszVoiceID || !pAttribute) return ERR_INVALIDPARAM;
    // The server gets the ID text as it came. The format is checked here for local look-ups alone.
    if (IsRemote()) return RemoteGetVoiceAttributeByID(pszVoiceID, pAttribute);
    VelaGuid g;
    // A malformed ID and a well-formed but unknown one give the same ERR_INVALIDPARAM, the latter
    // through index -1 in FillFrom.
    if (!ParseGuidText(pszVoiceID, &g)) return ERR_INVALIDPARAM;
    const Catalogue &cat = TheCatalogue();
    return FillFrom(cat.voices, VoiceIndexByGuid(cat, g), pAttribute);
}

int32_t inner::IsVoiceSupported(const char *pszVoiceID) {
    if (!IsInitialised() || !pszVoiceID) return 0;
    VelaGuid g;
    // Parsing comes before the remote branch here, so a malformed ID is answered with 0 without
    // asking the server.
    if (!ParseGuidText(pszVoiceID, &g)) return 0;
    if (IsRemote()) return RemoteIsVoiceSupported(pszVoiceID);
    return VoiceIndexByGuid(TheCatalogue(), g) >= 0 ? 1 : 0;
}

int32_t inner::FindVoice(int32_t nLanguage, int32_t nGender, int32_t nAge, const char *szName, int32_t nDomain,
                         char *pszVoiceID, uint16_t *pwMatchFlag) {
    if (!IsInitialised()) return ERR_NOTINIT;
    if (!pszVoiceID) return ERR_INVALIDPARAM;
    if (IsRemote()) return RemoteFindVoice(nLanguage, nGender, nAge, szName, nDomain, pszVoiceID, pwMatchFlag);
    // -1 means no preference and skips the look-up. A language missing from the catalogue ends the
    // search at once instead of falling back to another voice.
    if (nLanguage != -1 && LanguageIndexByValue(TheCatalogue(), nLanguage) < 0) return ERR_NOVOICE;
    if (nDomain != -1 && DomainIndexByValue(TheCatalogue(), nDomain) < 0) return ERR_NOVOICE;
    // Accepted values are -1 to 2 for gender and -1 to 4 for age. Anything outside counts as no
    // match, not as a bad parameter.
    if (nGender < -1 || nGender > 2 || nAge < -1 || nAge > 4) return ERR_NOVOICE;
    VelaGuid g;
    uint16_t level = 0;
    if (!SelectVoice(nLanguage, szName, 1252, nGender, nAge, nDomain, 0, &g, &level)) return ERR_NOVOICE;
    // The level is stored before the name test, so a caller can read it even when the call fails.
    // With a name given and level 2, *pwMatchFlag becomes 2, the result is ERR_NOVOICE and
    // pszVoiceID is left unwritten. A null or empty name skips that test, and any level is then
    // accepted.
    if (pwMatchFlag) *pwMatchFlag = level;
    if (szName && *szName && level < 3) return ERR_NOVOICE;
    FormatGuidText(g, pszVoiceID);
    return ERR_NONE;
}

int32_t inner::GetLangCount() { return Count(TheCatalogue().languages, RemoteGetLangCount); }

int32_t inner::GetLangAttribute(int32_t nIndex, VelaLanguageAttribute *pAttribute) {
    return AttributeQuery(
        pAttribute, [&] { return RemoteGetLangAttribute(nIndex, pAttribute); },
        [&] { return FillFrom(TheCatalogue().languages, nIndex, pAttribute); });
}

int32_t inner::GetLangAttributeByValue(int32_t nValue, VelaLanguageAttribute *pAttribute) {
    return AttributeQuery(
        pAttribute, [&] { return RemoteGetLangAttributeByValue(nValue, pAttribute); },
        [&] {
            const Catalogue &cat = TheCatalogue();
            // An unknown value gives a negative index, which FillFrom reports as ERR_INVALIDPARAM
            // without writing the record.
            return FillFrom(cat.languages, LanguageIndexByValue(cat, nValue), pAttribute);
        });
}

int32_t inner::GetDomainCount() { return Count(TheCatalogue().domains, RemoteGetDomainCount); }

int32_t inner::GetDomainAttribute(int32_t nIndex, VelaDomainAttribute *pAttribute) {
    return AttributeQuery(
        pAttribute, [&] { return RemoteGetDomainAttribute(nIndex, pAttribute); },
        [&] { return FillFrom(TheCatalogue().domains, nIndex, pAttribute); });
}

int32_t inner::GetDomainAttributeByValue(int32_t nValue, VelaDomainAttribute *pAttribute) {
    return AttributeQuery(
        pAttribute, [&] { return RemoteGetDomainAttributeByValue(nValue, pAttribute); },
        [&] {
            const Catalogue &cat = TheCatalogue();
            return FillFrom(cat.domains, DomainIndexByValue(cat, nValue), pAttribute);
        });
}

int32_t inner::PreLoad(const char *pszVoiceID) {
    if (!IsInitialised()) return ERR_NOTINIT;
    if (IsRemote()) return ERR_NOVOICE;  // preloading is not forwarded
    return PreloadVoice(pszVoiceID);
}

}  // namespace vela
