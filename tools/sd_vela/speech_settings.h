// What SET carries and how it maps onto the library's settings: the values
// as Speech Dispatcher sends them, the table that reads them, and the
// settings record and voice a message is spoken with.
#pragma once

#include <vela/vela.h>

#include <string>

namespace sd_vela {

enum class Punctuation { kNone, kSome, kMost, kAll };
enum class CapitalLetters { kNone, kSpell, kIcon };

struct SpeechSettings {
    int rate = 0, pitch = 0, pitchRange = 0;  // -100..100
    int volume = 100;                         // -100..100; 100, the server's default, is the voice's normal level
    Punctuation punctuation = Punctuation::kNone;
    bool spelling = false;
    CapitalLetters capitals = CapitalLetters::kNone;
    std::string voiceType;       // male1 .. child_female, empty when NULL
    std::string language;        // e.g. en-US; empty when NULL
    std::string synthesisVoice;  // one of the names LIST VOICES gives; empty when NULL
};

// Applies one "name=value" line of SET. False, with the reason in *error,
// for a known name with a bad value; unknown names are accepted and ignored.
bool ApplySetting(const std::string &line, SpeechSettings *settings, std::string *error);

// A level 0..9 of the library from -100..100 (0 -> 5): rate and pitch.
int16_t LevelOf(int value);
// The volume level 0..5 from -100..100 (100 -> 5).
int16_t VolumeLevelOf(int value);

// The voice for these settings: the synthesis voice when it names one, else
// the best voice of the language (the default voice's when the catalogue
// lacks it) and voice type, else defaultVoiceId (may be empty: the
// library's default). Fills the record's VoiceID, levels and
// punctuation mode, and the language tag of the chosen voice (for the SSML
// document's xml:lang).
void ComposeConfig(const SpeechSettings &settings, const std::string &defaultVoiceId, VelaConfig *config,
                   std::string *languageTag);

// The first language tag of the voice's language ("en-US"); "en" when none.
std::string LanguageTagOf(int32_t language);
// A voice by name (case ignored) or ID text; false when none.
bool FindVoiceByName(const std::string &text, VelaVoiceAttribute *voice);

}  // namespace sd_vela
