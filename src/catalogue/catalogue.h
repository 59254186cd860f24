// The catalogue: engines, voices, languages, domains, text extractors and
// audio coders read from the definition files below the library directory at
// the first Vela_Init. Fixed while the library is initialised; read without
// locks. Definitions only: what is loaded and which voices are in use is
// engine/'s (engine/loaded_engines.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <vela/tts_engine.h>

namespace vela {

struct EngineEntry {
    char szLibPath[256] = {};
    char szCompany[32] = {};   // from the version note, may be empty
    uint32_t dwVersionMS = 0;  // file version words from the version note
    uint32_t dwVersionLS = 0;
};

struct VoiceEntry {
    VelaGuid guid = {};
    char szName[32] = {};
    int32_t nLanguage = 0;
    uint16_t nGender = 2;
    uint16_t nAge = 3;
    uint32_t dwDomainMask = 0;  // bit d: serves domain value d
    int16_t nEngineIndex = -1;
    uint16_t nPriority = 0;
    char szExtraInfo[VELA_PATH_LEN] = {};
    uint16_t wVersion = 0xFFFF;  // VID_Ver3, 0xFFFF when missing
};

struct TextExtractorEntry {
    char szExt[5] = {};
    char szLibPath[VELA_PATH_LEN] = {};
};

struct AudioCoderEntry {
    char szLibPath[VELA_PATH_LEN] = {};
    int32_t nFormat = 0;
};

struct LanguageEntry {
    int32_t nValue = 0;
    char szName[32] = {};
    char szEnglishName[32] = {};
    char szXMLLang[VELA_PATH_LEN] = {};  // ';'-separated language tags
};

struct DomainEntry {
    int32_t nValue = 0;  // 0..31
    char szName[32] = {};
    char szEnglishName[32] = {};
};

struct Catalogue {
    std::vector<EngineEntry> engines;
    std::vector<std::unique_ptr<VoiceEntry>> voices;  // entries keep their address
    std::vector<TextExtractorEntry> extractors;
    std::vector<AudioCoderEntry> coders;
    std::vector<LanguageEntry> languages;  // sorted by value
    std::vector<DomainEntry> domains;      // sorted by value
    // Where engines' own libraries are looked for before an engine loads:
    // "<dir>/_ExtLib_", then each engine's directory (the directories PATH
    // is extended with).
    std::vector<std::string> libraryDirs;
};

Catalogue &TheCatalogue();

// Fills the catalogue from the library directory (no trailing separator);
// hands "<dir>/_Audio_/" to the audio-item library, extends PATH and fills
// libraryDirs.
void BuildCatalogue(const char *libDir, int32_t resourceLang);
// Empties every table and frees the audio items.
void ClearCatalogue();

// Look-ups in a catalogue; -1 when nothing matches. Text compares ignore
// ASCII case and take the first match in table order.
int32_t LanguageValueByEnglishName(const Catalogue &cat, const char *name);
int32_t LanguageValueByTag(const Catalogue &cat, const char *tag);  // an entry of XMLLang
int32_t LanguageIndexByValue(const Catalogue &cat, int32_t value);
int32_t DomainValueByEnglishName(const Catalogue &cat, const char *name);
int32_t DomainIndexByValue(const Catalogue &cat, int32_t value);
int32_t VoiceIndexByName(const Catalogue &cat, const char *name);
int32_t VoiceIndexByGuid(const Catalogue &cat, const VelaGuid &guid);
int32_t EngineIndexByPath(const Catalogue &cat, const char *path);
// The engine entry at index (a voice's nEngineIndex); null when the table has
// none there. Every use of an engine index goes through this check.
const EngineEntry *EngineAt(const Catalogue &cat, int32_t index);

// Voice selection shared by Vela_FindVoice and the markup readers. -1 in a
// number and a null/empty name mean any. On success stores the GUID and the
// best match level (0..4) and returns true.
bool SelectVoice(int32_t nLanguage, const char *name, int32_t nameCodePage, int32_t nGender, int32_t nAge,
                 int32_t nDomain, int32_t nVariant, VelaGuid *guid, uint16_t *level);

}  // namespace vela
