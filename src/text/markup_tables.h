// Value tables of the two markup readers: attribute words and their values,
// the reading classes of say-as, the thresholds of numeric prosody values,
// and the small look-ups over them. Words compare without regard to ASCII
// case.
#pragma once

#include <cstddef>
#include <cstdint>

#include <vela/tts_engine.h>

namespace vela {

struct WordValue {
    const char *word;
    int32_t value;
};

// Table end marker for the word tables below.
constexpr WordValue kEndOfWords = {nullptr, 0};

// SSML prosody, break, emphasis, phoneme and voice words.
constexpr WordValue kSsmlPitchWords[] = {{"x-high", 9}, {"high", 7},    {"medium", 5}, {"low", 3},
                                         {"x-low", 1},  {"default", 5}, kEndOfWords};
constexpr WordValue kSsmlRateWords[] = {{"x-fast", 9}, {"fast", 7},    {"medium", 5}, {"slow", 3},
                                        {"x-slow", 1}, {"default", 5}, kEndOfWords};
constexpr WordValue kSsmlVolumeWords[] = {{"silent", 0}, {"x-soft", 1}, {"soft", 3},    {"medium", 5},
                                          {"loud", 7},   {"x-loud", 9}, {"default", 9}, kEndOfWords};
constexpr WordValue kSsmlStrengthWords[] = {{"x-weak", 100},    {"weak", 500}, {"medium", 1000}, {"strong", 2000},
                                            {"x-strong", 5000}, {"none", 10},  kEndOfWords};
constexpr WordValue kEmphasisWords[] = {{"Strong", EMPHASIS_STRONG},
                                        {"Moderate", EMPHASIS_MODERATE},
                                        {"None", EMPHASIS_NONE},
                                        {"Reduced", EMPHASIS_REDUCED},
                                        kEndOfWords};
constexpr WordValue kAlphabetWords[] = {{"ipa", PHONEME_IPA}, {"py", PHONEME_PY}, kEndOfWords};
constexpr WordValue kGenderWords[] = {{"Female", 0}, {"Male", 1}, {"Neutral", 2}, kEndOfWords};

// Tessel: no "default" word (it leaves the value as it is), its own break
// strengths, punctuation and background-audio words.
constexpr WordValue kTesselPitchWords[] = {{"x-high", 9}, {"high", 7},  {"medium", 5},
                                           {"low", 3},    {"x-low", 1}, kEndOfWords};
constexpr WordValue kTesselRateWords[] = {{"x-fast", 9}, {"fast", 7},   {"medium", 5},
                                          {"slow", 3},   {"x-slow", 1}, kEndOfWords};
constexpr WordValue kTesselVolumeWords[] = {{"silent", 0}, {"x-soft", 1}, {"soft", 3}, {"medium", 5},
                                            {"loud", 7},   {"x-loud", 9}, kEndOfWords};
constexpr WordValue kTesselStrengthWords[] = {{"x-small", 100},  {"small", 500}, {"medium", 1000}, {"large", 2000},
                                              {"x-large", 5000}, {"none", 10},   kEndOfWords};

// Age in years -> age class: the first row whose upper bound is not below it.
struct AgeClass {
    uint32_t maxYears;
    int32_t ageClass;
};
constexpr AgeClass kAgeClasses[] = {{2, 0}, {11, 1}, {17, 2}, {59, 3}, {UINT32_MAX, 4}};

// say-as reading classes (ReadingClass) by (interpret-as, format); a null
// format is "any".
struct SayAsRow {
    const char *interpretAs;
    const char *format;
    int32_t readingClass;
};
constexpr SayAsRow kSayAsRows[] = {
    {"letters", nullptr, SAYAS_LETTERS},
    {"spell-out", nullptr, SAYAS_LETTERS},
    {"words", nullptr, SAYAS_WORDS},
    {"acronym", nullptr, SAYAS_WORDS},
    {"number", "cardinal", SAYAS_CARDINAL},
    {"number", "telegram", SAYAS_DIGITS},
    {"number", "ordinal", SAYAS_ORDINAL},
    {"number", "digits", SAYAS_DIGITS},
    {"number", "score", SAYAS_SCORE},
    {"number", "fraction", SAYAS_FRACTION},
    {"number", "telephone", SAYAS_TELEPHONE},
    {"telephone", nullptr, SAYAS_TELEPHONE},
    {"vxml:digits", nullptr, SAYAS_DIGITS},
    {"vxml:phone", nullptr, SAYAS_TELEPHONE},
    {"vxml:currency", nullptr, SAYAS_CURRENCY},
    {"vxml:number", nullptr, SAYAS_CARDINAL},
    {"vxml:date", "ymd", SAYAS_DATE_YMD},
    {"vxml:date", "mdy", SAYAS_DATE_MDY},
    {"vxml:date", "dmy", SAYAS_DATE_DMY},
    {"vxml:date", "ym", SAYAS_DATE_YM},
    {"vxml:date", "my", SAYAS_DATE_MY},
    {"vxml:date", "md", SAYAS_DATE_MD},
    {"vxml:date", "dm", SAYAS_DATE_DM},
    {"vxml:date", "m", SAYAS_DATE_M},
    {"vxml:date", "d", SAYAS_DATE_D},
    {"vxml:date", "y", SAYAS_DATE_Y},
    {"vxml:time", "hm", SAYAS_TIME_HM},
    {"vxml:time", "hms", SAYAS_TIME_HMS},
    {"vxml:time", "h", SAYAS_TIME_H},
    {"vxml:time", "m", SAYAS_TIME_M},
    {"vxml:time", "s", SAYAS_TIME_S},
    {"vxml:time", "ms", SAYAS_TIME_MS},
    {"vxml:time", "msms", SAYAS_TIME_MSMS},
    {"vxml:time", "sms", SAYAS_TIME_SMS},
    {"date", "ymd", SAYAS_DATE_YMD},
    {"date", "mdy", SAYAS_DATE_MDY},
    {"date", "dmy", SAYAS_DATE_DMY},
    {"date", "ym", SAYAS_DATE_YM},
    {"date", "my", SAYAS_DATE_MY},
    {"date", "md", SAYAS_DATE_MD},
    {"date", "dm", SAYAS_DATE_DM},
    {"date", "m", SAYAS_DATE_M},
    {"date", "d", SAYAS_DATE_D},
    {"date", "y", SAYAS_DATE_Y},
    {"phoneme", "ipa", SAYAS_PHONEME_IPA},
    {"phoneme", "py", SAYAS_PHONEME_PY},
    {"time", "hm", SAYAS_TIME_HM},
    {"time", "hms", SAYAS_TIME_HMS},
    {"time", "h", SAYAS_TIME_H},
    {"time", "m", SAYAS_TIME_M},
    {"time", "s", SAYAS_TIME_S},
    {"time2", "ms", SAYAS_TIME_MS},
    {"time2", "msms", SAYAS_TIME_MSMS},
    {"time2", "sms", SAYAS_TIME_SMS},
    {"name", nullptr, SAYAS_WORDS},
    {"address", nullptr, SAYAS_WORDS},
    {"math", nullptr, SAYAS_MATH},
    {"net", "email", SAYAS_EMAIL},
    {"net", "uri", SAYAS_URI},
    {"net", "url", SAYAS_URI},
};
// Reading class when nothing matches.
constexpr int32_t kNoReadingClass = SAYAS_NONE;

// Tessel's say-as "type" values, looked up whole.
constexpr WordValue kTesselTypeWords[] = {
    {"letters", SAYAS_LETTERS},
    {"spell-out", SAYAS_LETTERS},
    {"words", SAYAS_WORDS},
    {"acronym", SAYAS_WORDS},
    {"number:cardinal", SAYAS_CARDINAL},
    {"number:telegram", SAYAS_DIGITS},
    {"number:digits", SAYAS_DIGITS},
    {"number:score", SAYAS_SCORE},
    {"number:fraction", SAYAS_FRACTION},
    {"number:telephone", SAYAS_TELEPHONE},
    {"telephone", SAYAS_TELEPHONE},
    {"date:ymd", SAYAS_DATE_YMD},
    {"date:mdy", SAYAS_DATE_MDY},
    {"date:dmy", SAYAS_DATE_DMY},
    {"date:ym", SAYAS_DATE_YM},
    {"date:my", SAYAS_DATE_MY},
    {"date:md", SAYAS_DATE_MD},
    {"date:dm", SAYAS_DATE_DM},
    {"date:y", SAYAS_DATE_Y},
    {"phoneme:ipa", SAYAS_PHONEME_IPA},
    {"phoneme:py", SAYAS_PHONEME_PY},
    {"time:hm", SAYAS_TIME_HM},
    {"time:hms", SAYAS_TIME_HMS},
    {"time2:ms", SAYAS_TIME_MS},
    {"time2:msms", SAYAS_TIME_MSMS},
    {"time2:sms", SAYAS_TIME_SMS},
    {"duration:hms", SAYAS_DURATION_HMS},
    {"duration:hm", SAYAS_DURATION_HM},
    {"duration:ms", SAYAS_DURATION_MS},
    {"name", SAYAS_WORDS},
    {"name:person", SAYAS_WORDS},
    {"name:company", SAYAS_WORDS},
    {"address", SAYAS_WORDS},
    {"math", SAYAS_MATH},
    {"net:email", SAYAS_EMAIL},
    {"net:uri", SAYAS_URI},
    {"net:url", SAYAS_URI},
    kEndOfWords,
};

// Numeric prosody values in millionths: the index of the first threshold not
// below the number is the setting (0..9); a larger number gives 9.
constexpr uint64_t kRateThresholds[] = {700000,  750000,  800000,  850000,  900000,
                                        1000000, 1100000, 1200000, 1350000, 1500000};
constexpr uint64_t kVolumeThresholds[] = {0,        12000000, 24000000, 36000000, 48000000,
                                          60000000, 72000000, 84000000, 96000000, 100000000};

// ASCII case-insensitive equality of two NUL-terminated texts.
bool EqualsIgnoreCase(const char *a, const char *b);
// Value of a word in a table ending in kEndOfWords; false when absent.
bool LookupWord(const WordValue *table, const char *word, int32_t *value);
// say-as reading class of (interpret-as, format); format may be null.
int32_t SayAsClass(const char *interpretAs, const char *format);
// Age class of a number of years.
int32_t AgeClassOf(uint64_t years);

// Leading decimal digits of s (saturating at UINT64_MAX); *rest points past
// them. False when s does not start with a digit.
bool LeadingNumber(const char *s, uint64_t *value, const char **rest);
// A text of decimal digits with at most one "." (empty counts as 0) mapped
// through a threshold list of ten values; false when s is not of that form.
bool NumericSetting(const char *s, const uint64_t *thresholds, int32_t *setting);

}  // namespace vela
