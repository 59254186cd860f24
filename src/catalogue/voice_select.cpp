// Voice selection by language, gender, age, name and domain.
#include <cstring>
#include <vector>

#include "base/chars.h"
#include "base/guid.h"
#include "catalogue/catalogue.h"

namespace vela {
namespace {

// Ranks each catalogue voice by how far it gets through a fixed order of tests, then picks one
// voice of the best rank. SelectVoice stores a MatchLevel result per voice in a first pass and
// chooses by those results afterwards, so the voice list must not change in between. Read as a
// signed 16-bit number, this constant is -1 and sorts below level 0.
constexpr uint16_t kNoMatch = 0xFFFF;

inline uint32_t FoldUpper(uint32_t c) { return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c; }

// The requested name, read character by character in its code page, against
// the bytes of a voice's Name. A character of a narrow code page compares its
// bytes; ASCII letters compare without regard to case; the terminators must
// meet.
bool NameMatches(const char *requested, int32_t codePage, const char *voiceName) {
    const char *p = requested;
    size_t i = 0;
    const size_t voiceLen = strnlen(voiceName, sizeof(VoiceEntry::szName));
    for (;;) {
        const char *before = p;
        uint32_t c = NextChar(&p, codePage);
        // A requested "Ann" against "Anna" ends here with i = 3 and voiceLen = 4, so a mere prefix
        // is no match.
        if (c == 0) return i == voiceLen;
        if (i >= voiceLen) return false;
        size_t width = static_cast<size_t>(p - before);
        if (IsWideCodePage(codePage) || width == 1) {
            if (FoldUpper(c) != FoldUpper(static_cast<unsigned char>(voiceName[i]))) return false;
            ++i;
        } else {
            if (width > voiceLen - i || memcmp(before, voiceName + i, width) != 0) return false;
            i += width;
        }
    }
}

// A filter of -1, or a null or empty name, is skipped. The level counts the tests passed after
// language: right gender but wrong age gives 1, whatever the name and domain.
uint16_t MatchLevel(const VoiceEntry &v, int32_t nLanguage, const char *name, int32_t codePage, int32_t nGender,
                    int32_t nAge, int32_t nDomain) {
    if (nLanguage != -1 && v.nLanguage != nLanguage) return kNoMatch;
    if (nGender != -1 && v.nGender != nGender) return 0;
    if (nAge != -1 && v.nAge != nAge) return 1;
    if (name && *name && !NameMatches(name, codePage, v.szName)) return 2;
    if (nDomain != -1 && (v.dwDomainMask & (1u << (static_cast<uint32_t>(nDomain) & 31u))) == 0) return 3;
    return 4;
}

}  // namespace

bool SelectVoice(int32_t nLanguage, const char *name, int32_t nameCodePage, int32_t nGender, int32_t nAge,
                 int32_t nDomain, int32_t nVariant, VelaGuid *guid, uint16_t *level) {
    const auto &voices = TheCatalogue().voices;
    int16_t best = static_cast<int16_t>(kNoMatch);
    std::vector<uint16_t> levels(voices.size());
    for (size_t i = 0; i < voices.size(); ++i) {
        levels[i] = MatchLevel(*voices[i], nLanguage, name, nameCodePage, nGender, nAge, nDomain);
        if (static_cast<int16_t>(levels[i]) > best) best = static_cast<int16_t>(levels[i]);
    }
    if (best == static_cast<int16_t>(kNoMatch)) return false;

    const VoiceEntry *chosen = nullptr;
    int32_t seen = 0;
    // nVariant counts from 1 among the best-ranked voices in catalogue order. Zero, a negative
    // number or one past the last such voice leaves chosen null, and priority decides below.
    for (size_t i = 0; i < voices.size() && nVariant > 0; ++i) {
        if (static_cast<int16_t>(levels[i]) == best && ++seen == nVariant) chosen = voices[i].get();
    }
    if (!chosen) {
        for (size_t i = 0; i < voices.size(); ++i) {
            if (static_cast<int16_t>(levels[i]) != best) continue;
            // The strict comparison keeps the earlier voice when priorities are equal.
            if (!chosen || voices[i]->nPriority > chosen->nPriority) chosen = voices[i].get();
        }
    }
    if (guid) *guid = chosen->guid;
    if (level) *level = static_cast<uint16_t>(best);
    return true;
}

}  // namespace vela
