// The SET table and the mapping onto the settings record.
#include "speech_settings.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

namespace sd_vela {
namespace {

// Accepts a whole decimal number from -100 to 100 and otherwise leaves *out alone. The cap of
// eight characters keeps the value well inside a long, so strtol cannot overflow. "-7" passes,
// while "50%" fails because end stops at the percent sign.
bool ReadNumber(const std::string &value, int *out) {
    if (value.empty() || value.size() > 8) return false;
    char *end = nullptr;
    const long n = strtol(value.c_str(), &end, 10);
    if (*end || n < -100 || n > 100) return false;
    *out = static_cast<int>(n);
    return true;
}

// Ignores case and writes *out only on a match. N is deduced from the table, so a table can grow
// without a count to update.
template <typename T, size_t N>
bool ReadWord(const std::string &value, const std::pair<const char *, T> (&words)[N], T *out) {
    for (const auto &w : words)
        if (strcasecmp(value.c_str(), w.first) == 0) {
            *out = w.second;
            return true;
        }
    return false;
}

constexpr std::pair<const char *, Punctuation> kPunctuationWords[] = {{"none", Punctuation::kNone},
                                                                      {"some", Punctuation::kSome},
                                                                      {"most", Punctuation::kMost},
                                                                      {"all", Punctuation::kAll}};
constexpr std::pair<const char *, bool> kSpellingWords[] = {{"on", true}, {"off", false}};
constexpr std::pair<const char *, CapitalLetters> kCapitalWords[] = {
    {"none", CapitalLetters::kNone}, {"spell", CapitalLetters::kSpell}, {"icon", CapitalLetters::kIcon}};
constexpr const char *kVoiceTypes[] = {"male1",   "male2",   "male3",      "female1",
                                       "female2", "female3", "child_male", "child_female"};

// A text value: at most 100 printable bytes (language tags, voice names).
bool ReadText(const std::string &value, std::string *out) {
    if (value.size() > 100) return false;
    // Bytes from 0x80 up pass, so UTF-8 names get through. The unsigned type matters: as signed
    // chars they would be negative and count as below 0x20.
    for (unsigned char c : value)
        if (c < 0x20 || c == 0x7F) return false;
    *out = value;
    return true;
}

// Stores the table's spelling, not the caller's: "FEMALE1" is kept as "female1", which the
// case-sensitive searches in ComposeConfig rely on.
bool ReadVoiceType(const std::string &value, std::string *out) {
    for (const char *t : kVoiceTypes)
        if (strcasecmp(value.c_str(), t) == 0) {
            *out = t;
            return true;
        }
    return false;
}

// One row per SET name: how its value is read into the settings, and how a
// NULL value restores the default.
struct SettingRow {
    const char *name;
    bool (*read)(const std::string &value, SpeechSettings *s);
    void (*reset)(SpeechSettings *s);
    const char *expected;
};
// Takes the default from a fresh SpeechSettings, so the initialisers in the header are the one
// place where defaults are kept: volume goes back to 100, rate to 0. The lambda captures nothing
// and so converts to the plain function pointer in SettingRow.
#define VELA_SD_RESET(field) [](SpeechSettings *s) { s->field = SpeechSettings().field; }
constexpr SettingRow kSettingRows[] = {
    {"rate", [](const std::string &v, SpeechSettings *s) { return ReadNumber(v, &s->rate); }, VELA_SD_RESET(rate),
     "a number from -100 to 100"},
    {"pitch", [](const std::string &v, SpeechSettings *s) { return ReadNumber(v, &s->pitch); }, VELA_SD_RESET(pitch),
     "a number from -100 to 100"},
    {"pitch_range", [](const std::string &v, SpeechSettings *s) { return ReadNumber(v, &s->pitchRange); },
     VELA_SD_RESET(pitchRange), "a number from -100 to 100"},
    {"volume", [](const std::string &v, SpeechSettings *s) { return ReadNumber(v, &s->volume); }, VELA_SD_RESET(volume),
     "a number from -100 to 100"},
    {"punctuation_mode",
     [](const std::string &v, SpeechSettings *s) { return ReadWord(v, kPunctuationWords, &s->punctuation); },
     VELA_SD_RESET(punctuation), "none, some, most or all"},
    {"spelling_mode", [](const std::string &v, SpeechSettings *s) { return ReadWord(v, kSpellingWords, &s->spelling); },
     VELA_SD_RESET(spelling), "on or off"},
    {"cap_let_recogn", [](const std::string &v, SpeechSettings *s) { return ReadWord(v, kCapitalWords, &s->capitals); },
     VELA_SD_RESET(capitals), "none, spell or icon"},
    {"voice", [](const std::string &v, SpeechSettings *s) { return ReadVoiceType(v, &s->voiceType); },
     VELA_SD_RESET(voiceType), "male1..3, female1..3, child_male or child_female"},
    {"language", [](const std::string &v, SpeechSettings *s) { return ReadText(v, &s->language); },
     VELA_SD_RESET(language), "a language tag"},
    {"synthesis_voice", [](const std::string &v, SpeechSettings *s) { return ReadText(v, &s->synthesisVoice); },
     VELA_SD_RESET(synthesisVoice), "a voice name"},
};
#undef VELA_SD_RESET

// The language whose tag list holds the tag; failing that, the first whose
// tags share its primary subtag ("en" finds en-US, "de-AT" finds de-DE).
int32_t LanguageOfTag(const std::string &tag) {
    if (tag.empty()) return -1;
    // Cuts at either separator, so "en-US" and "en_US" both give "en"; a tag without one is taken
    // whole.
    const std::string primary = tag.substr(0, tag.find_first_of("-_"));
    int32_t byPrimary = -1;
    const int32_t count = Vela_GetLangCount();
    for (int32_t i = 0; i < count; ++i) {
        VelaLanguageAttribute lang{};
        if (Vela_GetLangAttribute(i, &lang) != ERR_NONE) continue;
        lang.szXMLLang[sizeof lang.szXMLLang - 1] = 0;
        std::string tags = lang.szXMLLang;
        size_t start = 0;
        while (start <= tags.size()) {
            // The last tag has no ';' after it, so npos is clamped to the length. In "en-US;en-GB"
            // the pieces are 0..5 and 6..11, and start = 12 then ends the loop.
            const size_t end = std::min(tags.find(';', start), tags.size());
            const std::string one = tags.substr(start, end - start);
            if (strcasecmp(one.c_str(), tag.c_str()) == 0) return lang.nValue;
            // "_" as Speech Dispatcher sometimes writes it (en_US).
            std::string dashed = tag;
            for (char &c : dashed)
                if (c == '_') c = '-';
            if (strcasecmp(one.c_str(), dashed.c_str()) == 0) return lang.nValue;
            const std::string onePrimary = one.substr(0, one.find('-'));
            // The first language with this primary subtag is remembered, but the search goes on,
            // since an exact match later in the catalogue must win.
            if (byPrimary < 0 && strcasecmp(onePrimary.c_str(), primary.c_str()) == 0) byPrimary = lang.nValue;
            start = end + 1;
        }
    }
    return byPrimary;
}

}  // namespace

bool ApplySetting(const std::string &line, SpeechSettings *settings, std::string *error) {
    // Splits at the first '=', so the value may itself contain one.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
        *error = "not name=value";
        return false;
    }
    const std::string name = line.substr(0, eq), value = line.substr(eq + 1);
    for (const SettingRow &row : kSettingRows) {
        if (name != row.name) continue;
        // Tested before the row's reader, because the readers of language and synthesis_voice
        // would take "NULL" as an ordinary name.
        if (value == "NULL") {
            row.reset(settings);
            return true;
        }
        // A refused value leaves the old setting in place, as the readers write only on success.
        if (row.read(value, settings)) return true;
        *error = name + " wants " + row.expected;
        return false;
    }
    return true;
}

