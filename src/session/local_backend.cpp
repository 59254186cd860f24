// The local backend: the catalogue's tables, voice selection, the engines'
// preloading, the local session counter and sessions read by the segment
// driver (segment_driver.h).
#include <cstring>
#include <memory>

#include "base/bounded_copy.h"
#include "base/guid.h"
#include "catalogue/catalogue.h"
#include "engine/engine.h"
#include "log/log_message.h"
#include "log/trace_lines.h"
#include "runtime/runtime.h"
#include "session/backend.h"
#include "session/segment_driver.h"
#include "session/session.h"
#include "text/segment.h"

namespace vela {
namespace {

// The record is built in a zeroed local and copied out whole, so text tails, padding and fields
// that are not set reach the caller as 0 and nothing of the old contents of *out survives. The
// caller must pass room for a full VelaVoiceAttribute.
void Fill(const VoiceEntry &v, VelaVoiceAttribute *out) {
    VelaVoiceAttribute a;
    memset(&a, 0, sizeof a);
    CopyBounded(a.szName, v.szName);
    static_assert(sizeof a.szVoiceID >= kGuidTextLen + 1, "voice ID text fits");
    FormatGuidText(v.guid, a.szVoiceID);
    // Only the low byte is passed on: a wVersion of 0x0102 is reported as 2.
    a.nVersion = static_cast<uint8_t>(v.wVersion & 0xFF);
    a.nGender = v.nGender;
    a.nAge = v.nAge;
    a.dwDomainMask = v.dwDomainMask;
    a.nLanguage = v.nLanguage;
    // A voice whose engine index finds no entry is still listed: the call succeeds, with vendor
    // and library name empty and both version words 0.
    if (const EngineEntry *e = EngineAt(TheCatalogue(), v.nEngineIndex)) {
        CopyBounded(a.szVendor, e->szCompany);
        CopyBounded(a.szDLLName, e->szLibPath);
        a.dwVersionMS = e->dwVersionMS;
        a.dwVersionLS = e->dwVersionLS;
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

// The voices table holds pointers where the other tables hold plain entries; this overload lets
// FillFrom treat them alike. The pointer is dereferenced unchecked, so a table slot must not be
// null.
void Fill(const std::unique_ptr<VoiceEntry> &v, VelaVoiceAttribute *out) { Fill(*v, out); }

// Fills *out from the table entry at index; ERR_INVALIDPARAM when there is
// none (-1 from a look-up, or past the end).
template <typename Table, typename Attr>
int32_t FillFrom(const Table &table, int32_t index, Attr *out) {
    // The sign is tested before the cast to the unsigned type. With 3 entries, 0 to 2 are filled,
    // while -1 and 3 are refused and *out stays as it was.
    if (index < 0 || static_cast<size_t>(index) >= table.size()) return ERR_INVALIDPARAM;
    Fill(table[static_cast<size_t>(index)], out);
    return ERR_NONE;
}

template <typename Table>
int32_t Count(const Table &table) {
    return static_cast<int32_t>(table.size());
}

// Keeps no data of its own: listings are read from the catalogue at each call, and what a session
// needs is put into its own record by OpenSession.
class LocalBackend final : public Backend {
public:
    int32_t VoiceCount() override { return Count(TheCatalogue().voices); }
    int32_t VoiceAttribute(int32_t nIndex, VelaVoiceAttribute *out) override {
        return FillFrom(TheCatalogue().voices, nIndex, out);
    }
    int32_t VoiceAttributeByID(const char *pszVoiceID, VelaVoiceAttribute *out) override {
        VelaGuid g;
        // Text that is no GUID and a GUID that no voice has end in the same ERR_INVALIDPARAM, the
        // second by way of FillFrom's index check.
        if (!ParseGuidText(pszVoiceID, &g)) return ERR_INVALIDPARAM;
        const Catalogue &cat = TheCatalogue();
        return FillFrom(cat.voices, VoiceIndexByGuid(cat, g), out);
    }
    int32_t IsVoiceSupported(const char *pszVoiceID) override { return VoiceKnown(pszVoiceID) ? 1 : 0; }
    int32_t FindVoice(int32_t nLanguage, int32_t nGender, int32_t nAge, const char *szName, int32_t nDomain,
                      char *pszVoiceID, uint16_t *pwMatchFlag) override {
        // -1 leaves a criterion open. A language or domain the catalogue does not list ends the
        // search here, before any voice is weighed.
        if (nLanguage != -1 && LanguageIndexByValue(TheCatalogue(), nLanguage) < 0) return ERR_NOVOICE;
        if (nDomain != -1 && DomainIndexByValue(TheCatalogue(), nDomain) < 0) return ERR_NOVOICE;
        if (nGender < -1 || nGender > 2 || nAge < -1 || nAge > 4) return ERR_NOVOICE;
        VelaGuid g;
        uint16_t level = 0;
        if (!SelectVoice(nLanguage, szName, 1252, nGender, nAge, nDomain, 0, &g, &level)) return ERR_NOVOICE;
        // Written before the name check below, so a caller refused for the name still learns the
        // level reached. With a name given and level 2, *pwMatchFlag becomes 2, the result is
        // ERR_NOVOICE and pszVoiceID is not written.
        if (pwMatchFlag) *pwMatchFlag = level;
        // A null or empty name asks for nothing, so any level will do then.
        if (szName && *szName && level < 3) return ERR_NOVOICE;
        FormatGuidText(g, pszVoiceID);
        return ERR_NONE;
    }
    int32_t LangCount() override { return Count(TheCatalogue().languages); }
    int32_t LangAttribute(int32_t nIndex, VelaLanguageAttribute *out) override {
        return FillFrom(TheCatalogue().languages, nIndex, out);
    }
    int32_t LangAttributeByValue(int32_t nValue, VelaLanguageAttribute *out) override {
        const Catalogue &cat = TheCatalogue();
        return FillFrom(cat.languages, LanguageIndexByValue(cat, nValue), out);
    }
    int32_t DomainCount() override { return Count(TheCatalogue().domains); }
    int32_t DomainAttribute(int32_t nIndex, VelaDomainAttribute *out) override {
        return FillFrom(TheCatalogue().domains, nIndex, out);
    }
    int32_t DomainAttributeByValue(int32_t nValue, VelaDomainAttribute *out) override {
        const Catalogue &cat = TheCatalogue();
        return FillFrom(cat.domains, DomainIndexByValue(cat, nValue), out);
    }
    int32_t PreLoad(const char *pszVoiceID) override { return PreloadVoice(pszVoiceID); }
    int32_t Counters(uint32_t *pCounters) override {
        if (!pCounters) return ERR_INVALIDPARAM;
        *pCounters = static_cast<uint32_t>(SessionCounterValue());
        return ERR_NONE;
    }
    bool VoiceKnown(const char *pszVoiceID) override {
        VelaGuid g;
        // The look-up runs only when parsing succeeded, as g has no usable value otherwise.
        return ParseGuidText(pszVoiceID, &g) && VoiceIndexByGuid(TheCatalogue(), g) >= 0;
    }
    bool DomainKnown(int32_t value) override { return DomainIndexByValue(TheCatalogue(), value) >= 0; }

    bool ChecksSettings() const override { return true; }
    bool CountsSessions() const override { return true; }
    // The text is cut into segments under the settings in force, and the driver made over the
    // first of them becomes the session's source. When the conversion fails, its code is returned
    // and s is left untouched.
    int32_t OpenSession(VELASESSION &s, const char *content, const VelaConfig &inForce) override {
        TextSegment *first = nullptr;
        const int32_t rcSeg = ConvertTextToSegment(content, &inForce, &first);
        if (rcSeg != ERR_NONE) {
            LogMessage(kLogError, "SessionStart: Unable to ConvertTextToSegment.\n");
            // The text goes to the log as the call trace writes caller text:
            // at detail level, in the code page in force (UTF-16 big-endian
            // never).
            LogCallerText(content, inForce.nCodePage);
            return rcSeg;
        }
        s.source = SegmentDriver::Over(first);
        return s.source ? ERR_NONE : ERR_MEMORY;
    }
};

}  // namespace

Backend &LocalBackendInstance() {
    // Built on the first call and the same object on every later one, so its address can stay
    // installed as the backend between calls.
    static LocalBackend backend;
    return backend;
}

}  // namespace vela
