// The six kinds of definition file and what each adds to the catalogue.
#pragma once

#include <string>

#include "catalogue/catalogue.h"

namespace vela {

// Reads one file's text (NUL-terminated, size bytes) found in dir into cat.
// False when the file is malformed; entries added before the fault stay.
using DefinitionHandler = bool (*)(Catalogue &cat, const std::string &dir, const char *text, size_t size);

struct DefinitionKind {
    const char *ext;  // file extension, also the kind's name in log lines
    DefinitionHandler handler;
};

bool ReadLanguageFile(Catalogue &cat, const std::string &dir, const char *text, size_t size);
bool ReadDomainFile(Catalogue &cat, const std::string &dir, const char *text, size_t size);
bool ReadVoiceFile(Catalogue &cat, const std::string &dir, const char *text, size_t size);
bool ReadVoiceDomainFile(Catalogue &cat, const std::string &dir, const char *text, size_t size);
bool ReadTextExtractorFile(Catalogue &cat, const std::string &dir, const char *text, size_t size);
bool ReadAudioCoderFile(Catalogue &cat, const std::string &dir, const char *text, size_t size);

constexpr DefinitionKind kLanguageKind{"LID", ReadLanguageFile};
constexpr DefinitionKind kDomainKind{"DID", ReadDomainFile};
// Read in each directory of the scan, in this order.
constexpr DefinitionKind kScanKinds[] = {
    {"VID", ReadVoiceFile},
    {"VDD", ReadVoiceDomainFile},
    {"TEC", ReadTextExtractorFile},
    {"ACC", ReadAudioCoderFile},
};

// Word tables of the voice definitions (compared without regard to case).
struct WordValue {
    const char *word;
    uint16_t value;
};
constexpr WordValue kGenderWords[] = {{"Female", 0}, {"Male", 1}, {"Neutral", 2}};
constexpr uint16_t kGenderDefault = 2;
constexpr WordValue kAgeWords[] = {{"Baby", 0}, {"Child", 1}, {"Young", 2}, {"Adult", 3}, {"Old", 4}};
constexpr uint16_t kAgeDefault = 3;

}  // namespace vela