// Integer division truncates toward zero, so half a step is subtracted up to 0 and added above it.
// -10 gives 5 + (-100 / 100) = 4, -9 gives 5 + (-95 / 100) = 5, and 13 gives 5 + (102 / 100) = 6.
int16_t LevelOf(int value) {
    // -100..0 -> 0..5 and 0..100 -> 5..9, rounded to the nearest level.
    const int level = value <= 0 ? 5 + (value * 5 - 50) / 100 : 5 + (value * 4 + 50) / 100;
    return static_cast<int16_t>(level < 0 ? 0 : level > 9 ? 9 : level);
}

int16_t VolumeLevelOf(int value) {
    // Shifts the value to 0..200 and adds half the divisor to round: 0 gives (500 + 100) / 200 =
    // 3, and -81 gives 195 / 200 = 0.
    const int level = ((value + 100) * 5 + 100) / 200;
    return static_cast<int16_t>(level < 0 ? 0 : level > 5 ? 5 : level);
}

std::string LanguageTagOf(int32_t language) {
    VelaLanguageAttribute lang{};
    if (Vela_GetLangAttributeByValue(language, &lang) != ERR_NONE) return "en";
    lang.szXMLLang[sizeof lang.szXMLLang - 1] = 0;
    std::string tags = lang.szXMLLang;
    tags = tags.substr(0, tags.find(';'));
    return tags.empty() ? "en" : tags;
}

