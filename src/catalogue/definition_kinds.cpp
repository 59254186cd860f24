// Handlers of the six definition-file kinds: languages (LID), domains (DID),
// voices (VID), voice-domain pairs (VDD), text extractors (TEC) and audio
// coders (ACC).
#include "catalogue/definition_kinds.h"

#include <strings.h>

#include <cstring>

#include "base/guid.h"
#include "catalogue/definition_file.h"
#include "platform/elf_note.h"

namespace vela {
namespace {

// The range covers exactly size bytes and leaves out the terminating NUL.
TextRange WholeText(const char *text, size_t size) { return TextRange{text, text + size}; }

// Runs readOne over every <tag> element of the list element <listTag>; an
// empty list succeeds, any element that fails ends the file with failure.
template <typename ReadOne>
bool ReadList(const char *text, size_t size, const char *listTag, const char *tag, ReadOne readOne) {
    TextRange list;
    if (FindElement(WholeText(text, size), listTag, &list) != ElementResult::Found) return false;
    // The cursor moves from the end of one item to the next. Blanks are skipped before each test
    // of the loop, because a line feed left after the last item would start another search, find
    // no tag and fail the whole file.
    const char *cursor = SkipLineBlanks(list.begin, list.end);
    while (cursor < list.end) {
        TextRange item;
        const char *after = nullptr;
        if (FindElement(TextRange{cursor, list.end}, tag, &item, &after) != ElementResult::Found) return false;
        // Items already handed to readOne stay in the catalogue when a later one fails.
        if (!readOne(item)) return false;
        cursor = SkipLineBlanks(after, list.end);
    }
    return true;
}

// Optional word element: Ok with the table value, the default when missing,
// false when present but too long or not in the table.
template <size_t N>
bool ReadWord(TextRange range, const char *tag, const WordValue (&table)[N], uint16_t fallback, uint16_t *out) {
    // Holds words of up to 31 characters; a longer one fails as too long.
    char word[32];
    ReadResult r = ReadTextElement(range, tag, word, sizeof word);
    // The reader also reports a nested or unterminated element as missing, so those take the
    // fallback too. An empty element does not: its empty word matches no table entry and fails.
    if (r == ReadResult::Missing) {
        *out = fallback;
        return true;
    }
    if (r == ReadResult::TooLong) return false;
    for (const WordValue &w : table) {
        if (strcasecmp(w.word, word) == 0) {
            *out = w.value;
            return true;
        }
    }
    return false;
}

// Optional integer in [lo, hi]; fallback when missing.
bool ReadRangedInteger(TextRange range, const char *tag, int32_t lo, int32_t hi, int32_t fallback, int32_t *out) {
    int32_t v = 0;
    ReadResult r = ReadIntegerElement(range, tag, &v);
    // The fallback is not checked against lo and hi. VID_Ver3 relies on this: its fallback 0xFFFF
    // lies outside 0..254 and so marks a missing version unmistakably.
    if (r == ReadResult::Missing) {
        *out = fallback;
        return true;
    }
    // The reader clamps oversized numbers to 32 bits, so a huge value arrives as a large one and
    // is refused here.
    if (r != ReadResult::Ok || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// The engine entry of a library path, made (with its version note) when new.
int32_t EngineFor(Catalogue &cat, const std::string &path) {
    // Voices that share a library share one entry, and its version note is read only the first
    // time.
    const int32_t known = EngineIndexByPath(cat, path.c_str());
    if (known >= 0) return known;
    EngineEntry e;
    // The copy has no check of its own: path must be shorter than szLibPath, which ReadVoiceFile
    // ensures before calling.
    memcpy(e.szLibPath, path.c_str(), path.size() + 1);
    EngineVersionInfo info;
    // An engine without a readable note is still entered, with version words of zero and an empty
    // company.
    if (ReadEngineVersionNote(e.szLibPath, &info)) {
        e.dwVersionMS = info.dwVersionMS;
        e.dwVersionLS = info.dwVersionLS;
        memcpy(e.szCompany, info.szCompany, sizeof e.szCompany);
    }
    // Entries are only appended, so indices already stored in voices stay valid.
    cat.engines.push_back(e);
    return static_cast<int32_t>(cat.engines.size() - 1);
}

// The body element of an extractor or coder file and the library path its
// DLL names (below VELA_PATH_LEN bytes, as the reader ensures).
bool ReadLibraryElement(const char *text, size_t size, const char *element, const std::string &dir, TextRange *body,
                        char (&libPath)[VELA_PATH_LEN]) {
    // On success body points into text and not to a copy, so the callers read their remaining
    // elements from it while text is still alive.
    if (FindElement(WholeText(text, size), element, body) != ElementResult::Found) return false;
    std::string dll;
    if (ReadPathElement(*body, "DLL", dir, &dll) != ReadResult::Ok) return false;
    memcpy(libPath, dll.c_str(), dll.size() + 1);
    return true;
}

}  // namespace

bool ReadLanguageFile(Catalogue &cat, const std::string &, const char *text, size_t size) {
    return ReadList(text, size, "LanguageDef", "Language", [&cat](TextRange item) {
        // The entry is local until every field has been read, so a faulty element never leaves a
        // half-filled language in the table.
        LanguageEntry l;
        if (ReadIntegerElement(item, "Value", &l.nValue) != ReadResult::Ok) return false;
        if (ReadTextElement(item, "Name", l.szName, sizeof l.szName) != ReadResult::Ok) return false;
        if (ReadTextElement(item, "EnglishName", l.szEnglishName, sizeof l.szEnglishName) != ReadResult::Ok)
            return false;
        // XMLLang is optional: only an overlong one is refused. Without it the tag list stays
        // empty and LanguageValueByTag cannot match this language.
        if (ReadTextElement(item, "XMLLang", l.szXMLLang, sizeof l.szXMLLang) == ReadResult::TooLong) return false;
        cat.languages.push_back(l);
        return true;
    });
}

bool ReadDomainFile(Catalogue &cat, const std::string &, const char *text, size_t size) {
    return ReadList(text, size, "DomainDef", "Domain", [&cat](TextRange item) {
        // A domain with a value such as 32 ends the file with failure, while the domains before it
        // stay.
        DomainEntry d;
        if (ReadIntegerElement(item, "Value", &d.nValue) != ReadResult::Ok) return false;
        // Domain values index a 32-bit mask.
        if (d.nValue < 0 || d.nValue > 31) return false;
        if (ReadTextElement(item, "Name", d.szName, sizeof d.szName) != ReadResult::Ok) return false;
        if (ReadTextElement(item, "EnglishName", d.szEnglishName, sizeof d.szEnglishName) != ReadResult::Ok)
            return false;
        cat.domains.push_back(d);
        return true;
    });
}

bool ReadVoiceFile(Catalogue &cat, const std::string &dir, const char *text, size_t size) {
    TextRange voice;
    if (FindElement(WholeText(text, size), "Voice", &voice) != ElementResult::Found) return false;
    // The voice is built apart from the catalogue and handed over at the very end, so any return
    // of false on the way discards it.
    auto v = std::make_unique<VoiceEntry>();

    char guidText[VELA_PATH_LEN];
    if (ReadTextElement(voice, "GUID", guidText, sizeof guidText) != ReadResult::Ok) return false;
    if (!ParseGuidText(guidText, &v->guid)) return false;
    if (ReadTextElement(voice, "Name", v->szName, sizeof v->szName) != ReadResult::Ok) return false;

    char language[VELA_PATH_LEN];
    if (ReadTextElement(voice, "Language", language, sizeof language) != ReadResult::Ok) return false;
    // Needs the language table to be filled already. The value is stored, not the position, so the
    // later sort of languages does not affect it.
    v->nLanguage = LanguageValueByEnglishName(cat, language);
    if (v->nLanguage == -1) return false;

    std::string dll;
    if (ReadPathElement(voice, "DLL", dir, &dll) != ReadResult::Ok) return false;
    // The engine table keeps library paths in 256 bytes.
    if (dll.size() >= sizeof(EngineEntry::szLibPath)) return false;
    // This may add an engine at once. If a later element is refused, the voice is dropped but the
    // engine entry remains.
    v->nEngineIndex = static_cast<int16_t>(EngineFor(cat, dll));

    if (!ReadWord(voice, "Gender", kGenderWords, kGenderDefault, &v->nGender)) return false;
    if (!ReadWord(voice, "Age", kAgeWords, kAgeDefault, &v->nAge)) return false;
    int32_t priority = 0;
    // Priority runs from 0 to 100 inclusive and is 0 when missing; 101 refuses the voice.
    if (!ReadRangedInteger(voice, "Priority", 0, 100, 0, &priority)) return false;
    v->nPriority = static_cast<uint16_t>(priority);
    if (ReadTextElement(voice, "ExtraInfo", v->szExtraInfo, sizeof v->szExtraInfo) == ReadResult::TooLong) return false;
    int32_t version = 0xFFFF;
    if (!ReadRangedInteger(voice, "VID_Ver3", 0, 254, 0xFFFF, &version)) return false;
    v->wVersion = static_cast<uint16_t>(version);
    // A voice starts with no domains; ReadVoiceDomainFile sets the bits once the voice is in the
    // table.
    v->dwDomainMask = 0;
    cat.voices.push_back(std::move(v));
    return true;
}

bool ReadVoiceDomainFile(Catalogue &cat, const std::string &, const char *text, size_t size) {
    TextRange pair;
    if (FindElement(WholeText(text, size), "VoiceDomain", &pair) != ElementResult::Found) return false;
    // Both buffers have the size of the name fields they are compared with, so a name too long for
    // them could not match any entry.
    char voiceName[32], domainName[32];
    if (ReadTextElement(pair, "Voice", voiceName, sizeof voiceName) != ReadResult::Ok) return false;
    if (ReadTextElement(pair, "Domain", domainName, sizeof domainName) != ReadResult::Ok) return false;
    const int32_t voice = VoiceIndexByName(cat, voiceName);
    const int32_t domain = DomainValueByEnglishName(cat, domainName);
    // Both names must already be known, which is why the scan reads VID before VDD and the domains
    // before either.
    if (voice < 0 || domain < 0) return false;
    // Domain 5 sets bit 0x20. Bits are added to those present, so several files can give one voice
    // several domains and a repeated pair changes nothing. ReadDomainFile admits only 0..31, so
    // the masking leaves the value as it is.
    cat.voices[static_cast<size_t>(voice)]->dwDomainMask |= 1u << (static_cast<uint32_t>(domain) & 31u);
    return true;
}

bool ReadTextExtractorFile(Catalogue &cat, const std::string &dir, const char *text, size_t size) {
    TextRange body;
    TextExtractorEntry e;
    if (!ReadLibraryElement(text, size, "TextExtract", dir, &body, e.szLibPath)) return false;
    // Ext is required and may have at most four characters, as szExt holds five bytes with the
    // terminator.
    if (ReadTextElement(body, "Ext", e.szExt, sizeof e.szExt) != ReadResult::Ok) return false;
    cat.extractors.push_back(e);
    return true;
}

bool ReadAudioCoderFile(Catalogue &cat, const std::string &dir, const char *text, size_t size) {
    TextRange body;
    AudioCoderEntry e;
    if (!ReadLibraryElement(text, size, "AudioCoder", dir, &body, e.szLibPath)) return false;
    // Format is required, but its value is stored without a range check.
    if (ReadIntegerElement(body, "Format", &e.nFormat) != ReadResult::Ok) return false;
    cat.coders.push_back(e);
    return true;
}

}  // namespace vela