bool FindVoiceByName(const std::string &text, VelaVoiceAttribute *voice) {
    if (text.empty()) return false;
    const int32_t count = Vela_GetVoiceCount();
    for (int32_t i = 0; i < count; ++i) {
        VelaVoiceAttribute v{};
        if (Vela_GetVoiceAttribute(i, &v) != ERR_NONE) continue;
        v.szName[sizeof v.szName - 1] = 0;
        v.szVoiceID[sizeof v.szVoiceID - 1] = 0;
        // The first match in catalogue order wins, and *voice is written only then, with its texts
        // already terminated.
        if (strcasecmp(v.szName, text.c_str()) == 0 || strcasecmp(v.szVoiceID, text.c_str()) == 0) {
            *voice = v;
            return true;
        }
    }
    return false;
}

void ComposeConfig(const SpeechSettings &settings, const std::string &defaultVoiceId, VelaConfig *config,
                   std::string *languageTag) {
    // Starts from the library's own settings, so fields not set below keep their values. It has to
    // come first, or it would overwrite the others.
    Vela_Get(config);
    config->nCodePage = VELA_CP_UTF8;
    config->nPitch = LevelOf(settings.pitch);
    config->nSpeed = LevelOf(settings.rate);
    config->nVolume = VolumeLevelOf(settings.volume);
    config->nPuncMode = settings.punctuation == Punctuation::kNone ? 0 : 1;
    if (!defaultVoiceId.empty()) {
        // Clearing first leaves the last byte zero, which strncpy does not write when the ID fills
        // the space.
        memset(config->VoiceID, 0, sizeof config->VoiceID);
        strncpy(config->VoiceID, defaultVoiceId.c_str(), sizeof config->VoiceID - 1);
    }
    VelaVoiceAttribute voice{};
    // A synthesis voice that is found overrides language and voice type; an empty or unknown name
    // falls through to them.
    bool chosen = FindVoiceByName(settings.synthesisVoice, &voice);
    if (!chosen) {
        int32_t language = LanguageOfTag(settings.language);
        // An unknown language keeps the default voice's, so that a voice
        // type still chooses among its voices.
        VelaVoiceAttribute current{};
        char currentId[VELA_VOICEID_LEN] = {};
        memcpy(currentId, config->VoiceID, 36);
        if (language < 0 && Vela_GetVoiceAttributeByID(currentId, &current) == ERR_NONE) language = current.nLanguage;
        int32_t gender = -1, age = -1;
        if (!settings.voiceType.empty()) {
            // The test is for "female" because "male" occurs in both. "child_female" gives gender
            // 0 and age 1; "male2" gives gender 1 and leaves age at -1.
            gender = settings.voiceType.find("female") != std::string::npos ? 0 : 1;
            if (settings.voiceType.rfind("child", 0) == 0) age = 1;
        }
        // With neither a language nor a voice type set, no search is made and the default voice
        // stays.
        if (language >= 0 && !(settings.language.empty() && settings.voiceType.empty())) {
            char id[VELA_VOICEID_LEN] = {};
            uint16_t match = 0;
            // The age class narrows only when a voice of that age exists.
            if (Vela_FindVoice(language, gender, age, nullptr, -1, id, &match) == ERR_NONE && match != 0xFFFF) {
                // A voice of another language is not taken, even if the search returns one; the
                // default then stays.
                chosen = Vela_GetVoiceAttributeByID(id, &voice) == ERR_NONE && voice.nLanguage == language;
            }
        }
    }
    if (chosen) {
        memset(config->VoiceID, 0, sizeof config->VoiceID);
        memcpy(config->VoiceID, voice.szVoiceID, 36);
    }
    // Looks up the ID that ended up in the record, since voice need not describe it when the
    // default stayed.
    VelaVoiceAttribute used{};
    char id[VELA_VOICEID_LEN] = {};
    memcpy(id, config->VoiceID, 36);
    *languageTag = Vela_GetVoiceAttributeByID(id, &used) == ERR_NONE ? LanguageTagOf(used.nLanguage) : "en";
}

}  // namespace sd_vela
